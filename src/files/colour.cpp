#include "files/colour.h"

#include <libheif/heif.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "files/colour_profile.h"
#include "files/image_codec_detail.h"

namespace app_lib {

namespace {

using vips::VImage;
using vips::VOption;

// GIF blocks (GIF89a): the header and logical screen, then extensions and images, each extension's
// data in sub-blocks of at most 255 bytes ended by an empty one.
struct GifReader {
  std::span<const uint8_t> bytes;
  size_t at = 0;

  bool has(size_t count) const { return at <= bytes.size() && count <= bytes.size() - at; }

  // The sub-blocks from here on, appended to `out` when given; false when they run past the end.
  bool sub_blocks(std::vector<uint8_t>* out) {
    for (;;) {
      if (!has(1)) return false;
      const size_t size = bytes[at++];
      if (size == 0) return true;
      if (!has(size)) return false;
      if (out) out->insert(out->end(), bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + size));
      at += size;
    }
  }
};

// A GIF's embedded profile, written before its first image as the application extension
// "ICCRGBG1" with the authentication code "012".
std::vector<uint8_t> gif_profile(std::span<const uint8_t> head) {
  constexpr size_t kScreenEnd = 13;  // signature, size, flags, background, aspect
  GifReader gif{head, kScreenEnd};
  if (!gif.has(0)) return {};
  if (head[10] & 0x80) gif.at += 3u << ((head[10] & 7) + 1);  // the global colour table
  while (gif.has(2) && head[gif.at] == 0x21) {
    const uint8_t label = head[gif.at + 1];
    gif.at += 2;
    constexpr std::string_view kIccApplication("\x0bICCRGBG1012", 12);
    const bool icc = label == 0xff && gif.has(kIccApplication.size()) &&
                     std::memcmp(head.data() + gif.at, kIccApplication.data(), kIccApplication.size()) == 0;
    if (!icc) {
      if (!gif.sub_blocks(nullptr)) return {};
      continue;
    }
    gif.at += kIccApplication.size();
    std::vector<uint8_t> profile;
    return gif.sub_blocks(&profile) ? profile : std::vector<uint8_t>{};
  }
  return {};
}

struct HeifContextFree {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HeifHandleFree {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct NclxFree {
  void operator()(heif_color_profile_nclx* nclx) const { heif_nclx_color_profile_free(nclx); }
};

// The profile the primary image's nclx colour description stands for (libvips reads a HEIF file's
// ICC profile, not its nclx description).
std::vector<uint8_t> nclx_profile(int fd) {
  const std::unique_ptr<heif_context, HeifContextFree> context(heif_context_alloc());
  const std::string name = "/proc/self/fd/" + std::to_string(fd);
  if (!context || heif_context_read_from_file(context.get(), name.c_str(), nullptr).code != heif_error_Ok) return {};
  heif_image_handle* primary = nullptr;
  if (heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok) return {};
  const std::unique_ptr<heif_image_handle, HeifHandleFree> handle(primary);
  if (heif_image_handle_get_color_profile_type(handle.get()) != heif_color_profile_type_nclx) return {};
  heif_color_profile_nclx* read = nullptr;
  if (heif_image_handle_get_nclx_color_profile(handle.get(), &read).code != heif_error_Ok) return {};
  const std::unique_ptr<heif_color_profile_nclx, NclxFree> nclx(read);
  return profile_for_nclx({int(nclx->color_primaries), int(nclx->transfer_characteristics), nclx->color_primary_red_x,
                           nclx->color_primary_red_y, nclx->color_primary_green_x, nclx->color_primary_green_y,
                           nclx->color_primary_blue_x, nclx->color_primary_blue_y, nclx->color_primary_white_x,
                           nclx->color_primary_white_y});
}

std::span<const uint8_t> icc_profile_of(const VImage& picture) {
  if (picture.get_typeof(VIPS_META_ICC_NAME) == 0) return {};
  size_t size = 0;
  const void* data = picture.get_blob(VIPS_META_ICC_NAME, &size);
  return {static_cast<const uint8_t*>(data), size};
}

// Pictures up to this size (a screen's, a tile's) are converted in memory with lcms' cached 8-bit
// transform: several times quicker than libvips' conversion, which goes through Lab in floating
// point, and the launcher's conversion, so its first picture and the page's agree.
constexpr uint64_t kInMemoryPixels = 16'000'000;

struct GFree {
  void operator()(void* data) const { g_free(data); }
};

// `picture` (8-bit RGB, with or without alpha) converted in memory; none for another picture.
std::optional<VImage> converted_in_memory(const VImage& picture, std::span<const uint8_t> profile) {
  const int bands = picture.bands();
  if (picture.format() != VIPS_FORMAT_UCHAR || picture.interpretation() == VIPS_INTERPRETATION_CMYK ||
      !(bands == 3 || (bands == 4 && picture.has_alpha())) ||
      uint64_t(picture.width()) * uint64_t(picture.height()) > kInMemoryPixels)
    return std::nullopt;
  const auto conversion = srgb_conversion(profile, bands == 3 ? PixelLayout::Rgb : PixelLayout::Rgba);
  if (!conversion) return std::nullopt;
  size_t size = 0;
  const std::unique_ptr<void, GFree> pixels(picture.write_to_memory(&size));
  conversion->convert(static_cast<uint8_t*>(pixels.get()), size_t(picture.width()) * size_t(picture.height()));
  return VImage(vips_image_new_from_memory_copy(pixels.get(), size, picture.width(), picture.height(), bands,
                                                VIPS_FORMAT_UCHAR))
      .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

int colour_channels(const VImage& picture) {
  if (picture.interpretation() == VIPS_INTERPRETATION_CMYK) return 4;
  return picture.bands() - (picture.has_alpha() ? 1 : 0);
}

}  // namespace

std::vector<uint8_t> profile_libvips_misses(int fd, ImageFormat format, std::span<const uint8_t> head) {
  if (format == ImageFormat::Gif) return gif_profile(head);
  if (format == ImageFormat::Avif) return nclx_profile(fd);
  return {};
}

VImage with_icc_profile(const VImage& picture, const std::vector<uint8_t>& profile) {
  if (profile.empty()) return picture;
  VImage tagged = picture.copy();
  const VipsCallbackFn free_data = [](void* data, void*) {
    g_free(data);
    return 0;
  };
  tagged.set(VIPS_META_ICC_NAME, free_data, g_memdup2(profile.data(), profile.size()), profile.size());
  return tagged;
}

SrgbPicture in_srgb(const VImage& picture) {
  SrgbPicture out{picture};
  const std::span<const uint8_t> profile = icc_profile_of(picture);
  const bool cmyk = picture.interpretation() == VIPS_INTERPRETATION_CMYK;
  const bool usable =
      !profile.empty() && !is_srgb_profile(profile) && !profile_refusal(profile, colour_channels(picture));
  if (!profile.empty() && !usable) {
    out.picture = picture.copy();
    out.picture.remove(VIPS_META_ICC_NAME);
  }
  if (usable) {
    if (std::optional<VImage> converted = converted_in_memory(picture, profile))
      return {*converted, ColourConversion::Profile};
  }
  if (usable || cmyk) {
    VOption* options = VImage::option()->set("embedded", true)->set("intent", VIPS_INTENT_RELATIVE)->set("depth", 8);
    // CMYK without a profile of its own: libvips' standard press profile.
    if (cmyk) options->set("input_profile", "cmyk");
    try {
      out.picture = out.picture.icc_transform("srgb", options);
      out.conversion = cmyk ? ColourConversion::Cmyk : ColourConversion::Profile;
    } catch (const vips::VError&) {
      std::fprintf(
          stderr, "[Varlo] A picture's colour profile cannot be applied (%s): it is shown with its colours as stored\n",
          codec_detail::take_library_error("libvips refused it").c_str());
    }
  }
  // Colours that need no profile: grey spread to three channels, 16 bits brought to 8.
  if (out.picture.interpretation() != VIPS_INTERPRETATION_sRGB)
    out.picture = out.picture.colourspace(VIPS_INTERPRETATION_sRGB);
  if (out.picture.format() != VIPS_FORMAT_UCHAR) out.picture = out.picture.cast(VIPS_FORMAT_UCHAR);
  return out;
}

}  // namespace app_lib
