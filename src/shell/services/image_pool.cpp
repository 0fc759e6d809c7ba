#include "shell/services/image_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <glib.h>

namespace shell {

namespace {

constexpr size_t kLanes = 2;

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
  bool stopping = false;
  std::vector<std::thread> threads;
  size_t thumbnail_limit = 1;  // thumbnails made at once: one worker stays free for the displayed picture
  size_t thumbnails_running = 0;

  std::deque<ImageJob>& display() { return lanes[size_t(ImageLane::Display)]; }
  std::deque<ImageJob>& thumbnails() { return lanes[size_t(ImageLane::Thumbnail)]; }
  bool has_work() { return !display().empty() || (!thumbnails().empty() && thumbnails_running < thumbnail_limit); }

  // The next job, the displayed picture's first; none once the pool stops.
  bool next(ImageJob& job) {
    std::unique_lock lock(mutex);
    wake.wait(lock, [&] { return stopping || has_work(); });
    if (stopping) return false;
    auto& lane = display().empty() ? thumbnails() : display();
    if (&lane == &thumbnails()) ++thumbnails_running;
    job = std::move(lane.front());
    lane.pop_front();
    return true;
  }

  void loop() {
    for (ImageJob job; next(job);) {
      job.work();  // the job catches its own failures: it answers them
      if (job.lane == ImageLane::Thumbnail) {
        std::lock_guard lock(mutex);
        --thumbnails_running;
      }
      wake.notify_one();
      on_main(std::move(job.finish));
    }
  }
};

ImagePool::ImagePool(unsigned threads) : impl_(std::make_shared<Impl>()) {
  threads = std::max(1u, threads);
  impl_->thumbnail_limit = std::max(1u, threads - 1);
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
    auto& lane = impl_->lanes[size_t(job.lane)];
    const uint64_t stamp = job.stamp;
    auto older =
        std::stable_partition(lane.begin(), lane.end(), [stamp](const ImageJob& j) { return j.stamp >= stamp; });
    std::move(older, lane.end(), std::back_inserter(dropped));
    lane.erase(older, lane.end());
    lane.push_back(std::move(job));
  }
  impl_->wake.notify_one();
  for (ImageJob& job : dropped) job.dropped();
}

}  // namespace shell
