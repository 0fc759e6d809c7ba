#include "files/picture_library.h"

#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace app_lib {

namespace {
using FunctionsEntry = const PictureFunctions* (*)();

std::atomic<bool> g_load_begun = false;

struct LoadedLibrary {
  const PictureFunctions* functions = nullptr;
  std::string error;
};

// The file that holds this code: the core library, or a program linking the core.
std::string own_file() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&picture_library_path), &info) && info.dli_fname && *info.dli_fname)
    return info.dli_fname;
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

LoadedLibrary load_library() {
  const std::string path = picture_library_path(own_file());
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return {nullptr, std::string("the picture library cannot be loaded: ") + dlerror()};
  auto entry = reinterpret_cast<FunctionsEntry>(dlsym(handle, kPictureFunctionsSymbol));
  if (!entry) return {nullptr, path + " has no " + kPictureFunctionsSymbol};
  const PictureFunctions* functions = entry();
  functions->start();
  return {functions, {}};
}
}  // namespace

std::string picture_library_path(const std::string& loaded_from) {
  const size_t slash = loaded_from.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : loaded_from.substr(0, slash);
  return folder + "/" + kPictureLibraryName;
}

const PictureFunctions& picture_functions() {
  g_load_begun = true;
  static const LoadedLibrary loaded = load_library();
  if (!loaded.functions) throw std::runtime_error(loaded.error);
  return *loaded.functions;
}

void settle_picture_library() {
  if (!g_load_begun) return;
  try {
    picture_functions();             // returns once the load under way has ended
  } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch): nothing is lost, as said within
    // A failed load has ended too.
  }
}

void load_pictures_ahead() {
  std::thread([] {
    try {
      picture_functions();
    } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch): nothing is lost, as said within
      // Said again, to the caller, by the first picture that needs the library.
    }
  }).detach();
}

}  // namespace app_lib
