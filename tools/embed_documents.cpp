// Build-time tool: turns the built page and the window icon into C++ data (src/manifest/embedded_data.h).
//
//   embed_documents <page folder> <output .cpp>   every file of the folder, brotli-compressed, in a
//                                                 table sorted by key, and the start page's script hashes
//   embed_documents --icon <png> <output .cpp>    the icon's pixels as raw RGBA
#include <brotli/encode.h>
#include <png.h>
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Document {
  std::string key;  // "/assets/index-XXXX.js"
  Bytes content;
};

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<Document> read_documents(const fs::path& folder) {
  if (!fs::is_directory(folder)) throw std::runtime_error(folder.string() + " is not a folder: build the page first");
  std::vector<Document> documents;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    documents.push_back({"/" + fs::relative(entry.path(), folder).generic_string(), read_file(entry.path())});
  }
  std::sort(documents.begin(), documents.end(), [](const Document& a, const Document& b) { return a.key < b.key; });
  return documents;
}

Bytes compress(const Bytes& content) {
  Bytes out(BrotliEncoderMaxCompressedSize(content.size()) + 16);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                             content.data(), &size, out.data())) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::string script_hash(const Bytes& script) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, script.data(), script.size());
  char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(base64) + "'";
}

// The keys of the scripts that the start page loads by address, in document order.
std::vector<std::string> script_keys(const Bytes& start_page) {
  const std::string html(start_page.begin(), start_page.end());
  static const std::regex script_tag(R"(<script\b[^>]*>)", std::regex::icase);
  static const std::regex source(R"(\bsrc\s*=\s*["']([^"']+)["'])", std::regex::icase);
  std::vector<std::string> keys;
  for (auto tag = std::sregex_iterator(html.begin(), html.end(), script_tag); tag != std::sregex_iterator(); ++tag) {
    const std::string text = tag->str();
    std::smatch match;
    if (!std::regex_search(text, match, source)) continue;
    std::string key = match[1].str();
    if (key.find("://") != std::string::npos) continue;  // not one of the page's own documents
    keys.push_back(key.front() == '/' ? key : "/" + key);
  }
  return keys;
}

// Bytes as C++ string literals: printable ASCII as it is, everything else as three-digit octal
// escapes (which never swallow a following digit), cut into lines.
void write_literal(std::ostream& out, const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    out << "\"\"";
    return;
  }
  std::string line;
  bool first = true;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = data[i];
    if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\' && byte != '?') {
      line += static_cast<char>(byte);
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", byte);
      line += escape;
    }
    if (line.size() >= 120 || i + 1 == size) {
      out << (first ? "\"" : "\n    \"") << line << '"';
      first = false;
      line.clear();
    }
  }
}

std::string literal_of(std::string_view text) {
  std::ostringstream out;
  write_literal(out, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  return out.str();
}

void write_atomically(const fs::path& output, const std::string& text) {
  const fs::path temporary = output.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
  }
  fs::rename(temporary, output);
}

std::string document_table_source(const std::vector<Document>& documents) {
  const auto start_page =
      std::find_if(documents.begin(), documents.end(), [](const Document& d) { return d.key == "/index.html"; });
  if (start_page == documents.end()) throw std::runtime_error("the page folder has no index.html");

  std::vector<std::string> hashes;
  for (const std::string& key : script_keys(start_page->content)) {
    const auto script =
        std::find_if(documents.begin(), documents.end(), [&](const Document& d) { return d.key == key; });
    if (script == documents.end())
      throw std::runtime_error("index.html loads " + key + ", which is not in the page folder");
    hashes.push_back(script_hash(script->content));
  }

  std::ostringstream out;
  out << "// Generated by embed_documents from the built page. Do not edit.\n"
         "#include \"manifest/embedded_data.h\"\n\n"
         "namespace manifest::embedded {\nnamespace {\n\n";
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const Bytes stored = compress(documents[i].content);
    out << "// " << documents[i].key << ": " << documents[i].content.size() << " bytes, " << stored.size()
        << " stored\nconstexpr char stored_" << i << "[] =\n    ";
    write_literal(out, stored.data(), stored.size());
    out << ";\nconstexpr std::size_t stored_size_" << i << " = " << stored.size() << ";\n\n";
  }
  out << "constexpr StoredDocument documents[] = {\n";
  for (std::size_t i = 0; i < documents.size(); ++i) {
    out << "    {" << literal_of(documents[i].key) << ", stored_" << i << ", stored_size_" << i << "},\n";
  }
  out << "};\n\n";
  if (!hashes.empty()) {
    out << "constexpr std::string_view script_hashes[] = {\n";
    for (const std::string& hash : hashes) out << "    " << literal_of(hash) << ",\n";
    out << "};\n\n";
  }
  out << "}  // namespace\n\n"
         "const std::span<const StoredDocument> kDocuments{documents};\n"
      << (hashes.empty() ? "const std::span<const std::string_view> kScriptHashes{};\n"
                         : "const std::span<const std::string_view> kScriptHashes{script_hashes};\n")
      << "\n}  // namespace manifest::embedded\n";
  return out.str();
}

std::string icon_source(const fs::path& png_file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, png_file.c_str())) {
    throw std::runtime_error("cannot read " + png_file.string() + ": " + image.message);
  }
  image.format = PNG_FORMAT_RGBA;
  Bytes pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    throw std::runtime_error("cannot decode " + png_file.string() + ": " + image.message);
  }

  std::ostringstream out;
  out << "// Generated by embed_documents from " << png_file.filename().string() << ". Do not edit.\n"
      << "#include \"manifest/embedded_data.h\"\n\n"
      << "namespace manifest::embedded {\n\n"
      << "const std::uint32_t kIconWidth = " << image.width << ";\n"
      << "const std::uint32_t kIconHeight = " << image.height << ";\n"
      << "const char* const kIconRgba =\n    ";
  write_literal(out, pixels.data(), pixels.size());
  out << ";\n\n}  // namespace manifest::embedded\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
    if (argc == 4 && std::string_view(argv[1]) == "--icon") {
      write_atomically(argv[3], icon_source(argv[2]));
    } else if (argc == 3) {
      write_atomically(argv[2], document_table_source(read_documents(argv[1])));
    } else {
      std::cerr << "usage: embed_documents <page folder> <output.cpp>\n"
                   "       embed_documents --icon <png> <output.cpp>\n";
      return 2;
    }
  } catch (const std::exception& error) {
    std::cerr << "embed_documents: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
