/*
 * Tests for turning percent-escaped text and open-documents run events into file paths, and for
 * the debug log those steps write. The PercentDecode table checks escapes one case at a time. The
 * RunEvents fixture points the debug log at a fresh file for each test and drains any file left
 * pending by an earlier test. Each test then feeds run events through handle_run_event and
 * compares three things: what the callback received, what get_pending_file hands out once, and the
 * exact log lines. The DebugLog test checks which log targets append_debug_line refuses and the
 * mode of a file it creates.
 */
#include "host/open_documents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "host/debug_log.h"
#include "host/percent_decode.h"
#include "test_names.h"

namespace {

namespace fs = std::filesystem;

// Every native test writes its debug-log lines to a file of its own, never to the real log.
const fs::path kTestFolder = [] {
  // Naming the folder by process id keeps concurrent test runs from sharing log files. The lambda
  // runs once during static initialisation, so the log is already redirected when the first test
  // starts.
  fs::path folder = fs::temp_directory_path() / ("varlo-native-tests-" + std::to_string(getpid()));
  fs::create_directories(folder);
  app_lib::set_debug_log_path((folder / "debug.log").string());
  return folder;
}();

// Returns the file's lines without their newlines. A missing or unreadable file gives an empty
// vector, which tests use to check that nothing was written.
std::vector<std::string> read_lines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct DecodeCase {
  const char* text;
  std::optional<std::string> path;
};

// Lets gtest print a case by its input text alone rather than by its raw bytes.
void PrintTo(const DecodeCase& r, std::ostream* os) { *os << r.text; }

class PercentDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(PercentDecode, FollowsTheEscapeRules) {
  EXPECT_EQ(app_lib::percent_decode(GetParam().text), GetParam().path) << GetParam().text;
}

// Only a '%' followed by two hex digits, in either case, is decoded. '+' stays as is, and so does
// a '%' without two hex digits after it (%zz, %4, a trailing %, %4g). A non-UTF-8 byte such as %FF
// passes through, '?' and '#' are not special, and a decoded zero byte makes the whole result
// nullopt. The last case shows decoding is one pass: the first '%' is kept because "%4" follows
// it, then %41 becomes 'A'.
INSTANTIATE_TEST_SUITE_P(
    Table, PercentDecode,
    testing::Values(DecodeCase{"/Users/me/My%20Photo%2B1.jpg", "/Users/me/My Photo+1.jpg"},
                    DecodeCase{"/tmp/a+b.jpg", "/tmp/a+b.jpg"}, DecodeCase{"/tmp/100%zz.jpg", "/tmp/100%zz.jpg"},
                    DecodeCase{"/tmp/x%4", "/tmp/x%4"}, DecodeCase{"/tmp/x%", "/tmp/x%"},
                    DecodeCase{"/tmp/%4g.jpg", "/tmp/%4g.jpg"}, DecodeCase{"/tmp/%c3%A9t%C3%A9", "/tmp/été"},
                    DecodeCase{"/tmp/%FF.jpg", "/tmp/\xFF.jpg"}, DecodeCase{"/tmp/%00.jpg", std::nullopt},
                    DecodeCase{"host/p?q=1#f", "host/p?q=1#f"}, DecodeCase{"", ""}, DecodeCase{"%%41", "%A"}),
    PrintedName{});

class RunEvents : public testing::Test {
 protected:
  // The counter gives each test its own log file. get_pending_file is called and its result
  // dropped so a file pending from an earlier test cannot leak in. The log is removed after that
  // call because get_pending_file writes a line of its own.
  void SetUp() override {
    log = kTestFolder / ("run-events-" + std::to_string(counter++) + ".log");
    app_lib::set_debug_log_path(log.string());
    app_lib::get_pending_file();  // nothing pending at the start of a test
    fs::remove(log);
  }
  // Puts the log back on the shared file so code that runs between tests does not write into this
  // test's log.
  void TearDown() override { app_lib::set_debug_log_path((kTestFolder / "debug.log").string()); }

  // Wraps the URLs in an OpenDocuments event and records every path the handler emits, in order.
  void open(std::vector<std::string> urls) {
    app_lib::handle_run_event({shell::RunEventKind::OpenDocuments, std::move(urls)},
                              [this](const std::string& path) { emitted.push_back(path); });
  }

  // Declared inline static so it needs no definition outside the class. It only grows, so no two
  // tests share a log file.
  static inline int counter = 0;
  fs::path log;
  std::vector<std::string> emitted;
};

// All three URLs are logged, but only the first is decoded, emitted and stored as pending.
TEST_F(RunEvents, OnlyTheFirstOfThreeUrlsIsHandedOver) {
  open({"file:///tmp/one%20a.jpg", "file:///tmp/two.jpg", "file:///tmp/three.jpg"});
  EXPECT_EQ(emitted, std::vector<std::string>{"/tmp/one a.jpg"});
  EXPECT_EQ(read_lines(log), (std::vector<std::string>{
                                 "[Varlo] Event: Opened",
                                 "[Varlo] Opened event with 3 URLs",
                                 "[Varlo] URL: file:///tmp/one%20a.jpg",
                                 "[Varlo] URL: file:///tmp/two.jpg",
                                 "[Varlo] URL: file:///tmp/three.jpg",
                                 "[Varlo] Processing URL: file:///tmp/one%20a.jpg",
                                 "[Varlo] Decoded path: /tmp/one a.jpg",
                                 "[Varlo] Stored pending file: /tmp/one a.jpg",
                             }));
  EXPECT_EQ(app_lib::get_pending_file(), "/tmp/one a.jpg");
}

TEST_F(RunEvents, OtherSchemesAndUndecodableUrlsChangeNothing) {
  open({"file:///tmp/kept.jpg"});
  emitted.clear();
  for (const char* url : {"https://example.org/a.jpg", "FILE:///tmp/a.jpg", "file:/", "file:///tmp/%00.jpg"}) {
    // Each URL's log is read on its own so that the last line belongs to that URL.
    fs::remove(log);
    open({url});
    auto lines = read_lines(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), std::string("[Varlo] Processing URL: ") + url);
  }
  EXPECT_TRUE(emitted.empty());
  EXPECT_EQ(app_lib::get_pending_file(), "/tmp/kept.jpg");
}

// A name that is not UTF-8 (here Latin-1) is handed over whole: the event carries it in the URI form
// that JSON can hold, the pending file keeps its bytes.
TEST_F(RunEvents, ANameThatIsNotUtf8IsHandedOverLosslessly) {
  // %E9 and %E8 decode to single Latin-1 bytes. The emitted value stays the original file URL,
  // while the stored pending path holds the raw bytes.
  open({"file:///tmp/caf%E9%20cr%E8me.jpg"});
  EXPECT_EQ(emitted, std::vector<std::string>{"file:///tmp/caf%E9%20cr%E8me.jpg"});
  EXPECT_EQ(app_lib::get_pending_file(), "/tmp/caf\xE9 cr\xE8me.jpg");
}

// With no URLs nothing is processed, so only the event line and the count line are written.
TEST_F(RunEvents, AnEmptyRequestLogsTheEventAndTheCountOnly) {
  open({});
  EXPECT_EQ(read_lines(log), (std::vector<std::string>{"[Varlo] Event: Opened", "[Varlo] Opened event with 0 URLs"}));
}

TEST_F(RunEvents, OtherEventsAreOnlyLogged) {
  app_lib::handle_run_event({shell::RunEventKind::ExitRequested, {}},
                            [this](const std::string& p) { emitted.push_back(p); });
  app_lib::handle_run_event({shell::RunEventKind::Ready, {}}, [this](const std::string& p) { emitted.push_back(p); });
  EXPECT_EQ(read_lines(log), (std::vector<std::string>{"[Varlo] Event: ExitRequested", "[Varlo] Event: Ready"}));
  EXPECT_TRUE(emitted.empty());
}

// The second open replaces the first pending path. Taking the path clears it, so the next call
// returns nullopt, and both calls log what they returned.
TEST_F(RunEvents, TheLatestRequestWinsAndIsTakenOnce) {
  open({"file:///tmp/first.jpg"});
  open({"file:///tmp/second.jpg"});
  fs::remove(log);
  EXPECT_EQ(app_lib::get_pending_file(), "/tmp/second.jpg");
  EXPECT_EQ(app_lib::get_pending_file(), std::nullopt);
  EXPECT_EQ(read_lines(log), (std::vector<std::string>{
                                 R"([Varlo] get_pending_file called, returning: path("/tmp/second.jpg"))",
                                 "[Varlo] get_pending_file called, returning: nothing",
                             }));
}

// A startup file counts as untaken only for its exact path, and only until get_pending_file hands
// it out.
TEST_F(RunEvents, StartupFileIsUntakenUntilThePageTakesIt) {
  app_lib::keep_startup_file("/tmp/start \"q\".jpg");
  // Logged as what it is: the open-documents line stays for files the system hands over.
  EXPECT_EQ(read_lines(log), std::vector<std::string>{"[Varlo] Kept command-line file: /tmp/start \"q\".jpg"});
  EXPECT_TRUE(app_lib::startup_file_untaken("/tmp/start \"q\".jpg"));
  EXPECT_FALSE(app_lib::startup_file_untaken("/tmp/other.jpg"));
  EXPECT_EQ(app_lib::get_pending_file(), "/tmp/start \"q\".jpg");
  EXPECT_FALSE(app_lib::startup_file_untaken("/tmp/start \"q\".jpg"));
}

// With a folder at the log path no log line can be written, yet the path is still emitted and
// stored.
TEST_F(RunEvents, AnUnopenableLogChangesNoOutcome) {
  fs::create_directories(log);  // a folder where the log should be
  open({"file:///tmp/still.jpg"});
  EXPECT_EQ(emitted, std::vector<std::string>{"/tmp/still.jpg"});
  EXPECT_EQ(app_lib::get_pending_file(), "/tmp/still.jpg");
  fs::remove(log);
}

// append_debug_line returns false for a symlink, leaving its target untouched. It also returns
// false for a FIFO that has no reader, and must return at once there rather than block. On a new
// file, log_debug adds the "[Varlo UI] " prefix even to empty text and writes an embedded newline
// as it is, so the second part has no prefix.
TEST(DebugLog, RefusesLinksAndSpecialFilesAndCreatesPrivateFiles) {
  fs::path folder = kTestFolder / "log-targets";
  fs::create_directories(folder);
  fs::path target = folder / "target.txt";
  std::ofstream(target) << "keep\n";
  fs::path link = folder / "link.log";
  fs::create_symlink(target, link);
  app_lib::set_debug_log_path(link.string());
  EXPECT_FALSE(app_lib::append_debug_line("through a link"));
  EXPECT_EQ(read_lines(target), std::vector<std::string>{"keep"});

  fs::path fifo = folder / "fifo.log";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  app_lib::set_debug_log_path(fifo.string());
  EXPECT_FALSE(app_lib::append_debug_line("never blocks"));  // no reader: must return at once

  fs::path fresh = folder / "fresh.log";
  app_lib::set_debug_log_path(fresh.string());
  app_lib::log_debug("");
  app_lib::log_debug("two\nlines");
  EXPECT_EQ(read_lines(fresh), (std::vector<std::string>{"[Varlo UI] ", "[Varlo UI] two", "lines"}));
  // Only the permission bits are compared, so the file-type bits in st_mode do not matter.
  struct stat st {};
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Restores the shared log so later tests do not write to the last target set here.
  app_lib::set_debug_log_path((kTestFolder / "debug.log").string());
}

}  // namespace
