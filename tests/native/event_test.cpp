// The event service: the page's listeners that listen and unlisten keep, and the script that hands
// an event to them.
#include "shell/services/event.h"

#include <gtest/gtest.h>

#include <string>

#include "outcome_text.h"
#include "script_context.h"
#include "test_names.h"

namespace {

using shell::Json;
using shell::Listeners;

class EventService : public testing::Test {
 protected:
  // Each test gets a fresh table whose event handlers work on this fixture's own listeners map, so
  // state never carries across tests.
  EventService() { shell::register_event_service(table, listeners); }

  // The call's answer: its value as JSON text, or its error.
  std::string call(const std::string& command, Json args) {
    // The respond callback writes through a reference, so the handler must answer before call
    // returns. Otherwise the result stays "no answer".
    std::string answer = "no answer";
    shell::Request request;
    request.key = "plugin:event|" + command;
    request.args = std::move(args);
    request.respond = [&answer](const shell::Outcome& outcome) {
      // A failure's text wins. Otherwise the value is dumped as JSON, so listen yields "7" and
      // unlisten yields "null".
      answer = failure_text(outcome) ? *failure_text(outcome) : value_of(outcome)->dump();
    };
    // at() throws for a command the service did not register.
    const auto& handler = table.handlers.at(request.key);
    handler(std::move(request));
    return answer;
  }

  shell::ServiceTable table;
  Listeners listeners;
};

TEST_F(EventService, ListenAndUnlistenKeepThePagesListenersByEvent) {
  EXPECT_EQ(call("listen", {{"event", "file-open"}, {"handler", 7}}), "7");
  EXPECT_EQ(call("listen", {{"event", "file-open"}, {"handler", 9}}), "9");
  EXPECT_EQ(call("listen", {{"event", "window-fullscreen"}, {"handler", 7}}), "7");
  EXPECT_EQ(call("unlisten", {{"event", "file-open"}, {"eventId", 7}}), "null");
  // Listeners map each event name to a set of handler ids. Removing 7 from "file-open" leaves {9}
  // there, while "window-fullscreen" keeps its own 7.
  EXPECT_EQ(listeners, (Listeners{{"file-open", {9}}, {"window-fullscreen", {7}}}));
  // An id stops only its own event's listener; one that listens to nothing changes nothing.
  EXPECT_EQ(call("unlisten", {{"event", "file-open"}, {"eventId", 7}}), "null");
  EXPECT_EQ(call("unlisten", {{"event", "updater-progress"}, {"eventId", 9}}), "null");
  EXPECT_EQ(listeners.at("window-fullscreen"), std::set<int64_t>{7});
  EXPECT_EQ(listeners.at("file-open"), std::set<int64_t>{9});
}

struct RefusedRow {
  const char* command;
  const char* args;  // JSON
  const char* error;
};

void PrintTo(const RefusedRow& row, std::ostream* os) { *os << row.command << " " << row.args; }

class RefusedEventCalls : public EventService, public testing::WithParamInterface<RefusedRow> {};

TEST_P(RefusedEventCalls, KeepNoListener) {
  EXPECT_EQ(call(GetParam().command, Json::parse(GetParam().args)), GetParam().error);
  // A refused call may leave an event with an empty set. The check accepts that or an empty map,
  // looking only at the first entry.
  EXPECT_TRUE(listeners.empty() || listeners.begin()->second.empty());
}

constexpr const char* kListenNeeds = "listen needs a text \"event\" and a number \"handler\"";
constexpr const char* kUnlistenNeeds = "unlisten needs a text \"event\" and a number \"eventId\"";

// An empty event name, a handler that is not a whole number (1.5, "1") and unlisten given
// "handler" instead of "eventId" are each refused.
INSTANTIATE_TEST_SUITE_P(
    Calls, RefusedEventCalls,
    testing::Values(RefusedRow{"listen", R"({"handler": 1})", kListenNeeds},
                    RefusedRow{"listen", R"({"event": "", "handler": 1})", kListenNeeds},
                    RefusedRow{"listen", R"({"event": 5, "handler": 1})", kListenNeeds},
                    RefusedRow{"listen", R"({"event": "file-open"})", kListenNeeds},
                    RefusedRow{"listen", R"({"event": "file-open", "handler": 1.5})", kListenNeeds},
                    RefusedRow{"listen", R"({"event": "file-open", "handler": "1"})", kListenNeeds},
                    RefusedRow{"unlisten", R"({"event": "file-open", "handler": 1})", kUnlistenNeeds},
                    RefusedRow{"emit", R"({"payload": 1})", "emit needs a text \"event\""}),
    PrintedName{});

// A page whose dispatcher keeps what it is handed.
constexpr const char* kListeningPage =
    "var got = []; window.__varloDispatch = (event, payload) => got.push([event, payload]);";

struct DispatchRow {
  const char* what;
  std::string event;
  Json payload;
};

void PrintTo(const DispatchRow& row, std::ostream* os) { *os << row.what; }

class DispatchScript : public testing::TestWithParam<DispatchRow> {};

// Names and payloads come from files and the page: they reach the listeners as data, never as script.
TEST_P(DispatchScript, HandsTheEventAndItsPayloadOverAsTheyAre) {
  ScriptContext page;
  page.run(kListeningPage);
  // The event's name and payload pass through dispatch_script. Quotes, closing script markup and
  // U+2028/U+2029 must arrive as data: exactly one [event, payload] pair is recorded, and
  // window.ran stays undefined.
  page.run(shell::dispatch_script(GetParam().event, GetParam().payload));
  EXPECT_EQ(Json::parse(page.json("got")), Json::array({Json::array({GetParam().event, GetParam().payload})}));
  EXPECT_EQ(page.json("window.ran"), "undefined");
}

INSTANTIATE_TEST_SUITE_P(
    Events, DispatchScript,
    testing::Values(DispatchRow{"a path", "file-open", "/home/anna/Pictures/été 1.jpg"},
                    DispatchRow{"a flag", "window-fullscreen", true},
                    DispatchRow{"a name that closes the call", "\"); window.ran = true; (\"", nullptr},
                    DispatchRow{"a path that closes the call", "file-open", "/x/\"); window.ran = true; (\".jpg"},
                    DispatchRow{"markup and line separators", "file-open",
                                "</script><script>window.ran = true</script>\u2028\u2029\\'"},
                    DispatchRow{"an object", "updater-progress", Json{{"downloaded", 10}, {"total", nullptr}}}),
    PrintedName{});

TEST(DispatchScript, DoesNothingBeforeThePageDispatches) {
  ScriptContext page;
  page.run(shell::dispatch_script("file-open", "/a.jpg"));  // no __varloDispatch yet: nothing thrown
  // The dispatch script has to test for the dispatcher before calling it, and must not define one
  // itself.
  EXPECT_EQ(page.json("typeof window.__varloDispatch"), "\"undefined\"");
}

}  // namespace
