/*
 * Runs posted jobs one at a time on a single named thread and hands each outcome back through the
 * GLib main loop. post appends under the mutex and wakes the thread; loop pops jobs in order,
 * turns any exception into a failed outcome, and queues a Delivery that owns the respond function.
 */
#include "shell/work_queue.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include <glib.h>

namespace shell {

namespace {
struct Job {
  std::function<Outcome()> work;
  Respond respond;
};

struct Delivery {
  Respond respond;
  Outcome outcome;
};

// Owns the Delivery that loop allocated and frees it after its one call; G_SOURCE_REMOVE keeps the
// idle source from running again.
gboolean deliver_on_main(gpointer data) {
  std::unique_ptr<Delivery> d(static_cast<Delivery*>(data));
  d->respond(std::move(d->outcome));
  return G_SOURCE_REMOVE;
}
}  // namespace

struct WorkQueue::Impl {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> jobs;
  bool stopping = false;
  std::thread thread;

  void loop() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return stopping || !jobs.empty(); });
        // Reached only when stopping is set and the queue is empty, so every job already posted
        // runs before the destructor's join returns.
        if (jobs.empty()) return;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      Outcome outcome = Outcome::fail("internal error");
      try {
        outcome = job.work();
      } catch (const std::exception& e) {
        outcome = Outcome::fail(e.what());
      } catch (...) {
        outcome = Outcome::fail("internal error");
      }
      // Idle sources of one priority run in the order they were added, so answers keep their order.
      g_idle_add_full(G_PRIORITY_DEFAULT, deliver_on_main, new Delivery{std::move(job.respond), std::move(outcome)},
                      nullptr);
    }
  }
};

WorkQueue::WorkQueue(const char* name) : impl_(std::make_unique<Impl>()) {
  impl_->thread = std::thread([this, n = std::string(name)] {
    // Linux caps thread names at 15 characters plus the terminator, and a longer name makes the
    // call fail.
    pthread_setname_np(pthread_self(), n.substr(0, 15).c_str());
    impl_->loop();
  });
}

WorkQueue::~WorkQueue() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void WorkQueue::post(std::function<Outcome()> work, Respond respond) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->jobs.push_back(Job{std::move(work), std::move(respond)});
  }
  impl_->wake.notify_one();
}

}  // namespace shell
