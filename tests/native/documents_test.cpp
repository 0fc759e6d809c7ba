// The embedded page documents, their look-up and the page server's fallbacks, the window icon and
// the bundle-type marker, checked against the built page folder and the icon files they come from.
#include <brotli/encode.h>
#include <elf.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "manifest/bundle_type.h"
#include "manifest/documents.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Maps a document key to its file in the built page folder. The leading slash is dropped because
// joining an absolute path would replace the folder instead of extending it. An empty key makes
// substr(1) throw, so keys must be non-empty.
Bytes dist_file(std::string_view key) { return read_file(fs::path(VARLO_UI_DIST) / std::string(key.substr(1))); }

std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The module script that the built start page loads.
std::string main_script_key() {
  // Returns an empty string when the page has no such script tag. Callers assert against that
  // before using the key.
  const std::string page = text_of(dist_file("/index.html"));
  std::smatch match;
  // Named, not run, by the start page: its start-up script loads it.
  const std::regex script(R"re(<script type="text/plain" data-page-script src="([^"]+)")re");
  return std::regex_search(page, match, script) ? match[1].str() : "";
}

Bytes brotli(const Bytes& content) {
  // The slack of 16 bytes sits above the encoder's worst case. On entry, size holds the buffer's
  // capacity. The encoder overwrites it with the length actually written, and resize trims the
  // buffer to that.
  Bytes out(BrotliEncoderMaxCompressedSize(content.size()) + 16);
  size_t size = out.size();
  // EXPECT rather than ASSERT, because a fatal gtest assertion cannot return from a function that
  // returns a value.
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                                    content.data(), &size, out.data()));
  out.resize(size);
  return out;
}

// Bytes that compress poorly, so that the stored stream is as long as the content.
Bytes noise(size_t size) {
  Bytes bytes(size);
  // A fixed nonzero seed keeps every run's bytes the same. An xorshift state of zero would stay
  // zero forever.
  uint32_t state = 2463534242u;
  for (auto& b : bytes) {
    // One xorshift32 step; the comma operator runs the three shift-xors in order. Only the low
    // byte of each state is kept.
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    b = static_cast<uint8_t>(state);
  }
  return bytes;
}

}  // namespace

TEST(Documents, TableHoldsExactlyTheBuiltPageFiles) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(VARLO_UI_DIST)) {
    // Each regular file becomes "/" plus its path relative to the folder. generic_string gives
    // forward slashes, so a nested file reads as "/assets/x.js".
    if (entry.is_regular_file()) files.insert("/" + fs::relative(entry.path(), VARLO_UI_DIST).generic_string());
  }
  std::set<std::string> keys;
  for (const auto& entry : manifest::list_documents()) keys.insert(std::string(entry.key));
  // Comparing two sets fails on a file missing from the table and on a table entry with no file
  // alike.
  EXPECT_EQ(keys, files);
  EXPECT_TRUE(keys.count("/index.html"));
}

TEST(Documents, EveryEntryDecompressesToItsSourceFile) {
  for (const auto& entry : manifest::list_documents()) {
    SCOPED_TRACE(std::string(entry.key));
    const auto content = manifest::lookup_document(entry.key);
    ASSERT_TRUE(content.has_value());
    EXPECT_EQ(*content, dist_file(entry.key));
    // The stored bytes decompressed directly must match what lookup returns. So lookup gives the
    // decompressed content, not the stored form.
    EXPECT_EQ(manifest::decompress_document(entry.stored), content);
  }
}

TEST(Documents, LookupsOfOneKeyGiveEqualSeparateBuffers) {
  auto first = manifest::lookup_document("/index.html");
  auto second = manifest::lookup_document("/index.html");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  // Different data pointers show that each lookup returns its own buffer rather than a view into
  // the table.
  EXPECT_NE(first->data(), second->data());
  (*first)[0] ^= 0xff;  // changing one buffer leaves the table and the other buffer alone
  EXPECT_EQ(*second, *manifest::lookup_document("/index.html"));
}

TEST(Documents, KeysThatAreNotStoredExactlyMiss) {
  const std::string script = main_script_key();
  ASSERT_FALSE(script.empty());
  std::string script_upper = script;
  std::transform(script_upper.begin(), script_upper.end(), script_upper.begin(), ::toupper);
  // Lookup matches keys byte for byte, with no normalisation. Case changes, folder names with or
  // without a slash, a missing or doubled leading slash, a trailing slash and the script key
  // without its slash all miss.
  const std::string misses[] = {
      "/INDEX.html",
      "/Index.html",
      script_upper,
      "/assets",
      "/assets/",
      "index.html",
      "",
      "/",
      "/index.htm",
      "/index.html/",
      "//index.html",
      std::string("/index.html\0", 12),
      script.substr(1),
  };
  for (const std::string& key : misses) {
    EXPECT_FALSE(manifest::lookup_document(key).has_value()) << '"' << key << '"';
  }
}

TEST(Documents, PageServerFallsBackToTheStartPage) {
  const std::string script = main_script_key();
  struct Row {
    std::string request;
    std::string served_key;
  };
  // Whatever serve_document cannot find falls back to the start page, including folder-like and
  // missing-file requests. A request lacking its leading slash still reaches the real file:
  // "index.html" serves "/index.html", and the script key without its slash serves the script.
  const Row rows[] = {
      {"", "/index.html"},
      {"index.html", "/index.html"},
      {"/", "/index.html"},
      {"/index", "/index.html"},
      {"index", "/index.html"},
      {"/assets", "/index.html"},
      {"/INDEX.HTML", "/index.html"},
      {"/photos/2024/", "/index.html"},
      {"/missing.png", "/index.html"},
      {script, script},
      {script.substr(1), script},
      {"/logo.png", "/logo.png"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE('"' + row.request + '"');
    const auto served = manifest::serve_document(row.request);
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(served->first, row.served_key);
    EXPECT_EQ(served->second, dist_file(row.served_key));
  }
}

TEST(Documents, CandidateKeysFollowTheFallbackOrder) {
  struct Row {
    std::string request;
    std::vector<std::string> keys;
  };
  // The request gets a leading slash, and an empty request becomes "/index.html". The list is then
  // p, p + ".html", p + "/index.html", and finally "/index.html". "/" gets no special case:
  // "/.html" and "//index.html" are tried and only the last entry can match.
  const Row rows[] = {
      {"", {"/index.html", "/index.html.html", "/index.html/index.html", "/index.html"}},
      {"photos", {"/photos", "/photos.html", "/photos/index.html", "/index.html"}},
      {"/a/b", {"/a/b", "/a/b.html", "/a/b/index.html", "/index.html"}},
      {"/", {"/", "/.html", "//index.html", "/index.html"}},
  };
  for (const Row& row : rows) EXPECT_EQ(manifest::candidate_keys(row.request), row.keys) << row.request;
}

TEST(Documents, MediaTypeComesFromTheExtension) {
  // The type follows the extension of the last path segment, case-insensitively. A dot in a folder
  // name ("/folder.js/file"), no dot at all, or an unlisted extension all give
  // application/octet-stream.
  const std::pair<std::string, std::string> rows[] = {
      {"/index.html", "text/html"},
      {"/assets/index-AbC.js", "text/javascript"},
      {"/assets/index-AbC.css", "text/css"},
      {"/quil.svg", "image/svg+xml"},
      {"/logo.png", "image/png"},
      {"/LOGO.PNG", "image/png"},
      {"/data.json", "application/json"},
      {"/assets/decoder.wasm", "application/wasm"},
      {"/notes.txt", "application/octet-stream"},
      {"/noextension", "application/octet-stream"},
      {"/folder.js/file", "application/octet-stream"},
      {"/html", "application/octet-stream"},
  };
  for (const auto& [key, type] : rows) EXPECT_EQ(manifest::mime_type_for(key), type) << key;
}

TEST(Documents, DecompressesStreamsAcrossWindowBoundaries) {
  // Sizes around the 4096-byte windows, both for the output and, with noise, for the input.
  for (size_t size : {0u, 1u, 4095u, 4096u, 4097u, 8192u, 100000u}) {
    SCOPED_TRACE(size);
    const Bytes content = noise(size);
    EXPECT_EQ(manifest::decompress_document(brotli(content)), content);
  }
}

TEST(Documents, StoredBytesThatAreNotOneStreamGiveNothing) {
  // The input must hold exactly one complete stream. Truncation anywhere, a trailing byte after a
  // finished stream, or non-Brotli bytes all give nullopt rather than partial content.
  const Bytes stream = brotli(noise(10000));
  Bytes trailing = stream;
  trailing.push_back(0);
  const std::pair<const char*, Bytes> rows[] = {
      {"empty", {}},
      {"cut short", Bytes(stream.begin(), stream.end() - 1)},
      {"cut in the first window", Bytes(stream.begin(), stream.begin() + 100)},
      {"a byte after the stream", trailing},
      {"not brotli", Bytes{'<', 'h', 't', 'm', 'l', '>'}},
  };
  for (const auto& [what, stored] : rows) EXPECT_FALSE(manifest::decompress_document(stored).has_value()) << what;
}

TEST(Documents, ScriptHashIsTheMainScriptsSha256) {
  const auto script = manifest::lookup_document(main_script_key());
  ASSERT_TRUE(script.has_value());
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, script->data(), script->size());
  // The encoded length counts the terminating NUL, so the buffer is 45 bytes. std::string(base64)
  // stops at that NUL.
  char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);

  const auto hashes = manifest::script_hashes_for("/index.html");
  ASSERT_EQ(hashes.size(), 1u);
  // This is a Content Security Policy hash source. 32 digest bytes encode to 44 base64 characters,
  // and 8 for "'sha256-" plus 1 for the closing quote make 53.
  EXPECT_EQ(hashes[0], "'sha256-" + std::string(base64) + "'");
  EXPECT_EQ(hashes[0].size(), 53u);
}

TEST(WindowIcon, HoldsThePixelsOfThe32PixelIcon) {
  const manifest::WindowIcon& icon = manifest::default_window_icon();
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  // 32 × 32 pixels × 4 RGBA bytes gives 4096.
  ASSERT_EQ(icon.rgba.size(), 4096u);

  GError* error = nullptr;
  GdkPixbuf* png = gdk_pixbuf_new_from_file(VARLO_SOURCE_DIR "/icons/32x32.png", &error);
  ASSERT_NE(png, nullptr) << (error ? error->message : "");
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(png));
  const int stride = gdk_pixbuf_get_rowstride(png);
  const guchar* pixels = gdk_pixbuf_get_pixels(png);
  for (ptrdiff_t y = 0; y < 32; ++y) {
    // The PNG's rows may be padded to its rowstride, while the icon packs rows at 32 × 4 = 128
    // bytes. Each row is therefore indexed by stride on one side and by 128 on the other.
    EXPECT_TRUE(std::equal(pixels + y * stride, pixels + y * stride + 128, icon.rgba.begin() + y * 128)) << "row " << y;
  }
  g_object_unref(png);

  // Soft corners: the corner pixels are transparent, the middle is opaque.
  const auto alpha = [&](int x, int y) { return icon.rgba[(y * 32 + x) * 4 + 3]; };
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
  EXPECT_EQ(alpha(16, 16), 255);
}

TEST(BundleType, ReadsUnkAsBuilt) { EXPECT_EQ(manifest::bundle_type(), "UNK"); }

TEST(BundleType, LiesInItsOwnSectionOfTheExecutable) {
  // An installer builder finds the marker by its section; read the running executable's headers.
  std::ifstream exe("/proc/self/exe", std::ios::binary);
  const auto read_at = [&](uint64_t offset, void* into, size_t size) {
    exe.seekg(static_cast<std::streamoff>(offset));
    exe.read(static_cast<char*>(into), static_cast<std::streamsize>(size));
    return bool(exe);
  };
  Elf64_Ehdr header{};
  // Assumes a 64-bit ELF executable. The section header table sits at e_shoff and holds e_shnum
  // entries.
  ASSERT_TRUE(read_at(0, &header, sizeof header));
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  ASSERT_TRUE(read_at(header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr)));
  // Section e_shstrndx holds the section names. at() throws if that index is out of range.
  std::string names(sections.at(header.e_shstrndx).sh_size, '\0');
  ASSERT_TRUE(read_at(sections[header.e_shstrndx].sh_offset, names.data(), names.size()));
  std::string content;
  for (const Elf64_Shdr& section : sections) {
    // sh_name is an offset into the names table. The string_view reads from there up to the next
    // NUL. If no section has this name, content stays empty and the check fails.
    if (names.c_str() + section.sh_name == std::string_view(".varlo_bundle_type")) {
      content.resize(section.sh_size);
      ASSERT_TRUE(read_at(section.sh_offset, content.data(), content.size()));
    }
  }
  EXPECT_EQ(content, "UNK");
}
