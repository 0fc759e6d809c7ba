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

#include "test_names.h"
#include "time_scale.h"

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

// Holds the only worker of a pool while the jobs posted after it wait.
struct HeldWorker {
  std::promise<void> release, busy;
  std::shared_future<void> released = release.get_future().share();

  // The work of the job that holds the worker, until open().
  std::function<void()> hold() {
    return [this] {
      busy.set_value();
      released.wait();
    };
  }
  void wait_held() { busy.get_future().wait(); }
  void open() { release.set_value(); }
};

void run_main_loop_until(const std::function<bool()>& done) {
  const gint64 deadline = scaled_deadline(10);
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
}

// A pool of one worker held by a first job while the others are posted, then let go: the order the
// lanes are taken in, and what a newer stamp drops.
struct Queued {
  ImageLane lane;
  uint64_t stamp;
  const char* name;
};

struct OrderRow {
  const char* what;
  Queued first;                // holds the worker
  std::vector<Queued> posted;  // meanwhile, in order
  uint64_t ahead_run = 0;      // then drop_older(Ahead, this) when not 0
  std::vector<std::string> ran, answered;
};

class ImagePoolOrder : public testing::TestWithParam<OrderRow> {};

TEST_P(ImagePoolOrder, TakesTheLanesInOrderAndDropsWhatANewerStampMakesUseless) {
  const OrderRow& row = GetParam();
  Journal journal;
  HeldWorker held;
  {
    ImagePool pool(1);
    pool.post(journal.job(row.first.lane, row.first.stamp, row.first.name, held.hold()));
    held.wait_held();
    for (const Queued& each : row.posted) pool.post(journal.job(each.lane, each.stamp, each.name));
    if (row.ahead_run) pool.drop_older(ImageLane::Ahead, row.ahead_run);
    held.open();
    run_main_loop_until([&] { return journal.settled == int(row.posted.size()) + 1; });
  }
  EXPECT_EQ(journal.ran, row.ran);
  EXPECT_EQ(journal.answered, row.answered);
}

INSTANTIATE_TEST_SUITE_P(
    Lanes, ImagePoolOrder,
    testing::Values(
        // The newer load drops picture 7; the newer thumbnail run drops thumb 1b.
        OrderRow{"displayed picture first, newer stamps drop older waiting ones",
                 {ImageLane::Thumbnail, 1, "thumb 1a"},
                 {{ImageLane::Thumbnail, 1, "thumb 1b"},
                  {ImageLane::Display, 7, "picture 7"},
                  {ImageLane::Display, 8, "picture 8"},
                  {ImageLane::Thumbnail, 2, "thumb 2"}},
                 0,
                 {"thumb 1a", "picture 8", "thumb 2"},
                 {"picture 7 dropped", "thumb 1b dropped", "thumb 1a", "picture 8", "thumb 2"}},
        OrderRow{"work ahead after the displayed picture, before the thumbnails",
                 {ImageLane::Display, 1, "picture 1"},
                 {{ImageLane::Thumbnail, 1, "thumb"},
                  {ImageLane::Ahead, 1, "ahead 1a"},
                  {ImageLane::Ahead, 1, "ahead 1b"},
                  {ImageLane::Display, 2, "picture 2"}},
                 0,
                 {"picture 1", "picture 2", "ahead 1a", "ahead 1b", "thumb"},
                 {"picture 1", "picture 2", "ahead 1a", "ahead 1b", "thumb"}},
        // Run 4 drops run 3 and keeps its own; then another folder or box (run 5, nothing asked yet).
        OrderRow{"a newer run ahead drops the waiting work of the older ones",
                 {ImageLane::Display, 1, "picture"},
                 {{ImageLane::Ahead, 3, "ahead 3"},
                  {ImageLane::Ahead, 4, "ahead 4a"},
                  {ImageLane::Ahead, 4, "ahead 4b"},
                  {ImageLane::Thumbnail, 1, "thumb"}},
                 5,
                 {"picture", "thumb"},
                 {"ahead 3 dropped", "ahead 4a dropped", "ahead 4b dropped", "picture", "thumb"}}),
    [](const testing::TestParamInfo<OrderRow>& info) { return test_name(info.param.what, info.index); });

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
    ASSERT_EQ(shown.get_future().wait_for(std::chrono::duration<double>(5 * test_time_scale())),
              std::future_status::ready);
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
