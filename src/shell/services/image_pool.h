// The image workers: one thread per core making screen pictures and thumbnails, several at once.
// Jobs wait in two lanes, the displayed picture's before the thumbnails', and thumbnails never take
// the last free worker, so the displayed picture starts at once; in each lane a job stamped newer
// drops the waiting jobs stamped older (their answers are no longer wanted).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace shell {

enum class ImageLane { Display, Thumbnail };

struct ImageJob {
  ImageLane lane;
  uint64_t stamp;                 // the page's load ticket or thumbnail run
  std::function<void()> work;     // on a worker thread
  std::function<void()> finish;   // then on the GTK main thread
  std::function<void()> dropped;  // on the GTK main thread instead of both, when a newer job drops it
};

class ImagePool {
 public:
  explicit ImagePool(unsigned threads);
  ~ImagePool();
  ImagePool(const ImagePool&) = delete;
  ImagePool& operator=(const ImagePool&) = delete;

  // Main thread only.
  void post(ImageJob job);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace shell
