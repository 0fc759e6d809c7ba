// The image workers: the displayed picture's lane before the work ahead's, before the thumbnails',
// and waiting jobs dropped by a newer stamp in their lane, answered on the main thread.
#include "shell/services/image_pool.h"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <tuple>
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

  ImageJob job(ImageLane lane, uint64_t stamp, std::string name, std::function<void()> before = {}) {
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
  const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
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

TEST(ImagePool, WorkAheadGoesAfterTheDisplayedPictureAndBeforeTheThumbnails) {
  Journal journal;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> busy;
  {
    ImagePool pool(1);
    pool.post(journal.job(ImageLane::Display, 1, "picture 1", [&] {
      busy.set_value();
      released.wait();
    }));
    busy.get_future().wait();
    pool.post(journal.job(ImageLane::Thumbnail, 1, "thumb"));
    pool.post(journal.job(ImageLane::Ahead, 1, "ahead 1a"));
    pool.post(journal.job(ImageLane::Ahead, 1, "ahead 1b"));
    pool.post(journal.job(ImageLane::Display, 2, "picture 2"));
    release.set_value();
    run_main_loop_until([&] { return journal.settled == 5; });
  }
  EXPECT_EQ(journal.ran, (std::vector<std::string>{"picture 1", "picture 2", "ahead 1a", "ahead 1b", "thumb"}));
}

TEST(ImagePool, ANewerRunAheadDropsTheWaitingWorkOfTheOlderOnes) {
  Journal journal;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> busy;
  {
    ImagePool pool(1);
    pool.post(journal.job(ImageLane::Display, 1, "picture", [&] {
      busy.set_value();
      released.wait();
    }));
    busy.get_future().wait();
    pool.post(journal.job(ImageLane::Ahead, 3, "ahead 3"));
    pool.post(journal.job(ImageLane::Ahead, 4, "ahead 4a"));  // a newer run: 3 is no longer wanted
    pool.post(journal.job(ImageLane::Ahead, 4, "ahead 4b"));  // the same run keeps its own
    pool.post(journal.job(ImageLane::Thumbnail, 1, "thumb"));
    // Another folder or another box: the page's run ahead is 5 now, with nothing asked yet.
    pool.drop_older(ImageLane::Ahead, 5);
    release.set_value();
    run_main_loop_until([&] { return journal.settled == 5; });
  }
  EXPECT_EQ(journal.ran, (std::vector<std::string>{"picture", "thumb"}));
  EXPECT_EQ(journal.answered,
            (std::vector<std::string>{"ahead 3 dropped", "ahead 4a dropped", "ahead 4b dropped", "picture", "thumb"}));
}

TEST(ImagePool, WorkAheadAndThumbnailsTogetherLeaveOneWorkerFree) {
  Journal journal;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> holding{0};
  {
    ImagePool pool(3);
    const auto hold = [&] {
      ++holding;
      released.wait();
    };
    pool.post(journal.job(ImageLane::Ahead, 1, "ahead", hold));
    pool.post(journal.job(ImageLane::Thumbnail, 1, "thumb a", hold));
    pool.post(journal.job(ImageLane::Thumbnail, 1, "thumb b", hold));
    while (holding.load() < 2) g_usleep(1000);
    std::promise<void> shown;
    pool.post(journal.job(ImageLane::Display, 1, "picture", [&] { shown.set_value(); }));
    ASSERT_EQ(shown.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    run_main_loop_until([&] { return journal.settled == 1; });
    EXPECT_EQ(holding.load(), 2);  // the second thumbnail waited: two of three workers at most
    release.set_value();
    run_main_loop_until([&] { return journal.settled == 4; });
  }
  EXPECT_EQ(journal.ran.front(), "picture");
  EXPECT_EQ(journal.ran.size(), 4u);
}

TEST(ImagePool, ANewerDisplayedPictureStopsTheOlderOnesUnderWay) {
  Journal journal;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> holding{0};
  std::vector<std::shared_ptr<std::atomic<bool>>> stops;
  {
    ImagePool pool(4);
    const auto hold = [&] {
      ++holding;
      released.wait();
    };
    for (auto [lane, stamp, name] :
         {std::tuple{ImageLane::Display, 1, "picture 1"}, std::tuple{ImageLane::Ahead, 1, "ahead 1"}}) {
      ImageJob job = journal.job(lane, stamp, name, hold);
      stops.push_back(job.stop);
      pool.post(std::move(job));
    }
    while (holding.load() < 2) g_usleep(1000);
    pool.post(journal.job(ImageLane::Display, 2, "picture 2"));
    pool.post(journal.job(ImageLane::Ahead, 2, "ahead 2"));
    EXPECT_TRUE(stops[0]->load());         // the older picture: no one will see it
    EXPECT_FALSE(stops[1]->load());        // work ahead goes on: the newer run asks again for what it still wants
    pool.drop_older(ImageLane::Ahead, 3);  // another folder
    EXPECT_TRUE(stops[1]->load());
    release.set_value();
    run_main_loop_until([&] { return journal.settled == 4; });
  }
  EXPECT_EQ(journal.settled, 4);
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
