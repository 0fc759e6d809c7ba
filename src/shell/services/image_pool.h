// The image workers: one thread per core making screen pictures and thumbnails, several at once.
// Jobs wait in three lanes, taken in this order: the displayed picture's, the pictures made ahead
// of navigation, the thumbnails. Work ahead and thumbnails never take the last free worker, so the
// displayed picture starts at once. In each lane a job stamped newer drops the waiting jobs
// stamped older (their answers are no longer wanted); a displayed picture stamped newer also stops
// those of older stamps that are under way, which a held key would otherwise pile up.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace shell {

enum class ImageLane { Display, Ahead, Thumbnail };

struct ImageJob {
  ImageLane lane;
  uint64_t stamp;                 // the page's load ticket, run ahead or thumbnail run
  std::function<void()> work;     // on a worker thread
  std::function<void()> finish;   // then on the GTK main thread
  std::function<void()> dropped;  // on the GTK main thread instead of both, when a newer job drops it
  // Set while the work runs when a newer job makes it useless; the work may end early then.
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
};

class ImagePool {
 public:
  explicit ImagePool(unsigned threads);
  ~ImagePool();
  ImagePool(const ImagePool&) = delete;
  ImagePool& operator=(const ImagePool&) = delete;

  // Main thread only.
  void post(ImageJob job);
  // Drops the jobs of `lane` stamped older than `stamp` that wait, and stops those under way.
  // Main thread only.
  void drop_older(ImageLane lane, uint64_t stamp);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace shell
