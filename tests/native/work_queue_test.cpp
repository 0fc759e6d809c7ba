#include <gtest/gtest.h>

#include <glib.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "shell/work_queue.h"

namespace {

using shell::Outcome;

// Runs the default main context until `count` answers have arrived (or five seconds have passed).
void wait_for(const std::vector<std::string>& answers, size_t count) {
  gint64 deadline = g_get_monotonic_time() + gint64{5} * G_USEC_PER_SEC;
  while (answers.size() < count && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
}

TEST(WorkQueue, AFailingJobAnswersAnErrorInItsTurnOnTheMainThread) {
  shell::WorkQueue queue("test-queue");
  std::vector<std::string> answers;
  std::thread::id main_thread = std::this_thread::get_id();
  auto record = [&](Outcome outcome) {
    EXPECT_EQ(std::this_thread::get_id(), main_thread);
    answers.push_back(outcome.error ? "error: " + *outcome.error : outcome.value->dump());
  };
  queue.post([] { return Outcome::ok(1); }, record);
  queue.post([]() -> Outcome { throw std::runtime_error("disk gone"); }, record);
  queue.post([]() -> Outcome { throw 42; }, record);
  queue.post([] { return Outcome::ok(4); }, record);
  wait_for(answers, 4);
  EXPECT_EQ(answers, (std::vector<std::string>{"1", "error: disk gone", "error: internal error", "4"}));
}

}  // namespace
