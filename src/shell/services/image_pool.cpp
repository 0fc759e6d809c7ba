#include "shell/services/image_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <glib.h>
#include <malloc.h>

namespace shell {

namespace {

constexpr size_t kLanes = 3;

// Runs `callback` on the GTK main thread.
void on_main(std::function<void()> callback) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(data));
        (*run)();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(callback)), nullptr);
}

}  // namespace

struct ImagePool::Impl {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<ImageJob> lanes[kLanes];
  struct Running {
    ImageLane lane;
    uint64_t stamp;
    std::shared_ptr<std::atomic<bool>> stop;
  };
  std::vector<Running> running;
  bool stopping = false;
  std::vector<std::thread> threads;
  // Jobs ahead and thumbnails made at once: one worker stays free for the displayed picture.
  size_t background_limit = 1;
  size_t background_running = 0;

  std::deque<ImageJob>& lane(ImageLane which) { return lanes[size_t(which)]; }

  // The lane whose first job runs next, the displayed picture's first; null when none may start.
  std::deque<ImageJob>* next_lane() {
    if (!lane(ImageLane::Display).empty()) return &lane(ImageLane::Display);
    if (background_running >= background_limit) return nullptr;
    for (ImageLane background : {ImageLane::Ahead, ImageLane::Thumbnail})
      if (!lane(background).empty()) return &lane(background);
    return nullptr;
  }

  // The next job; none once the pool stops.
  bool next(ImageJob& job) {
    std::unique_lock lock(mutex);
    std::deque<ImageJob>* from = nullptr;
    wake.wait(lock, [&] { return stopping || (from = next_lane()) != nullptr; });
    if (stopping) return false;
    job = std::move(from->front());
    from->pop_front();
    if (job.lane != ImageLane::Display) ++background_running;
    running.push_back({job.lane, job.stamp, job.stop});
    return true;
  }

  bool idle() const {
    return running.empty() && std::all_of(std::begin(lanes), std::end(lanes), [](const auto& l) { return l.empty(); });
  }

  void loop() {
    for (ImageJob job; next(job);) {
      job.work();  // the job catches its own failures: it answers them
      bool last = false;
      {
        std::lock_guard lock(mutex);
        if (job.lane != ImageLane::Display) --background_running;
        std::erase_if(running, [&](const Running& r) { return r.stop == job.stop; });
        last = idle();
      }
      wake.notify_one();
      on_main(std::move(job.finish));
      // A picture's decode frees tens of megabytes, which glibc would keep for the next one: given
      // back once the pool has nothing more to do.
      if (last) malloc_trim(0);
    }
  }

  // Stops the jobs of `which` under way that are stamped older than `stamp`. Under the lock.
  void stop_older(ImageLane which, uint64_t stamp) {
    for (const Running& r : running)
      if (r.lane == which && r.stamp < stamp) r.stop->store(true);
  }

  // Takes the jobs of `which` stamped older than `stamp` out of their lane. Under the lock.
  std::vector<ImageJob> take_older(ImageLane which, uint64_t stamp) {
    auto& jobs = lane(which);
    auto older =
        std::stable_partition(jobs.begin(), jobs.end(), [stamp](const ImageJob& j) { return j.stamp >= stamp; });
    std::vector<ImageJob> taken(std::make_move_iterator(older), std::make_move_iterator(jobs.end()));
    jobs.erase(older, jobs.end());
    return taken;
  }
};

ImagePool::ImagePool(unsigned threads) : impl_(std::make_shared<Impl>()) {
  threads = std::max(1u, threads);
  impl_->background_limit = std::max(1u, threads - 1);
  for (unsigned i = 0; i < threads; ++i) {
    impl_->threads.emplace_back([impl = impl_] {
      pthread_setname_np(pthread_self(), "varlo-image");
      impl->loop();
    });
  }
}

ImagePool::~ImagePool() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  for (std::thread& thread : impl_->threads) thread.join();
}

void ImagePool::post(ImageJob job) {
  std::vector<ImageJob> dropped;
  {
    std::lock_guard lock(impl_->mutex);
    dropped = impl_->take_older(job.lane, job.stamp);
    // Work ahead of older runs goes on: the newer run asks again for what it still wants.
    if (job.lane == ImageLane::Display) impl_->stop_older(job.lane, job.stamp);
    impl_->lane(job.lane).push_back(std::move(job));
  }
  impl_->wake.notify_one();
  for (ImageJob& each : dropped) each.dropped();
}

void ImagePool::drop_older(ImageLane lane, uint64_t stamp) {
  std::vector<ImageJob> dropped;
  {
    std::lock_guard lock(impl_->mutex);
    dropped = impl_->take_older(lane, stamp);
    impl_->stop_older(lane, stamp);
  }
  for (ImageJob& each : dropped) each.dropped();
}

}  // namespace shell
