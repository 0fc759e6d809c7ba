#include "files/rotate.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "files/image_codec.h"
#include "files/jpeg_turn.h"
#include "files/safe_replace.h"

namespace app_lib {

namespace {

const std::string kLoadError = "Erreur de chargement: ";
const std::string kCreateError = "Erreur de création fichier: ";
const std::string kJpegSaveError = "Erreur de sauvegarde JPEG: ";
const std::string kSaveError = "Erreur de sauvegarde: ";

RotateResult failed(std::string error) { return RotateResult{false, std::nullopt, std::move(error)}; }

RotateResult written(std::string path) { return RotateResult{true, std::move(path), std::nullopt}; }

// The answer once the new contents were written or not; a JPEG tells a file that could not be
// created from one that could not be written.
RotateResult answer_for(const Done& failure, std::string path, bool jpeg) {
  if (!failure) return written(std::move(path));
  if (!jpeg) return failed(kSaveError + failure->text);
  return failed((failure->code == FailureCode::CannotCreate ? kCreateError : kJpegSaveError) + failure->text);
}

// The system would read such a path only up to its NUL: a file of another name.
constexpr const char* kNulInPath = "the path holds a NUL character";

bool holds_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

bool is_heic_extension(const std::string& extension) { return extension == "heic" || extension == "heif"; }

OutputFormat output_for_extension(const std::string& extension) {
  if (extension == "jpg" || extension == "jpeg") return OutputFormat::Jpeg;
  if (extension == "gif") return OutputFormat::Gif;
  if (extension == "webp") return OutputFormat::Webp;
  if (extension == "tif" || extension == "tiff") return OutputFormat::Tiff;
  if (extension == "bmp") return OutputFormat::Bmp;
  if (extension == "ico") return OutputFormat::Ico;
  return OutputFormat::Png;
}

// A JPEG file read whole to be turned losslessly. Larger files are re-encoded instead, from the
// decoder's own reading, which never holds the whole file.
constexpr off_t kLargestLosslessRead = off_t(1) << 30;

// The JPEG at `path` turned without decoding it and written back, when the turn can be exact; none
// to re-encode it instead, also when it cannot be read (re-encoding then answers the load error).
std::optional<RotateResult> rotate_jpeg_losslessly(const std::string& path, int32_t degrees) {
  UniqueFd fd;
  try {
    fd = open_picture_file(path);
  } catch (const CodecError&) {
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || st.st_size > kLargestLosslessRead) return std::nullopt;
  std::vector<uint8_t> jpeg(static_cast<size_t>(st.st_size));
  if (read_all(fd.get(), jpeg.data(), jpeg.size()) != static_cast<ssize_t>(jpeg.size())) return std::nullopt;
  const std::optional<FileIdentity> read_file = identity_of(fd.get());
  if (!read_file) return std::nullopt;
  const std::optional<std::vector<uint8_t>> turned = turn_jpeg_losslessly(jpeg, degrees);
  if (!turned) return std::nullopt;

  Done failure;
  try {
    failure = replace_file_contents(
        path,
        [&](int out) {
          if (const int err = write_all(out, turned->data(), turned->size())) throw CodecError(std::strerror(err));
        },
        read_file);
  } catch (const std::exception& e) {
    return failed(kJpegSaveError + e.what());
  }
  return answer_for(failure, path, true);
}

}  // namespace

std::string file_extension(const std::string& path) {
  const size_t name_start = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= name_start) return "";
  std::string extension = path.substr(dot + 1);
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return extension;
}

std::string jpeg_path_for_heic(const std::string& path) {
  const std::string extension = file_extension(path);
  if (!is_heic_extension(extension)) return path;
  return path.substr(0, path.size() - extension.size()) + "jpg";
}

RotateResult rotate_image(const std::string& path, int32_t degrees) {
  const std::string extension = file_extension(path);
  if (is_heic_extension(extension)) return failed("HEIC_NOT_SUPPORTED");
  if (holds_nul(path)) return failed(kLoadError + kNulInPath);
  const OutputFormat output = output_for_extension(extension);
  const bool jpeg = output == OutputFormat::Jpeg;
  const std::string& save_error = jpeg ? kJpegSaveError : kSaveError;
  // A JPEG whose turn can be exact loses nothing; any other is decoded and encoded anew.
  if (jpeg) {
    if (std::optional<RotateResult> turned = rotate_jpeg_losslessly(path, degrees)) return *turned;
  }

  DecodedImage decoded;
  try {
    const std::optional<ImageFormat> format = format_for_extension(extension);
    if (!format)
      return failed(kLoadError + (extension.empty() ? "no decoder for a file without extension"
                                                    : "no decoder for ." + extension + " files"));
    decoded = decode_file(path, *format);
  } catch (const std::exception& e) {
    return failed(kLoadError + e.what());
  }

  Done failure;
  try {
    const vips::VImage turned = turn(decoded.image, degrees);
    // The file replaced must be the file decoded: a link or another file swapped in under its name
    // meanwhile is refused, never overwritten.
    const std::optional<FileIdentity> decoded_file = identity_of(decoded.source.get());
    if (!decoded_file) return failed(kLoadError + std::strerror(errno));
    failure = replace_file_contents(
        path, [&](int fd) { encode_to_file(turned, output, decoded.stored_density, fd); }, decoded_file);
  } catch (const std::exception& e) {
    return failed(save_error + e.what());
  }
  return answer_for(failure, path, jpeg);
}

RotateResult rotate_heic_to_jpeg(const std::string& path, int32_t degrees, const std::vector<uint8_t>& jpeg) {
  DecodedImage decoded;
  try {
    decoded = decode_bytes(jpeg);
  } catch (const std::exception& e) {
    return failed(kLoadError + e.what());
  }

  if (holds_nul(path)) return failed(kCreateError + kNulInPath);
  const std::string new_path = jpeg_path_for_heic(path);
  Done failure;
  try {
    const vips::VImage turned = turn(decoded.image, degrees);
    failure = create_new_file(new_path,
                              [&](int fd) { encode_to_file(turned, OutputFormat::Jpeg, decoded.stored_density, fd); });
  } catch (const std::exception& e) {
    return failed(kJpegSaveError + e.what());
  }
  return answer_for(failure, new_path, true);
}

}  // namespace app_lib
