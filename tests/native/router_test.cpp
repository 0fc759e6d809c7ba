#include "host/router.h"

#include "host/open_documents.h"
#include "shell/channel_path.h"

#include <glib.h>

#include <gtest/gtest.h>
#include "fs_fixture.h"
#include "test_names.h"

namespace {

using app_lib::CommandArgs;
using app_lib::parse_command_args;

// The failure text of a decoded argument; empty when it decoded.
template <class T>
std::string failure_of(const shell::Argument<T>& decoded) {
  // `Argument<T>` holds either the decoded T or an Outcome, so `get_if` yields null for a decoded
  // value; a failure's text is reached through `failure()`.
  const auto* failure = std::get_if<shell::Outcome>(&decoded);
  return failure ? failure->failure()->text : "";
}

// One table row: the argument text, whether decoding must succeed, and the value expected when it
// does.
struct I32Case {
  const char* args;
  bool ok;
  int32_t value;
};

// Gives gtest the argument text to print for a row, instead of the struct's raw bytes.
void PrintTo(const I32Case& r, std::ostream* os) { *os << r.args; }

class DecodeI32 : public testing::TestWithParam<I32Case> {};

// A failure must name both the key and the command, so the caller can tell which argument of which
// command was wrong.
TEST_P(DecodeI32, AcceptsOnlyIntegerWrittenNumbersInRange) {
  const I32Case& c = GetParam();
  auto v = app_lib::decode_i32(parse_command_args(c.args), "degrees", "rotate_image");
  const std::string error = failure_of(v);
  EXPECT_EQ(std::holds_alternative<int32_t>(v), c.ok) << c.args;
  if (c.ok) {
    EXPECT_EQ(std::get<int32_t>(v), c.value);
  } else {
    EXPECT_NE(error.find("degrees"), std::string::npos) << error;
    EXPECT_NE(error.find("rotate_image"), std::string::npos) << error;
  }
}

// Both ends of int32 are accepted and one past either end is refused rather than wrapped.
// 4294967386 is 2^32 + 90, which truncation would turn into 90. 90.0 and 1e2 are refused although
// their value is integral: the number must be written as an integer.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeI32,
    testing::Values(I32Case{R"({"degrees":90})", true, 90}, I32Case{R"({"degrees":-90})", true, -90},
                    I32Case{R"({"degrees":2147483647})", true, 2147483647},
                    I32Case{R"({"degrees":-2147483648})", true, INT32_MIN},
                    I32Case{R"({"degrees":2147483648})", false, 0}, I32Case{R"({"degrees":-2147483649})", false, 0},
                    I32Case{R"({"degrees":4294967386})", false, 0}, I32Case{R"({"degrees":90.0})", false, 0},
                    I32Case{R"({"degrees":90.5})", false, 0}, I32Case{R"({"degrees":1e2})", false, 0},
                    I32Case{R"({"degrees":"90"})", false, 0}, I32Case{R"({"degrees":null})", false, 0},
                    I32Case{R"({"degrees":[90]})", false, 0}, I32Case{R"({})", false, 0}),
    PrintedName{});

// A wrong type puts the key in backticks, a missing key gives "missing required key", null counts
// as a failure, escapes are decoded and extra keys are ignored.
TEST(DecodeText, MissingAndIllTypedKeysAreNamed) {
  auto decode = [](const char* text) { return app_lib::decode_text(parse_command_args(text), "message", "log_debug"); };
  std::string error = failure_of(decode(R"({"message":5})"));
  EXPECT_NE(error.find("`message`"), std::string::npos);
  EXPECT_NE(error.find("log_debug"), std::string::npos);
  error = failure_of(decode(R"({"other":"x"})"));
  EXPECT_NE(error.find("missing required key message"), std::string::npos) << error;
  EXPECT_NE(failure_of(decode(R"({"message":null})")), "");
  auto text = decode(R"({"message":"a\"b\n","extra":1})");
  ASSERT_TRUE(std::holds_alternative<std::string>(text));
  EXPECT_EQ(std::get<std::string>(text), "a\"b\n");
}

// An empty array is valid, and the order is kept as sent (not sorted). A mixed array or a bare
// string fails.
TEST(DecodeTexts, ArrayOfStringsOnly) {
  using Paths = std::vector<std::string>;
  auto decode = [](const char* text) {
    return app_lib::decode_texts(parse_command_args(text), "paths", "get_hidden_paths");
  };
  auto empty = decode(R"({"paths":[]})");
  ASSERT_TRUE(std::holds_alternative<Paths>(empty));
  EXPECT_TRUE(std::get<Paths>(empty).empty());
  EXPECT_NE(failure_of(decode(R"({"paths":["a",1]})")), "");
  EXPECT_NE(failure_of(decode(R"({"paths":"a"})")), "");
  auto two = decode(R"({"paths":["C","A"]})");
  ASSERT_TRUE(std::holds_alternative<Paths>(two));
  EXPECT_EQ(std::get<Paths>(two), (Paths{"C", "A"}));
}

struct BytesCase {
  const char* args;
  bool ok;
  std::vector<uint8_t> bytes;
};

void PrintTo(const BytesCase& r, std::ostream* os) { *os << r.args; }

class DecodeBytes : public testing::TestWithParam<BytesCase> {};

// The key is fixed as jpegData, so only the command name is passed, and any failure text must
// mention that key.
TEST_P(DecodeBytes, IntegersFromZeroTo255) {
  const BytesCase& c = GetParam();
  auto bytes = app_lib::decode_jpeg_bytes(parse_command_args(c.args), "rotate_heic_to_jpeg");
  EXPECT_EQ(std::holds_alternative<std::vector<uint8_t>>(bytes), c.ok) << c.args;
  if (c.ok)
    EXPECT_EQ(std::get<std::vector<uint8_t>>(bytes), c.bytes);
  else
    EXPECT_NE(failure_of(bytes).find("jpegData"), std::string::npos);
}

// Every element must be an integer from 0 to 255. Out-of-range numbers, fractions, strings, nested
// arrays, objects, a string in place of the array, null and a missing key all fail, while an empty
// array is valid.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeBytes,
    testing::Values(BytesCase{R"({"jpegData":[255,216,0,255]})", true, {255, 216, 0, 255}},
                    BytesCase{R"({"jpegData":[]})", true, {}}, BytesCase{R"({"jpegData":[256]})", false, {}},
                    BytesCase{R"({"jpegData":[-1]})", false, {}}, BytesCase{R"({"jpegData":[1.5]})", false, {}},
                    BytesCase{R"({"jpegData":["1"]})", false, {}}, BytesCase{R"({"jpegData":[[1]]})", false, {}},
                    BytesCase{R"({"jpegData":[{"a":1}]})", false, {}}, BytesCase{R"({"jpegData":"AAEC"})", false, {}},
                    BytesCase{R"({"jpegData":null})", false, {}}, BytesCase{R"({"path":"x"})", false, {}}),
    PrintedName{});

// A large jpegData array goes straight into `jpeg_bytes` and leaves the JSON member empty, while
// keys after it still parse. The loop adds 100000 values and then a final 7, so there are 100001
// bytes.
TEST(ParseCommandArgs, BytesDoNotBecomeJsonNodes) {
  std::string text = R"({"path":"/a.heic","jpegData":[)";
  for (int i = 0; i < 100000; ++i) text += std::to_string(i % 256) + ",";
  text += "7],\"degrees\":90}";
  CommandArgs args = parse_command_args(text);
  ASSERT_TRUE(args.jpeg_bytes);
  EXPECT_EQ(args.jpeg_bytes->size(), 100001u);
  EXPECT_EQ(args.jpeg_bytes->back(), 7);
  EXPECT_TRUE(args.object["jpegData"].empty());
  EXPECT_EQ(args.object["degrees"], 90);
}

// Text that is not a JSON object (empty, an array, null, truncated, a string) raises no parse
// error of its own; every decoder simply reports its key missing.
TEST(ParseCommandArgs, NotAnObjectMeansEveryKeyIsMissing) {
  for (const char* text : {"", "[]", "null", "{", "\"x\""}) {
    const std::string error = failure_of(app_lib::decode_text(parse_command_args(text), "path", "is_hidden"));
    EXPECT_NE(error.find("missing required key path"), std::string::npos) << text;
  }
}

// The router itself, through the command message the shell hands it.
struct Answer {
  // True when `route_command` claimed the name; `result` and `error` record which callback ran.
  bool handled = false;
  std::optional<std::string> result, error;
};

// The callbacks capture the local `answer` by reference, so this relies on them having run by the
// time `route_command` returns.
Answer route(const std::string& name, const std::string& args) {
  Answer answer;
  shell::CommandMessage message{name, args, [&](const std::string& r) { answer.result = r; },
                                [&](const app_lib::Failure& e) { answer.error = e.text; }};
  answer.handled = app_lib::route_command(message);
  return answer;
}

// Names match exactly and by case. For a name that is not its own, neither callback may be called.
TEST(RouteCommand, UnknownNamesAreNotItsOwn) {
  for (const char* name : {"Log_debug", "log_debugx", "LOG_DEBUG", "", "rotate", "plugin:fs|read_file"}) {
    Answer a = route(name, "{}");
    EXPECT_FALSE(a.handled) << name;
    EXPECT_FALSE(a.result || a.error) << name;
  }
}

// Keys are checked in the command's own order: `path` comes first, so its absence is reported even
// though `degrees` is the ill-typed key.
TEST(RouteCommand, RejectsTheFirstBadKeyInTableOrder) {
  Answer a = route("rotate_image", R"({"degrees":"x"})");
  ASSERT_TRUE(a.handled);
  ASSERT_TRUE(a.error);
  EXPECT_NE(a.error->find("`path`"), std::string::npos) << *a.error;

  Answer b = route("rotate_heic_to_jpeg", R"({"path":"/nope.heic","degrees":90,"jpegData":[256]})");
  ASSERT_TRUE(b.error);
  EXPECT_NE(b.error->find("jpegData"), std::string::npos);

  // A failed decode goes only to the failure callback; the result callback stays unused.
  Answer c = route("log_debug", R"({"message":5})");
  ASSERT_TRUE(c.error);
  EXPECT_FALSE(c.result);
}

// The direct call drains any path left by an earlier test, so the routed call sees nothing pending
// and answers the JSON text null.
TEST(RouteCommand, PendingFileIgnoresItsArguments) {
  app_lib::get_pending_file();  // start empty
  Answer a = route("get_pending_file", R"({"anything":[1,2]})");
  ASSERT_TRUE(a.result);
  EXPECT_EQ(*a.result, "null");
}

// Paths whose bytes are not UTF-8 cross as file:// URIs, both ways.
TEST(RouteCommand, PendingFileNotInUtf8IsAnsweredInUriForm) {
  // Byte 0xE9 alone is not valid UTF-8, so the answer is the URI form with %E9, as a JSON string.
  app_lib::keep_startup_file("/tmp/caf\xE9.jpg");
  Answer a = route("get_pending_file", "{}");
  ASSERT_TRUE(a.result) << a.error.value_or("");
  EXPECT_EQ(*a.result, R"("file:///tmp/caf%E9.jpg")");
}

TEST(ChannelPath, CarriesEveryNameLosslessly) {
  for (const std::string& path :
       {std::string("/tmp/plain été.jpg"), std::string("/tmp/caf\xE9.jpg"), std::string("/tmp/\xFF\xFE/100%25 #?.jpg"),
        std::string("/tmp/\xC3"), std::string("file://host/a%zz.jpg")}) {
    const std::string carried = shell::to_channel_path(path);
    EXPECT_TRUE(g_utf8_validate(carried.data(), gssize(carried.size()), nullptr)) << carried;
    EXPECT_EQ(shell::from_channel_path(carried), path) << carried;
  }
  EXPECT_EQ(shell::to_channel_path("/tmp/plain été.jpg"), "/tmp/plain été.jpg");
  EXPECT_EQ(shell::to_channel_path("/tmp/a b\xE9"), "file:///tmp/a%20b%E9");
  EXPECT_EQ(shell::from_channel_path("file:///tmp/%zz"), std::nullopt);
  EXPECT_EQ(shell::from_channel_path("file:///tmp/%00"), std::nullopt);
}

// `.hidden` lists the raw-byte name, and the matching path is answered in the URI form the caller
// sent. An unlisted path and an undecodable URI are dropped.
TEST(GetHiddenPaths, AnswersThePathsAsThePageNamedThem) {
  TempTree tree;
  tree.file(".hidden", "caf\xE9.jpg\n");
  tree.file("caf\xE9.jpg");
  const std::string uri = shell::to_channel_path(tree.at("caf\xE9.jpg"));
  EXPECT_EQ(app_lib::get_hidden_paths({uri, tree.at("other.jpg"), "file:///%zz"}), std::vector<std::string>{uri});
}

}  // namespace
