/*
 * Tests that shell::WorkQueue runs posted jobs and hands each outcome to its callback on the main
 * thread, in posting order, with thrown exceptions turned into error outcomes. wait_for pumps the
 * default GLib main context so queued answers can be delivered.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "outcome_text.h"
#include "shell/work_queue.h"
#include "time_scale.h"

namespace {

using shell::Outcome;

// Runs the default main context until `count` answers have arrived (or five seconds, scaled, have passed).
void wait_for(const std::vector<std::string>& answers, size_t count) {
  // Stopping at the deadline too means a lost answer fails the final comparison instead of hanging
  // the test.
  gint64 deadline = scaled_deadline(5);
  while (answers.size() < count && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
}

TEST(WorkQueue, AFailingJobAnswersAnErrorInItsTurnOnTheMainThread) {
  shell::WorkQueue queue("test-queue");
  std::vector<std::string> answers;
  std::thread::id main_thread = std::this_thread::get_id();
  auto record = [&](const Outcome& outcome) {
    EXPECT_EQ(std::this_thread::get_id(), main_thread);
    // A value such as ok(1) is recorded as its dump, "1".
    answers.push_back(failure_text(outcome) ? "error: " + *failure_text(outcome) : value_of(outcome)->dump());
  };
  queue.post([] { return Outcome::ok(1); }, record);
  queue.post([]() -> Outcome { throw std::runtime_error("disk gone"); }, record);
  // A thrown non-exception value is expected to come back as "internal error".
  queue.post([]() -> Outcome { throw 42; }, record);
  queue.post([] { return Outcome::ok(4); }, record);
  wait_for(answers, 4);
  EXPECT_EQ(answers, (std::vector<std::string>{"1", "error: disk gone", "error: internal error", "4"}));
}

}  // namespace
