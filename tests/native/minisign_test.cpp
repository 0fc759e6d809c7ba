/*
 * Checks minisign verification against keys and signatures made by the minisign tool. A public key
 * is parsed from the base64 of its two-line key file and a signature from its text, and
 * verify_file judges a file on disk against the release key. Each case signs once, then tampers
 * with the signature text or a copy of the file, and matches the error text by substring. Every
 * test reads the key pairs and files of the shared Keys object, so none may change them.
 */
#include "shell/services/updater/minisign.h"

#include <gtest/gtest.h>

#include <memory>

#include "update_fixtures.h"

namespace {

using namespace update_fixtures;
namespace minisign = shell::minisign;

// Two key pairs and two files, made once with the minisign tool.
struct Keys {
  // Declared first: members are initialised in declaration order, and the keys and paths below
  // read `dir.path`.
  TempDir dir;
  SigningKey release = make_signing_key(dir.path, "release");
  SigningKey stranger = make_signing_key(dir.path, "stranger");
  std::string package = dir.path + "/package.tar.gz";
  std::string other = dir.path + "/other.tar.gz";
  Keys() {
    // The package is 100,014 bytes, so the byte flipped at its middle, index 50,007, falls in the
    // run of 'p'.
    write_file(package, std::string(100000, 'p') + "end of package");
    write_file(other, "another release's bytes");
  }
};

// A function-local static, built on first use and shared by every test in the process, so the tool
// makes the keys only once.
Keys& keys() {
  static Keys made;
  return made;
}

// A parse error is thrown with its text, so the calling test fails instead of verifying without a
// key.
minisign::PublicKey release_key() {
  auto key = minisign::parse_public_key_setting(keys().release.setting);
  if (!key) throw std::runtime_error(key.error().text);
  return *key;
}

// The public key file's second line, cut to its 56 base64 characters (42 bytes), which drops the
// newline.
std::string key_line(const SigningKey& key) {
  std::string text = read_file(key.public_file);
  return text.substr(text.find('\n') + 1, 56);
}

enum class Tamper { None, FlipByte, CutLastByte, SignedByOtherKey, SignatureOfOtherFile, EditedTrustedComment };

struct VerifyCase {
  const char* name;
  bool legacy;
  Tamper tamper;
  const char* error;  // null: verifies
};
void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name; }

class SignatureCheck : public testing::TestWithParam<VerifyCase> {};

TEST_P(SignatureCheck, AcceptsOnlyTheSignedFileFromTheReleaseKey) {
  const VerifyCase& c = GetParam();
  Keys& k = keys();
  // A stranger's signature is still checked against the release key below, and the refusal must
  // name another key.
  const SigningKey& signer = c.tamper == Tamper::SignedByOtherKey ? k.stranger : k.release;
  std::string signed_file = c.tamper == Tamper::SignatureOfOtherFile ? k.other : k.package;
  // `legacy` asks for a signature over the raw file, the others over its hash, and the parsed
  // `prehashed` flag must say which.
  std::string text = sign(signer, signed_file, "version:1.11.0 file:package.tar.gz", c.legacy);
  if (c.tamper == Tamper::EditedTrustedComment) {
    size_t at = text.find("version:1.11.0");
    ASSERT_NE(at, std::string::npos);
    // Both versions are 14 characters long, so only the trusted comment changes and the global
    // signature over it no longer matches.
    text.replace(at, 14, "version:1.12.0");
  }
  std::string contents = read_file(k.package);
  if (c.tamper == Tamper::FlipByte) contents[contents.size() / 2] ^= 0x01;
  if (c.tamper == Tamper::CutLastByte) contents.pop_back();
  // Each case checks its own copy named after it, leaving the shared package unchanged for the
  // other cases.
  std::string checked = k.dir.path + "/checked-" + c.name;
  write_file(checked, contents);

  auto signature = minisign::parse_signature(text);
  ASSERT_TRUE(signature) << signature.error().text;
  EXPECT_EQ(signature->prehashed, !c.legacy);
  // The release key is always the one verified against, whichever key signed; a Done that holds a
  // value is the failure.
  const app_lib::Done failure = minisign::verify_file(release_key(), *signature, checked);
  if (!c.error) {
    EXPECT_FALSE(failure) << failure->text;
    EXPECT_EQ(signature->trusted_comment, c.tamper == Tamper::EditedTrustedComment
                                              ? "version:1.12.0 file:package.tar.gz"
                                              : "version:1.11.0 file:package.tar.gz");
  } else {
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->text.find(c.error), std::string::npos) << failure->text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignatureCheck,
    testing::Values(VerifyCase{"prehashed", false, Tamper::None, nullptr},
                    VerifyCase{"legacy", true, Tamper::None, nullptr},
                    VerifyCase{"prehashed_flipped_byte", false, Tamper::FlipByte, "does not match"},
                    VerifyCase{"legacy_flipped_byte", true, Tamper::FlipByte, "does not match"},
                    VerifyCase{"prehashed_cut", false, Tamper::CutLastByte, "does not match"},
                    VerifyCase{"prehashed_other_key", false, Tamper::SignedByOtherKey, "another key"},
                    VerifyCase{"legacy_other_key", true, Tamper::SignedByOtherKey, "another key"},
                    VerifyCase{"prehashed_other_file", false, Tamper::SignatureOfOtherFile, "does not match"},
                    VerifyCase{"legacy_other_file", true, Tamper::SignatureOfOtherFile, "does not match"},
                    VerifyCase{"prehashed_edited_comment", false, Tamper::EditedTrustedComment, "not authentic"},
                    VerifyCase{"legacy_edited_comment", true, Tamper::EditedTrustedComment, "not authentic"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SignatureCheck, MissingFileIsAnError) {
  Keys& k = keys();
  auto signature = minisign::parse_signature(sign(k.release, k.package, "version:1.11.0"));
  ASSERT_TRUE(signature);
  const app_lib::Done failure = minisign::verify_file(release_key(), *signature, k.dir.path + "/absent");
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->text.find("cannot read"), std::string::npos) << failure->text;
}

std::string key_file() { return read_file(keys().release.public_file); }
std::string comment_line() {
  std::string file = key_file();
  return file.substr(0, file.find('\n') + 1);
}

// The key line of another algorithm: same length, second byte changed.
std::string other_algorithm_setting() {
  // Byte 1 of the decoded line is the second byte of the algorithm id; changing a byte in place
  // keeps the encoded length.
  std::string line = key_line(keys().release);
  gsize length = 0;
  guchar* raw = g_base64_decode(line.c_str(), &length);
  raw[1] = 'X';
  std::string changed = base64(std::string(reinterpret_cast<char*>(raw), length));
  g_free(raw);
  return base64(comment_line() + changed + "\n");
}

// The two-line form with a 56-character comment line: 114 bytes, 152 characters without padding.
std::string long_comment_setting() {
  // The prefix is 40 characters, padded with 16 'A's to 56, the key line's length; 114 is a
  // multiple of three, so no '=' is needed.
  std::string comment = "untrusted comment: minisign public key: ";
  comment += std::string(56 - comment.size(), 'A');
  std::string setting = base64(comment + "\n" + key_line(keys().release) + "\n");
  EXPECT_EQ(setting.size(), 152u);
  return setting;
}

struct KeySettingCase {
  const char* name;
  std::string (*setting)();
  bool valid;
};
void PrintTo(const KeySettingCase& c, std::ostream* os) { *os << c.name; }

// Accepted are the base64 of the whole file, with or without padding; refused are a missing
// comment line, a 52-character key line, another algorithm, and a key line not wrapped in base64.
const KeySettingCase kKeySettings[] = {
    {"minisign_file", [] { return base64(key_file()); }, true},
    {"without_padding",
     [] {
       std::string padded = base64(key_file());
       // With no padding, find gives npos and substr keeps the whole string.
       return padded.substr(0, padded.find('='));
     },
     true},
    {"comment_of_56_characters", long_comment_setting, true},
    {"empty", [] { return std::string(); }, false},
    {"not_base64", [] { return std::string("this is not base64!"); }, false},
    {"key_line_only", [] { return base64(key_line(keys().release) + "\n"); }, false},
    {"short_key_line", [] { return base64(comment_line() + key_line(keys().release).substr(0, 52) + "\n"); }, false},
    {"other_algorithm", other_algorithm_setting, false},
    {"key_line_given_as_is", [] { return key_line(keys().release); }, false},
};

class PublicKeySetting : public testing::TestWithParam<KeySettingCase> {};

// A valid setting must carry the key id of the release key's signatures, and a refused one must
// give non-empty error text.
TEST_P(PublicKeySetting, ReadsTheTwoLineKeyFile) {
  const KeySettingCase& c = GetParam();
  auto key = minisign::parse_public_key_setting(c.setting());
  EXPECT_EQ(bool(key), c.valid) << (key ? "" : key.error().text);
  if (key) {
    // Same key id as the release key's signatures.
    auto signature = minisign::parse_signature(sign(keys().release, keys().package, "version:1.11.0"));
    ASSERT_TRUE(signature);
    EXPECT_EQ(key->key_id, signature->key_id);
  } else {
    EXPECT_FALSE(key.error().text.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Table, PublicKeySetting, testing::ValuesIn(kKeySettings),
                         [](const auto& info) { return std::string(info.param.name); });

struct SignatureTextCase {
  const char* name;
  std::string (*edit)(std::string text);
  const char* error;
};
void PrintTo(const SignatureTextCase& c, std::ostream* os) { *os << c.name; }

// Drops the trailing newline and then everything after the last remaining one, leaving three of
// the four lines.
std::string drop_last_line(std::string text) {
  text.pop_back();
  return text.substr(0, text.rfind('\n') + 1);
}
// '*' lies outside the base64 alphabet and lands on the sixth character of the signature line.
std::string break_signature_base64(std::string text) {
  size_t line2 = text.find('\n') + 1;
  text[line2 + 5] = '*';
  return text;
}
std::string unknown_algorithm(std::string text) {
  size_t line2 = text.find('\n') + 1;
  // "RU..." / "RW..." encode "E" followed by 'D' or 'd'; "RX" decodes to another second byte.
  text[line2 + 1] = 'X';
  return text;
}
// The search starts after the first newline because the untrusted comment line also holds "trusted
// comment: ", the 17 characters replaced.
std::string no_trusted_comment_prefix(std::string text) {
  size_t at = text.find("trusted comment: ", text.find('\n'));
  text.replace(at, 17, "comment: ");
  return text;
}
// Only the first 40 characters of the last line, the global signature, are kept: 30 bytes, short
// of the 64 of an Ed25519 signature.
std::string short_global_signature(std::string text) {
  text.pop_back();
  size_t last = text.rfind('\n') + 1;
  return text.substr(0, last) + text.substr(last, 40) + "\n";
}
std::string windows_line_ends(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

constexpr const char* kNotSignature = "not a minisign signature";

class SignatureText : public testing::TestWithParam<SignatureTextCase> {};

// The unedited text must parse first, so each refusal comes from the edit alone.
TEST_P(SignatureText, RefusesMalformedSignatureFiles) {
  std::string text = sign(keys().release, keys().package, "version:1.11.0");
  ASSERT_TRUE(minisign::parse_signature(text));
  const auto edited = minisign::parse_signature(GetParam().edit(text));
  ASSERT_FALSE(edited) << GetParam().name;
  EXPECT_NE(edited.error().text.find(GetParam().error), std::string::npos) << edited.error().text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignatureText,
    testing::Values(SignatureTextCase{"three_lines", drop_last_line, kNotSignature},
                    SignatureTextCase{"bad_base64", break_signature_base64, kNotSignature},
                    SignatureTextCase{"unknown_algorithm", unknown_algorithm, "unknown algorithm"},
                    SignatureTextCase{"no_trusted_comment", no_trusted_comment_prefix, kNotSignature},
                    SignatureTextCase{"short_global_signature", short_global_signature, kNotSignature}),
    [](const auto& info) { return std::string(info.param.name); });

// Each newline becomes CR LF; the trusted comment is read without the carriage return, and the
// package still verifies.
TEST(SignatureText, ReadsWindowsLineEnds) {
  auto signature = minisign::parse_signature(windows_line_ends(sign(keys().release, keys().package, "version:1.11.0")));
  ASSERT_TRUE(signature) << signature.error().text;
  EXPECT_EQ(signature->trusted_comment, "version:1.11.0");
  const app_lib::Done failure = minisign::verify_file(release_key(), *signature, keys().package);
  EXPECT_FALSE(failure) << failure->text;
}

}  // namespace
