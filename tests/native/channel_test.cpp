// The command channel's door: the script that gives the main frame its channel, the key that its
// calls carry and that the door checks, and the access policy that a service call meets before its
// handler.
#include "shell/channel.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "manifest/access_policy.h"
#include "outcome_text.h"
#include "script_context.h"
#include "shell/access.h"
#include "test_names.h"

namespace {

using shell::Json;
using shell::Outcome;

// A page with the system's message handler and fetch, each keeping what it was given.
constexpr const char* kPage = R"(
  var posted = [], fetched = [];
  window.webkit = { messageHandlers: { varlo: { postMessage(message) { posted.push(message); return Promise.resolve(null); } } } };
  window.fetch = (url, init) => { fetched.push({ url, init }); return Promise.resolve(null); };
  window.location = { href: 'varlo://localhost/' };
  window.URL = function (url, base) { this.href = url.includes('://') ? url : base + url; };  // enough for the tests' addresses
)";

class ChannelScript : public testing::Test {
 protected:
  void SetUp() override {
    page.run(kPage);
    page.run(shell::channel_script());
  }
  ScriptContext page;
};

TEST_F(ChannelScript, TheMainFramesCallsPassTheDoorWithTheirCommandAndArguments) {
  page.run("__varloChannel.post('plugin:fs|exists', { path: '/tmp/a \"b\"' })");
  ScriptValue message = page.run("posted[0]");
  const std::optional<shell::PageCall> call = shell::call_of(message.get());
  ASSERT_TRUE(call);
  EXPECT_EQ(call->command, "plugin:fs|exists");
  EXPECT_EQ(Json::parse(call->args_json), Json({{"path", "/tmp/a \"b\""}}));

  page.run("__varloChannel.post('log_debug', 5)");
  ScriptValue without_object = page.run("posted[1]");
  EXPECT_EQ(shell::call_of(without_object.get())->args_json, "{}");
}

TEST_F(ChannelScript, BinaryCallsCarryTheSameKeyInTheirHeaderAndKeepTheirRequest) {
  page.run("__varloChannel.fetch('varlo://localhost/ipc/x', { method: 'POST', body: 'bytes' })");
  page.run("__varloChannel.post('x', {})");
  EXPECT_EQ(page.json("[fetched[0].url, fetched[0].init.method, fetched[0].init.body]"),
            R"(["varlo://localhost/ipc/x","POST","bytes"])");
  EXPECT_EQ(
      page.json("fetched[0].init.headers['X-Varlo-Channel'] === posted[0].key && /^[0-9a-f]{32}$/.test(posted[0].key)"),
      "true");
}

TEST_F(ChannelScript, ThePageCannotReplaceTheChannelNorWhatItCalls) {
  page.run(R"(
    window.__varloChannel = { post: () => 'forged', fetch: () => 'forged' };
    delete window.__varloChannel;
    __varloChannel.post = () => 'forged';
    window.webkit.messageHandlers.varlo.postMessage = () => 'forged';
    window.fetch = () => 'forged';
    __varloChannel.post('plugin:app|version', {});
    __varloChannel.fetch('varlo://localhost/picture', {});)");
  EXPECT_EQ(page.json("[posted.length, fetched.length]"), "[1,1]");
}

struct ForgedRow {
  const char* what;
  const char* message;  // a script expression; `key` is the main frame's key
};

void PrintTo(const ForgedRow& row, std::ostream* os) { *os << row.what; }

class ForgedMessages : public ChannelScript, public testing::WithParamInterface<ForgedRow> {};

// Every frame can post to the message handler; only the main frame's channel knows the key.
TEST_P(ForgedMessages, AreRefusedAtTheDoor) {
  page.run("__varloChannel.post('x', {}); var key = posted[0].key;");
  ScriptValue message = page.run(GetParam().message);
  EXPECT_FALSE(shell::call_of(message.get())) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ForgedMessages,
    testing::Values(ForgedRow{"without a key", "({ cmd: 'plugin:app|version', args: {} })"},
                    ForgedRow{"with another key", "({ cmd: 'plugin:app|version', args: {}, key: 'f'.repeat(32) })"},
                    ForgedRow{"with an empty key", "({ cmd: 'plugin:app|version', args: {}, key: '' })"},
                    ForgedRow{"with the key and more", "({ cmd: 'plugin:app|version', args: {}, key: key + '0' })"},
                    ForgedRow{"with half the key", "({ cmd: 'plugin:app|version', args: {}, key: key.slice(0, 16) })"},
                    ForgedRow{"with the key as an object", "({ cmd: 'x', args: {}, key: new String(key) })"},
                    ForgedRow{"with the key under another name", "({ cmd: 'x', args: {}, Key: key })"},
                    ForgedRow{"that is the key alone", "key"}),
    PrintedName{});

// The service calls' door, with the program's policy and handlers that keep what reached them.
class ServiceDoor : public testing::Test {
 protected:
  ServiceDoor() : checker(manifest::build_access_policy(), "/nonexistent-cache") {
    for (const char* key : {"plugin:app|version", "plugin:fs|remove"}) {
      services.handlers[key] = [this, key](const shell::Request& request) {
        reached.push_back(key);
        grants = request.grants.size();
        request.respond(Outcome::ok("answered"));
      };
    }
  }

  // The answers of one call, in the order they were given.
  std::vector<std::string> call(const std::string& key, bool own_page) {
    std::vector<std::string> answers;
    shell::Request request;
    request.key = key;
    request.args = Json::object();
    request.respond = [&answers](const Outcome& outcome) {
      answers.push_back(failure_text(outcome) ? *failure_text(outcome) : value_of(outcome)->dump());
    };
    shell::answer_service_call(std::move(request), checker, services, own_page);
    return answers;
  }

  shell::AccessChecker checker;
  shell::ServiceTable services;
  std::vector<std::string> reached;
  size_t grants = 0;
};

struct DoorRow {
  const char* key;
  bool own_page;
  const char* answer;
  bool reached;
};

void PrintTo(const DoorRow& row, std::ostream* os) { *os << row.key << (row.own_page ? "" : " elsewhere"); }

class ServiceDoorTable : public ServiceDoor, public testing::WithParamInterface<DoorRow> {};

TEST_P(ServiceDoorTable, LetsThroughWhatThePolicyGrants) {
  const DoorRow& row = GetParam();
  EXPECT_EQ(call(row.key, row.own_page), std::vector<std::string>{row.answer});
  EXPECT_EQ(reached.size(), row.reached ? 1u : 0u);
  if (row.reached) {
    EXPECT_EQ(grants, 1u);  // the handler judges paths by the grants that allowed it
  }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ServiceDoorTable,
    testing::Values(DoorRow{"plugin:app|version", true, "\"answered\"", true},
                    // a handler is there, but the policy grants the command to no page
                    DoorRow{"plugin:fs|remove", true, "Command plugin:fs|remove not allowed by ACL", false},
                    // the policy grants nothing to a page that is not the application's own
                    DoorRow{"plugin:app|version", false, "Command plugin:app|version not allowed by ACL", false},
                    DoorRow{"plugin:window|title", true, "plugin:window|title is not supported by this program", false},
                    DoorRow{"plugin:App|version", true, "Command plugin:App|version not allowed by ACL", false}),
    PrintedName{});

TEST_F(ServiceDoor, AHandlerIsAnsweredOnceWhateverItDoes) {
  services.handlers["plugin:app|version"] = [](const shell::Request&) { throw std::runtime_error("no version"); };
  EXPECT_EQ(call("plugin:app|version", true), std::vector<std::string>{"no version"});

  services.handlers["plugin:app|version"] = [](const shell::Request& request) {
    request.respond(Outcome::ok(1));
    request.respond(Outcome::ok(2));
    throw std::runtime_error("after its answer");
  };
  EXPECT_EQ(call("plugin:app|version", true), std::vector<std::string>{"1"});

  services.handlers["plugin:app|version"] = [](const shell::Request&) { throw 42; };
  EXPECT_EQ(call("plugin:app|version", true), std::vector<std::string>{"internal error"});
}

}  // namespace

// The page decides by a failure's code and shows its text: both reach it in the rejection, as JSON
// that a text which is not UTF-8 cannot break.
TEST(Rejection, CarriesTheFailuresCodeAndText) {
  struct Row {
    app_lib::Failure failure;
    const char* rejection;
  };
  for (const Row& row : std::vector<Row>{
           {{app_lib::FailureCode::NotConfigured, "updates are not configured: no update endpoint"},
            R"({"code":"not-configured","text":"updates are not configured: no update endpoint"})"},
           {app_lib::failure("Command x not found"), R"({"code":"failed","text":"Command x not found"})"},
           {app_lib::failure("caf\xE9 \"quoted\""),
            "{\"code\":\"failed\",\"text\":\"caf\xEF\xBF\xBD \\\"quoted\\\"\"}"},
       })
    EXPECT_EQ(shell::rejection_text(row.failure), row.rejection);
}
