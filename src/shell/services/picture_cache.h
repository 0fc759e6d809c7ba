// The screen pictures made last, kept by the file they were made from and the box they fit, so
// that a picture shown again or made ahead of navigation is answered without a decode. Bounded by
// the bytes of the pictures: the least recently used go first, and one of more than a quarter of
// the bound is not kept. A picture asked for while another
// thread makes it is waited for, not made twice. Safe from any thread.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "files/shrink.h"

namespace shell {

// The file as it is now (a file changed in place or replaced is another key) and the box.
struct PictureKey {
  std::string path;
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modified_ns = 0;
  int width = 0, height = 0;

  auto operator<=>(const PictureKey&) const = default;
};

// The key of the file `path`, whose status is `file`, for a picture fitting `box`.
PictureKey picture_key(const std::string& path, const struct stat& file, app_lib::PictureSize box);

class PictureCache {
 public:
  using Picture = std::shared_ptr<const app_lib::ScreenPicture>;

  explicit PictureCache(size_t byte_limit);

  // The picture of `key`: the kept one, else the one another thread is making, else `make`'s,
  // which is kept. `kept` tells whether it came without a call of `make` here. A failure of
  // `make` (an exception) reaches the callers waiting for it, and nothing is kept; but when
  // `stopped` (its caller's stop) was set, the making was given up, not failed, and the first of
  // them makes it instead.
  Picture find_or_make(const PictureKey& key, const std::function<app_lib::ScreenPicture()>& make, bool* kept = nullptr,
                       const std::atomic<bool>* stopped = nullptr);

  // The bytes of the pictures kept.
  size_t bytes() const;
  bool holds(const PictureKey& key) const;

 private:
  struct Making;
  void keep(const PictureKey& key, Picture picture);  // under the lock

  const size_t byte_limit_;
  mutable std::mutex mutex_;
  std::list<std::pair<PictureKey, Picture>> recent_;  // the most recently used first
  std::map<PictureKey, decltype(recent_)::iterator> kept_;
  std::map<PictureKey, std::shared_ptr<Making>> making_;
  size_t bytes_ = 0;
};

}  // namespace shell
