/*
 * Tests the fs service handlers by calling them the way the channel does. Each test builds a
 * temporary home with a cache folder under ".cache", an ordinary pictures folder and a hidden
 * folder. It gives an AccessChecker built from the access policy to the handlers registered in a
 * ServiceTable. Requests go to the handler stored under "plugin:fs|<command>", carrying grants
 * looked up from that checker. Answers come back through each request's respond callback while a
 * GLib main loop runs. The tests check values, bytes, exact failure texts, and that refused or
 * failed calls leave the disk as it was.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>

#include <fstream>
#include <sstream>

#include "fs_fixture.h"
#include "manifest/access_policy.h"
#include "outcome_text.h"
#include "shell/access.h"
#include "shell/services/fs.h"
#include "test_names.h"
#include "time_scale.h"

namespace {

using shell::Json;
using shell::Outcome;

// Reads the whole file in binary mode; a file that cannot be opened gives an empty string.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Names come back sorted so tests can compare them with a literal list; a folder that cannot be
// opened gives an empty list, because the loop only reads while the GDir is non-null.
std::vector<std::string> folder_names(const std::string& path) {
  std::vector<std::string> names;
  g_autoptr(GDir) dir = g_dir_open(path.c_str(), 0, nullptr);
  while (const char* name = dir ? g_dir_read_name(dir) : nullptr) names.emplace_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

class FsServiceTest : public testing::Test {
 protected:
  // The cache folder exists at full depth before the checker is built, and the checker is given
  // "home/.cache" as its cache root. The handlers fetch the checker through a getter on every
  // call, so a later allow_picked_file on the same object is seen by them.
  void SetUp() override {
    tree.folder("home/.cache/com.varlo.viewer/heic-cache");
    tree.file("home/pics/a.jpg", "JPEG bytes");
    tree.file("home/.hidden/secret.jpg");
    checker = std::make_shared<shell::AccessChecker>(manifest::build_access_policy(), tree.at("home/.cache"));
    shell::add_fs_handlers(table, [this] { return std::shared_ptr<const shell::AccessChecker>(checker); });
    loop = g_main_loop_new(nullptr, FALSE);
  }
  void TearDown() override {
    table.handlers.clear();  // joins the disk worker
    g_main_loop_unref(loop);
  }

  // Sends one call and runs the main loop until its answer arrives.
  Outcome call(const std::string& command, Json args, std::vector<uint8_t> body = {}) {
    // front() always has an element here, because calls() pads its answers to one per sent call.
    std::vector<Outcome> answers = calls({{command, std::move(args), std::move(body)}});
    return std::move(answers.front());
  }

  // One request for calls(); wants_file asks for the answer as an opened file rather than as
  // bytes, as open_file uses it.
  struct Call {
    std::string command;
    Json args;
    std::vector<uint8_t> body;
    bool wants_file = false;
  };

  // A read_file as the web process's file reader asks it: answered with the opened file.
  Outcome open_file(const std::string& path) {
    return std::move(calls({{"read_file", {{"path", path}}, {}, true}}).front());
  }

  // Sends every call at once; the answers in the order they arrived.
  std::vector<Outcome> calls(std::vector<Call> list) {
    std::vector<Outcome> answers;
    // Taken before the loop moves each call's arguments away, and compared in respond to know when
    // the last answer has arrived.
    const size_t expected = list.size();
    for (Call& c : list) {
      shell::Request request;
      request.key = "plugin:fs|" + c.command;
      request.args = std::move(c.args);
      request.body = std::move(c.body);
      request.wants_file = c.wants_file;
      // Grants are looked up per request before the handler sees it, so the answer depends on what
      // the checker allows at that moment.
      request.grants = checker->matching_grants(request.key, "main", "main", true);
      // Answers are pushed in arrival order, which is what AnswersKeepTheOrderOfTheCalls compares
      // against the send order. The loop is quit as soon as the expected count is reached.
      request.respond = [&answers, expected, this](Outcome outcome) {
        answers.push_back(std::move(outcome));
        if (answers.size() == expected) g_main_loop_quit(loop);
      };
      auto handler = table.handlers.find(request.key);
      if (handler == table.handlers.end()) {
        ADD_FAILURE() << "no handler for " << request.key;
        // Stops at the first unknown command without sending the rest; the missing answers are
        // then reported below.
        return answers;
      }
      handler->second(std::move(request));
    }
    // The wait is 10000 ms multiplied by test_time_scale(), so a scale of 1 gives ten seconds
    // before the loop is quit without all answers.
    const guint timeout = g_timeout_add(
        guint(10000 * test_time_scale()),
        [](gpointer l) {
          g_main_loop_quit(static_cast<GMainLoop*>(l));
          return G_SOURCE_REMOVE;
        },
        loop);
    // Handlers may answer while they are being called; if every answer is already in, running the
    // loop would only wait for the timeout.
    if (answers.size() < expected) g_main_loop_run(loop);
    // Removed here so that this call's timeout cannot quit the loop during a later call on the
    // same fixture.
    g_source_remove(timeout);
    EXPECT_EQ(answers.size(), expected) << "answers missing";
    while (answers.size() < expected) answers.push_back(Outcome::fail("no answer"));
    return answers;
  }

  // Builds a path inside the heic-cache folder; cache("") names the folder itself, with a trailing
  // slash.
  std::string cache(const std::string& relative) const {
    return tree.at("home/.cache/com.varlo.viewer/heic-cache/" + relative);
  }

  TempTree tree;
  std::shared_ptr<shell::AccessChecker> checker;
  shell::ServiceTable table;
  GMainLoop* loop = nullptr;
};

TEST_F(FsServiceTest, WritesUnderTheCacheAndReadsBack) {
  // Holds a NUL, 255, LF and CR, so the bytes must travel unchanged through the binary body and
  // back.
  const std::vector<uint8_t> bytes = {0, 1, 2, 255, 10, 13};
  Outcome written = call("write_file", {{"path", cache("thumb_v2_1.jpg")}}, bytes);
  ASSERT_FALSE(failure_text(written)) << *failure_text(written);
  EXPECT_EQ(value_of(written), Json(nullptr));
  Outcome read = call("read_file", {{"path", cache("thumb_v2_1.jpg")}});
  ASSERT_TRUE(bytes_of(read)) << failure_text(read).value_or("");
  EXPECT_EQ(*bytes_of(read), bytes);
  // A write that went through a temporary file would show a second name here if that file were
  // left.
  EXPECT_EQ(folder_names(cache("")), std::vector<std::string>{"thumb_v2_1.jpg"});  // no temporary file left
}

TEST_F(FsServiceTest, ReplacingAFileKeepsItsMode) {
  tree.file("home/.cache/com.varlo.viewer/heic-cache/1.jpg", "old");
  // 0640 differs from the mode the fixture's ofstream would give, so the check below shows that
  // the replacement took the old file's mode.
  chmod(cache("1.jpg").c_str(), 0640);
  ASSERT_FALSE(failure_text(call("write_file", {{"path", cache("1.jpg")}}, {'n', 'e', 'w'})));
  EXPECT_EQ(read_text(cache("1.jpg")), "new");
  struct stat st;
  ASSERT_EQ(stat(cache("1.jpg").c_str(), &st), 0);
  // Masking with 07777 drops the file-type bits and keeps permission, setuid, setgid and sticky
  // bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(FsServiceTest, FailedWriteLeavesNothingBehind) {
  tree.folder("home/.cache/com.varlo.viewer/heic-cache/taken");
  Outcome over_folder = call("write_file", {{"path", cache("taken")}}, {'x'});
  ASSERT_TRUE(failure_text(over_folder));
  // The failure text must name the path the write aimed at, not only the reason.
  EXPECT_NE(failure_text(over_folder)->find(cache("taken")), std::string::npos) << *failure_text(over_folder);
  Outcome no_folder = call("write_file", {{"path", cache("missing/1.jpg")}}, {'x'});
  ASSERT_TRUE(failure_text(no_folder));
  // After both failures the cache holds only the folder the test made: no partial file and no
  // "missing" folder.
  EXPECT_EQ(folder_names(cache("")), std::vector<std::string>{"taken"});
}

TEST_F(FsServiceTest, RefusedCallsAnswerTheExactTextAndTouchNothing) {
  const std::string outside = tree.at("home/pics/new.jpg");
  const std::string hidden = tree.at("home/.hidden/secret.jpg");
  // Lexically this is "home/x", outside the cache, and the last check below shows no "home/x" was
  // created.
  const std::string climbing = tree.at("home/.cache/../x");
  struct Row {
    std::string command;
    std::string path;
  };
  for (const Row& row : std::vector<Row>{{"write_file", outside},
                                         {"mkdir", tree.at("home/newfolder")},
                                         {"mkdir", climbing},
                                         {"write_file", climbing},
                                         {"read_file", hidden},
                                         {"read_dir", tree.at("home/.hidden")},
                                         {"exists", hidden}}) {
    // Every row sends a one-byte body, even for commands that ignore it, so all calls take the
    // same route.
    Outcome outcome = call(row.command, {{"path", row.path}}, {'x'});
    EXPECT_EQ(failure_text(outcome), "forbidden path: " + row.path) << row.command;
  }
  EXPECT_FALSE(g_file_test(outside.c_str(), G_FILE_TEST_EXISTS));
  EXPECT_FALSE(g_file_test(tree.at("home/newfolder").c_str(), G_FILE_TEST_EXISTS));
  EXPECT_FALSE(g_file_test(tree.at("home/x").c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(FsServiceTest, MkdirCreatesTheCacheFolderBeforeItExists) {
  const std::string folder = tree.at("home/.cache/new-app/heic-cache");
  // "new-app" is under ".cache" but does not exist yet, so exists answers false rather than
  // refusing the path.
  EXPECT_EQ(value_of(call("exists", {{"path", folder}})), Json(false));
  Outcome made = call("mkdir", {{"path", folder}, {"options", {{"recursive", true}}}});
  ASSERT_FALSE(failure_text(made)) << *failure_text(made);
  EXPECT_TRUE(g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR));
  EXPECT_EQ(value_of(call("exists", {{"path", folder}})), Json(true));
  // Again with recursion: nothing to do. Without: the folder exists already.
  EXPECT_FALSE(failure_text(call("mkdir", {{"path", folder}, {"options", {{"recursive", true}}}})));
  // Without "recursive", mkdir on a folder that is already there fails.
  EXPECT_TRUE(failure_text(call("mkdir", {{"path", folder}})));
  // With recursive false, a missing parent "a" makes creating "a/b" fail.
  EXPECT_TRUE(failure_text(call("mkdir", {{"path", tree.at("home/.cache/a/b")}, {"options", {{"recursive", false}}}})));
}

TEST_F(FsServiceTest, ListsEntriesWithTheKindOfLinkTargets) {
  const std::string folder = tree.at("home/list");
  tree.file("home/list/file.jpg");
  tree.folder("home/list/sub");
  tree.link("home/list/to-file", "file.jpg");
  tree.link("home/list/to-sub", "sub");
  tree.link("home/list/dangling", "nowhere");
  Outcome listed = call("read_dir", {{"path", folder}});
  ASSERT_TRUE(value_of(listed)) << failure_text(listed).value_or("");
  // The entries come as one JSON string holding an array, so they are parsed a second time below.
  ASSERT_TRUE(value_of(listed)->is_string()) << "the listing travels as JSON text";
  std::map<std::string, std::tuple<bool, bool, bool>> kinds;  // isFile, isDirectory, isSymlink
  for (const Json& entry : Json::parse(value_of(listed)->get<std::string>()))
    kinds[entry.at("name")] = {entry.at("isFile"), entry.at("isDirectory"), entry.at("isSymlink")};
  // A link reports the kind of its target and also isSymlink; a dangling link is neither file nor
  // folder.
  const std::map<std::string, std::tuple<bool, bool, bool>> expected = {{"file.jpg", {true, false, false}},
                                                                        {"sub", {false, true, false}},
                                                                        {"to-file", {true, false, true}},
                                                                        {"to-sub", {false, true, true}},
                                                                        {"dangling", {false, false, true}}};
  EXPECT_EQ(kinds, expected);
}

// The listing is written as JSON text by hand: names that JSON must escape come back as they are,
// a FIFO is neither file nor folder, and every entry of a large folder is there once.
TEST_F(FsServiceTest, ListingTextKeepsEveryNameAndKind) {
  // Each name holds a character that JSON must escape, or one outside ASCII, or JSON punctuation,
  // so hand-written listing text must get them all right.
  const std::vector<std::string> awkward = {"quote\".jpg",     "back\\slash.jpg", "line\nbreak.jpg", "tab\t.jpg",
                                            "\x01control.jpg", "été 🌅.jpg",       "{[,]}.jpg"};
  for (const std::string& name : awkward) tree.file("home/list/" + name);
  for (int i = 0; i < 3000; ++i) tree.file("home/list/IMG_" + std::to_string(i) + ".jpg");
  ASSERT_EQ(mkfifo(tree.at("home/list/pipe").c_str(), 0600), 0);
  Outcome listed = call("read_dir", {{"path", tree.at("home/list")}});
  ASSERT_TRUE(value_of(listed)) << failure_text(listed).value_or("");
  const Json entries = Json::parse(value_of(listed)->get<std::string>());
  std::map<std::string, int> seen;
  for (const Json& entry : entries) {
    const std::string name = entry.at("name");
    ++seen[name];
    // None of these names needs a "path" field; names that are not UTF-8 do, as
    // NamesThatAreNotUtf8AreListedAndReadBack shows.
    EXPECT_FALSE(entry.contains("path")) << name;
    EXPECT_EQ(entry.at("isFile"), name != "pipe") << name;
    EXPECT_FALSE(entry.at("isDirectory")) << name;
    EXPECT_FALSE(entry.at("isSymlink")) << name;
  }
  // 7 awkward names, 3000 numbered files and the FIFO: 3008 entries, none lost or doubled.
  EXPECT_EQ(entries.size(), awkward.size() + 3000 + 1);
  for (const std::string& name : awkward) EXPECT_EQ(seen[name], 1) << name;
  EXPECT_EQ(seen["IMG_2999.jpg"], 1);
  EXPECT_EQ(seen["pipe"], 1);
}

TEST_F(FsServiceTest, ReadsOnlyRegularFiles) {
  const std::string fifo = tree.at("home/pics/pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Row {
    std::string path;
    std::string error_part;
  };
  // Each refusal must give its reason and the path. A missing file's reason comes from the system
  // error text for ENOENT, "No such file or directory".
  for (const Row& row : std::vector<Row>{{fifo, "not a regular file"},
                                         {tree.at("home/pics"), "not a regular file"},
                                         {tree.at("home/pics/missing.jpg"), "No such file"}}) {
    Outcome read = call("read_file", {{"path", row.path}});  // a FIFO must not block the worker
    ASSERT_TRUE(failure_text(read)) << row.path;
    EXPECT_NE(failure_text(read)->find(row.error_part), std::string::npos) << *failure_text(read);
    EXPECT_NE(failure_text(read)->find(row.path), std::string::npos) << *failure_text(read);
  }
  Outcome read = call("read_file", {{"path", tree.at("home/pics/a.jpg")}});
  ASSERT_TRUE(bytes_of(read));
  EXPECT_EQ(std::string(bytes_of(read)->begin(), bytes_of(read)->end()), "JPEG bytes");
}

TEST_F(FsServiceTest, ReadsEmptyAndLargeFilesWhole) {
  tree.file("home/pics/empty.jpg", "");
  // 3 MiB plus 17 bytes, so the end does not fall on a round size. Byte i is i*7 truncated to a
  // char, for example byte 40 is 280 mod 256 = 24, so a misplaced chunk would show as different
  // bytes.
  std::string large(3 * 1024 * 1024 + 17, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = char(i * 7);
  tree.file("home/pics/large.jpg", large);
  Outcome empty = call("read_file", {{"path", tree.at("home/pics/empty.jpg")}});
  ASSERT_TRUE(bytes_of(empty));
  EXPECT_TRUE(bytes_of(empty)->empty());
  Outcome whole = call("read_file", {{"path", tree.at("home/pics/large.jpg")}});
  ASSERT_TRUE(bytes_of(whole));
  ASSERT_EQ(bytes_of(whole)->size(), large.size());
  EXPECT_EQ(std::string(bytes_of(whole)->begin(), bytes_of(whole)->end()), large);
}

TEST_F(FsServiceTest, ReadsOnlyTheHeadWhenAsked) {
  tree.file("home/pics/ten.jpg", "0123456789");
  struct Row {
    Json max_bytes;
    std::string expected;
  };
  // 0 reads nothing, 11 past the 10-byte length gives the whole file, 4.0 counts as a whole
  // number, null is as if maxBytes were absent, and 1e15 is far beyond the file.
  for (const Row& row : std::vector<Row>{{0, ""},
                                         {4, "0123"},
                                         {10, "0123456789"},
                                         {11, "0123456789"},
                                         {4.0, "0123"},
                                         {nullptr, "0123456789"},
                                         {1e15, "0123456789"}}) {
    Outcome read =
        call("read_file", {{"path", tree.at("home/pics/ten.jpg")}, {"options", {{"maxBytes", row.max_bytes}}}});
    ASSERT_TRUE(bytes_of(read)) << row.max_bytes.dump() << " " << failure_text(read).value_or("");
    EXPECT_EQ(std::string(bytes_of(read)->begin(), bytes_of(read)->end()), row.expected) << row.max_bytes.dump();
  }
}

TEST_F(FsServiceTest, OpensTheJudgedFileForTheFileReader) {
  Outcome opened = open_file(tree.at("home/pics/a.jpg"));
  // The answer carries an open file and no bytes; the file is read back through its descriptor.
  ASSERT_TRUE(opened.file() && *opened.file()) << failure_text(opened).value_or("");
  EXPECT_FALSE(bytes_of(opened));
  // Zero-filled and larger than the 10 bytes read, so the result stays NUL-terminated for
  // EXPECT_STREQ.
  char read_back[32] = {};
  EXPECT_EQ(pread((*opened.file())->get(), read_back, sizeof read_back, 0), ssize_t(strlen("JPEG bytes")));
  EXPECT_STREQ(read_back, "JPEG bytes");
  EXPECT_EQ(fcntl((*opened.file())->get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);  // not inherited by children

  const std::string fifo = tree.at("home/pics/pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Row {
    std::string path;
    std::string error;
  };
  // The hidden file fails the access check with "forbidden path". FIFOs and folders pass it but
  // fail as "cannot read <path>: not a regular file", and no refused answer carries a file.
  for (const Row& row :
       std::vector<Row>{{tree.at("home/.hidden/secret.jpg"), "forbidden path: " + tree.at("home/.hidden/secret.jpg")},
                        {fifo, "cannot read " + fifo + ": not a regular file"},
                        {tree.at("home/pics"), "cannot read " + tree.at("home/pics") + ": not a regular file"}}) {
    Outcome refused = open_file(row.path);
    EXPECT_EQ(failure_text(refused), row.error);
    EXPECT_FALSE(refused.file());
  }
}

TEST_F(FsServiceTest, ExistsTellsPresentFromAbsent) {
  EXPECT_EQ(value_of(call("exists", {{"path", tree.at("home/pics/a.jpg")}})), Json(true));
  EXPECT_EQ(value_of(call("exists", {{"path", tree.at("home/pics")}})), Json(true));
  EXPECT_EQ(value_of(call("exists", {{"path", tree.at("home/pics/none.jpg")}})), Json(false));
  // A path under a folder that does not exist is simply absent, not refused.
  EXPECT_EQ(value_of(call("exists", {{"path", tree.at("home/pics/none/none.jpg")}})), Json(false));
}

// A link to a private file, named with a trailing "/" or "/.", is judged by where it leads: the
// kernel would follow it on opening, so the name alone must not let it through.
TEST_F(FsServiceTest, ALinkNamedAsAFolderIsJudgedByItsTarget) {
  tree.file("home/.ssh/id_rsa", "PRIVATE KEY");
  tree.link("home/pics/innocent.jpg", tree.at("home/.ssh/id_rsa"));
  tree.link("home/.cache/com.varlo.viewer/heic-cache/innocent.jpg", tree.at("home/.ssh/id_rsa"));
  for (const std::string& link : {tree.at("home/pics/innocent.jpg"), cache("innocent.jpg")}) {
    // Four spellings that end in "/" or "/." and name the link as if it were a folder.
    for (const std::string& path : {link + "/", link + "/.", link + "//", link + "/./"}) {
      for (const char* command : {"read_file", "exists", "read_dir"}) {
        Outcome outcome = call(command, {{"path", path}});
        EXPECT_EQ(failure_text(outcome), "forbidden path: " + path) << command << " " << path;
        EXPECT_FALSE(bytes_of(outcome)) << command << " " << path;
      }
      // Only the failure is checked for writes; the unchanged key file below shows nothing was
      // written through the link.
      EXPECT_TRUE(failure_text(call("write_file", {{"path", path}}, {'x'}))) << path;
    }
  }
  EXPECT_EQ(read_text(tree.at("home/.ssh/id_rsa")), "PRIVATE KEY");
  // A component that is a file, not a folder, stops the path the same way.
  const std::string through_file = tree.at("home/pics/a.jpg/none");
  EXPECT_EQ(failure_text(call("exists", {{"path", through_file}})), "forbidden path: " + through_file);
}

TEST_F(FsServiceTest, AnswersKeepTheOrderOfTheCalls) {
  std::vector<Call> list;
  for (int i = 0; i < 20; ++i) {
    const std::string path = cache("f" + std::to_string(i));
    // The write to "f<i>" carries i bytes of 'a', so each read's size shows which write it saw;
    // "f0" is written empty.
    list.push_back({"write_file", {{"path", path}}, std::vector<uint8_t>(size_t(i), 'a')});
    list.push_back({"read_file", {{"path", path}}, {}});
  }
  std::vector<Outcome> answers = calls(std::move(list));
  ASSERT_EQ(answers.size(), 40u);
  for (size_t i = 0; i < 20; ++i) {
    // Answer 2i belongs to the i-th write and 2i+1 to the read sent right after it.
    EXPECT_FALSE(failure_text(answers[2 * i]));
    ASSERT_TRUE(bytes_of(answers[2 * i + 1])) << i;
    EXPECT_EQ(bytes_of(answers[2 * i + 1])->size(), i);  // each read sees the write asked before it
  }
}

TEST_F(FsServiceTest, PickedFilesAreReachable) {
  const std::string secret = tree.at("home/.hidden/secret.jpg");
  // Only this one file becomes reachable; its hidden folder stays forbidden for listing.
  checker->allow_picked_file(secret);
  EXPECT_TRUE(bytes_of(call("read_file", {{"path", secret}})));
  EXPECT_EQ(failure_text(call("read_dir", {{"path", tree.at("home/.hidden")}})),
            "forbidden path: " + tree.at("home/.hidden"));
}

// Names that are not UTF-8 (here Latin-1) are listed with their path in the channel's URI form,
// and read back through it; a folder asked for in that form gives every entry its path.
TEST_F(FsServiceTest, NamesThatAreNotUtf8AreListedAndReadBack) {
  // Byte 0xE9 alone is not valid UTF-8, so these names cannot be sent as they are.
  tree.file("home/pics/caf\xE9.jpg", "latin-1");
  tree.file("home/caf\xE9/b.jpg", "b");
  auto entry_named = [](const Json& listing, const std::string& name) {
    for (const Json& entry : Json::parse(listing.get<std::string>()))
      if (entry.at("name") == name) return entry;
    return Json();
  };

  Outcome listed = call("read_dir", {{"path", tree.at("home/pics")}});
  ASSERT_TRUE(value_of(listed)) << failure_text(listed).value_or("");
  // The listed name has the invalid byte replaced by U+FFFD, whose UTF-8 bytes are EF BF BD. The
  // real name survives only in the entry's "path".
  const Json latin = entry_named(*value_of(listed), "caf\xEF\xBF\xBD.jpg");
  ASSERT_TRUE(latin.is_object()) << value_of(listed)->dump();
  EXPECT_EQ(latin.at("path"), "file://" + tree.at("home/pics") + "/caf%E9.jpg");
  // A name that is valid UTF-8 gets no "path" field when its folder is given as a plain path.
  EXPECT_FALSE(entry_named(*value_of(listed), "a.jpg").contains("path"));
  Outcome read = call("read_file", {{"path", latin.at("path")}});
  ASSERT_TRUE(bytes_of(read)) << failure_text(read).value_or("");
  EXPECT_EQ(std::string(bytes_of(read)->begin(), bytes_of(read)->end()), "latin-1");

  Outcome inside = call("read_dir", {{"path", "file://" + tree.at("home") + "/caf%E9"}});
  ASSERT_TRUE(value_of(inside)) << failure_text(inside).value_or("");
  // When the folder itself is asked for as a URI, even a valid UTF-8 entry such as "b.jpg" carries
  // its URI path.
  EXPECT_EQ(entry_named(*value_of(inside), "b.jpg").value("path", ""), "file://" + tree.at("home") + "/caf%E9/b.jpg");
  // "%zz" is not a valid escape, so the URI is refused with the same text as any forbidden path.
  EXPECT_EQ(failure_text(call("exists", {{"path", "file:///%zz"}})), "forbidden path: file:///%zz");
}

struct ArgumentRow {
  const char* command;
  Json args;
  const char* error;
};

// Lets gtest print a row as its command and arguments, since Json has no printer of its own here.
void PrintTo(const ArgumentRow& r, std::ostream* os) { *os << r.command << " " << r.args.dump(); }

class FsArguments : public FsServiceTest, public testing::WithParamInterface<ArgumentRow> {};

TEST_P(FsArguments, AreCheckedWithAClearText) {
  Outcome outcome = call(GetParam().command, GetParam().args);
  EXPECT_EQ(failure_text(outcome), GetParam().error) << GetParam().command << " " << GetParam().args.dump();
}

// A null path counts as missing, as does a JSON array given as arguments. write_file refuses bytes
// sent inside the JSON. A maxBytes of -1, 1.5 or "64" is refused, while 4.0 is accepted in
// ReadsOnlyTheHeadWhenAsked.
INSTANTIATE_TEST_SUITE_P(
    Arguments, FsArguments,
    testing::Values(
        ArgumentRow{"read_file", Json::object(), "missing argument \"path\""},
        ArgumentRow{"exists", {{"path", nullptr}}, "missing argument \"path\""},
        ArgumentRow{"read_dir", {{"path", 3}}, "argument \"path\" must be a string"},
        ArgumentRow{"mkdir", {{"path", "/tmp/x"}, {"options", "yes"}}, "argument \"options\" must be an object"},
        ArgumentRow{"mkdir",
                    {{"path", "/tmp/x"}, {"options", {{"recursive", 1}}}},
                    "argument \"recursive\" must be true or false"},
        ArgumentRow{"write_file",
                    {{"path", "/tmp/x"}, {"data", {1, 2}}},
                    "write_file takes its bytes as the request body of the binary route"},
        ArgumentRow{"write_file", Json::array(), "missing argument \"path\""},
        ArgumentRow{"read_file", {{"path", "/tmp/x"}, {"options", 5}}, "argument \"options\" must be an object"},
        ArgumentRow{"read_file",
                    {{"path", "/tmp/x"}, {"options", {{"maxBytes", -1}}}},
                    "argument \"maxBytes\" must be a whole number from 0 up"},
        ArgumentRow{"read_file",
                    {{"path", "/tmp/x"}, {"options", {{"maxBytes", 1.5}}}},
                    "argument \"maxBytes\" must be a whole number from 0 up"},
        ArgumentRow{"read_file",
                    {{"path", "/tmp/x"}, {"options", {{"maxBytes", "64"}}}},
                    "argument \"maxBytes\" must be a whole number from 0 up"}),
    PrintedName{});

}  // namespace
