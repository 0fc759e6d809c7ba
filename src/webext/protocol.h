// What the web process's file reader and the UI process say to each other.
#pragma once

namespace webext {

// Web process → view, parameters "(s)": the path to open. The answer's parameters are "(bs)",
// whether the file was opened and the error text when it was not; an opened file comes as the one
// descriptor of the answer's list.
inline constexpr const char* kOpenFileMessage = "varlo.open-file";

// The module's file name in its folder.
inline constexpr const char* kModuleFile = "libvarlo-file-reader.so";

}  // namespace webext
