// The image workers: the displayed picture's lane before the thumbnails', and waiting jobs dropped
// by a newer stamp in their lane, answered on the main thread.
#include "shell/services/image_pool.h"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

namespace {

using shell::ImageJob;
using shell::ImageLane;
using shell::ImagePool;

struct Journal {
  std::mutex mutex;
  std::vector<std::string> ran;       // on a worker, in order
  std::vector<std::string> answered;  // on the main thread, in order
  int settled = 0;

  ImageJob job(ImageLane lane, uint64_t stamp, const std::string& name, const std::function<void()>& before = {}) {
    return ImageJob{lane, stamp,
                    [this, name, before] {
                      if (before) before();
                      std::lock_guard lock(mutex);
                      ran.push_back(name);
                    },
                    [this, name] {
                      answered.push_back(name);
                      ++settled;
                    },
                    [this, name] {
                      answered.push_back(name + " dropped");
                      ++settled;
                    }};
  }
};

void run_main_loop_until(const std::function<bool()>& done) {
  const gint64 deadline = g_get_monotonic_time() + gint64{10} * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
}

TEST(ImagePool, DisplayedPictureGoesFirstAndANewerStampDropsTheWaitingOlderOnes) {
  Journal journal;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> busy;
  {
    ImagePool pool(1);
    // Holds the only worker while the others wait.
    pool.post(journal.job(ImageLane::Thumbnail, 1, "thumb 1a", [&] {
      busy.set_value();
      released.wait();
    }));
    busy.get_future().wait();
    pool.post(journal.job(ImageLane::Thumbnail, 1, "thumb 1b"));
    pool.post(journal.job(ImageLane::Display, 7, "picture 7"));
    pool.post(journal.job(ImageLane::Display, 8, "picture 8"));  // the newer load: 7 is no longer wanted
    pool.post(journal.job(ImageLane::Thumbnail, 2, "thumb 2"));  // a newer run: 1b is no longer wanted
    release.set_value();
    run_main_loop_until([&] { return journal.settled == 5; });
  }
  EXPECT_EQ(journal.ran, (std::vector<std::string>{"thumb 1a", "picture 8", "thumb 2"}));
  EXPECT_EQ(journal.answered,
            (std::vector<std::string>{"picture 7 dropped", "thumb 1b dropped", "thumb 1a", "picture 8", "thumb 2"}));
}

TEST(ImagePool, ThumbnailsLeaveOneWorkerFreeForTheDisplayedPicture) {
  Journal journal;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> holding{0};
  {
    ImagePool pool(2);
    for (const char* name : {"thumb a", "thumb b"}) {
      pool.post(journal.job(ImageLane::Thumbnail, 1, name, [&] {
        ++holding;
        released.wait();
      }));
    }
    while (holding.load() == 0) g_usleep(1000);
    std::promise<void> shown;
    pool.post(journal.job(ImageLane::Display, 1, "picture", [&] { shown.set_value(); }));
    // The picture is made while the first thumbnail holds its worker and the second one waits.
    ASSERT_EQ(shown.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // Its answer comes once its worker is done, so the journal has it before the thumbnails go on.
    run_main_loop_until([&] { return journal.settled == 1; });
    EXPECT_EQ(holding.load(), 1);
    release.set_value();
    run_main_loop_until([&] { return journal.settled == 3; });
  }
  EXPECT_EQ(journal.ran, (std::vector<std::string>{"picture", "thumb a", "thumb b"}));
}

TEST(ImagePool, RunsSeveralJobsAtOnce) {
  Journal journal;
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  {
    ImagePool pool(4);
    for (int i = 0; i < 8; ++i) {
      pool.post(journal.job(ImageLane::Thumbnail, 1, std::to_string(i), [&] {
        const int now = ++running;
        for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        g_usleep(20000);
        --running;
      }));
    }
    run_main_loop_until([&] { return journal.settled == 8; });
  }
  EXPECT_EQ(journal.settled, 8);
  EXPECT_GT(most.load(), 1);
}

}  // namespace
