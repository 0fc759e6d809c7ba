/*
 * Builds the configuration record and package information that are fixed at build time from the
 * identity constants and build settings, and parses and orders semantic versions.
 * parse_semantic_version splits off the build part first, then the pre-release part, and then
 * needs exactly three numeric core parts. compare_versions orders the parsed results by
 * precedence. build_package_info fails when kVersion does not parse, and build_config_record fails
 * when the development address does not.
 */
#include "manifest/config.h"

#include <charconv>

#include <glib.h>

#include "build_settings.h"
#include "manifest/identity.h"

namespace manifest {

namespace {
// Rejects empty text and leading zeros ("0" passes, "07" fails). from_chars rejects a sign and
// values above uint64 (result_out_of_range), and the end check rejects trailing characters such as
// the "a" in "12a".
bool parse_number(const std::string& text, uint64_t& out) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Every dot-separated part must be non-empty and made only of ASCII letters, digits and '-', so
// "rc..1", "rc." and "" all fail.
bool valid_identifiers(const std::string& text) {
  if (text.empty()) return false;
  size_t start = 0;
  for (;;) {
    size_t dot = text.find('.', start);
    std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (part.empty()) return false;
    for (char c : part)
      if (!g_ascii_isalnum(c) && c != '-') return false;
    if (dot == std::string::npos) return true;
    start = dot + 1;
  }
}
}  // namespace

std::string SemanticVersion::to_string() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) s += "-" + pre_release;
  if (!build.empty()) s += "+" + build;
  return s;
}

std::optional<SemanticVersion> parse_semantic_version(const std::string& text) {
  SemanticVersion v;
  std::string core = text;
  // Splitting at '+' first keeps a hyphen inside the build part: "1.2.3-rc.1+exp-7" gives build
  // "exp-7", pre-release "rc.1" and core "1.2.3".
  if (size_t plus = core.find('+'); plus != std::string::npos) {
    v.build = core.substr(plus + 1);
    core.resize(plus);
    if (!valid_identifiers(v.build)) return std::nullopt;
  }
  if (size_t dash = core.find('-'); dash != std::string::npos) {
    v.pre_release = core.substr(dash + 1);
    core.resize(dash);
    if (!valid_identifiers(v.pre_release)) return std::nullopt;
  }
  size_t a = core.find('.');
  size_t b = a == std::string::npos ? a : core.find('.', a + 1);
  // At least two dots are needed. A third dot leaves "3.4" as the patch text, which parse_number
  // rejects.
  if (a == std::string::npos || b == std::string::npos) return std::nullopt;
  if (!parse_number(core.substr(0, a), v.major) || !parse_number(core.substr(a + 1, b - a - 1), v.minor) ||
      !parse_number(core.substr(b + 1), v.patch))
    return std::nullopt;
  return v;
}

int compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
  auto three = [](uint64_t x, uint64_t y) { return x < y ? -1 : x > y ? 1 : 0; };
  if (int c = three(a.major, b.major)) return c;
  if (int c = three(a.minor, b.minor)) return c;
  if (int c = three(a.patch, b.patch)) return c;
  // When only one side has a pre-release, that side sorts first: "1.0.0-rc" against "1.0.0" gives
  // -1.
  if (a.pre_release.empty() || b.pre_release.empty())
    return a.pre_release.empty() == b.pre_release.empty() ? 0 : (a.pre_release.empty() ? 1 : -1);
  // Dot-separated identifiers: numbers compare numerically and sort before words.
  gchar** pa = g_strsplit(a.pre_release.c_str(), ".", -1);
  gchar** pb = g_strsplit(b.pre_release.c_str(), ".", -1);
  int result = 0;
  size_t i = 0;
  for (; pa[i] && pb[i] && result == 0; ++i) {
    uint64_t na = 0, nb = 0;
    // Numeric identifiers compare by value, so "rc.2" is below "rc.10". A number sorts below a
    // word, so "1" is below "beta".
    bool da = parse_number(pa[i], na), db = parse_number(pb[i], nb);
    if (da && db)
      result = three(na, nb);
    else if (da != db)
      result = da ? -1 : 1;
    else
      result = g_strcmp0(pa[i], pb[i]) < 0 ? -1 : g_strcmp0(pa[i], pb[i]) > 0 ? 1 : 0;
  }
  // When all shared identifiers are equal, the longer list wins: "alpha" is below "alpha.1".
  if (result == 0 && (pa[i] || pb[i])) result = pa[i] ? 1 : -1;
  g_strfreev(pa);
  g_strfreev(pb);
  return result;
}

std::optional<ConfigRecord> build_config_record() {
  ConfigRecord c;
  c.product_name = kProductName;
  c.version = kVersion;
  c.identifier = kIdentifier;
  // Exactly one window, with every WindowConfig default.
  c.windows.push_back(WindowConfig{});

  std::string dev_url = std::string("http://") + build_settings::kDevHost + ":5199/";
  GUri* uri = g_uri_parse(dev_url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return std::nullopt;
  // The URI's string form is stored rather than the raw text. g_free and g_uri_unref release the
  // GLib copies once it has been copied into the record.
  gchar* normalised = g_uri_to_string(uri);
  c.build.dev_url = normalised;
  g_free(normalised);
  g_uri_unref(uri);

  c.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                    "icons/icon.ico"};

  // ordered_json keeps "endpoints" before "pubkey" when serialised.
  nlohmann::ordered_json updater;
  updater["endpoints"] = nlohmann::ordered_json::array({build_settings::kUpdateEndpoint});
  updater["pubkey"] = build_settings::kUpdatePubkey;
  c.plugins.emplace("updater", std::move(updater));
  return c;
}

std::optional<PackageInfo> build_package_info() {
  auto version = parse_semantic_version(kVersion);
  if (!version) return std::nullopt;
  return PackageInfo{kProductName, *version, "The Varlo Viewer developers", "A fast, dependable image viewer",
                     "varlo-viewer"};
}

}  // namespace manifest
