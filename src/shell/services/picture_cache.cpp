/*
 * Implements the bounded picture cache. find_or_make first looks in kept_, then waits on a Making
 * that another thread registered for the same key, and otherwise registers its own Making, runs
 * the maker outside the lock and publishes the result. keep adds each picture to the front of
 * recent_ and evicts from the back until the byte total fits. mutex_ guards the maps, the list and
 * the total.
 */
#include "shell/services/picture_cache.h"

#include <condition_variable>
#include <exception>

namespace shell {

// A picture under way on one thread, which others wait for.
struct PictureCache::Making {
  std::condition_variable done;
  bool finished = false;
  bool given_up = false;  // its maker's work was stopped: the picture is still to be made
  Picture picture;
  std::exception_ptr failure;
};

// Equal keys need the same path, device, inode, size, nanosecond mtime and box. For example, an
// mtime of 5 s and 20 ns gives 5000000020.
PictureKey picture_key(const std::string& path, const struct stat& file, app_lib::PictureSize box) {
  return PictureKey{path,
                    uint64_t(file.st_dev),
                    uint64_t(file.st_ino),
                    uint64_t(file.st_size),
                    int64_t(file.st_mtim.tv_sec) * 1000000000 + file.st_mtim.tv_nsec,
                    box.width,
                    box.height};
}

PictureCache::PictureCache(size_t byte_limit) : byte_limit_(byte_limit) {}

PictureCache::Picture PictureCache::find_or_make(const PictureKey& key,
                                                 const std::function<app_lib::ScreenPicture()>& make, bool* kept,
                                                 const std::atomic<bool>* stopped) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (auto found = kept_.find(key); found != kept_.end()) {
      // Splicing moves the hit to the front without invalidating the iterators in kept_, which
      // marks it as most recently used.
      recent_.splice(recent_.begin(), recent_, found->second);
      if (kept) *kept = true;
      return found->second->second;
    }
    auto under_way = making_.find(key);
    if (under_way == making_.end()) break;
    std::shared_ptr<Making> making = under_way->second;
    // The wait releases the lock while it blocks. The shared_ptr keeps the Making alive after its
    // maker erases it from making_.
    making->done.wait(lock, [&] { return making->finished; });
    // A given-up making produced nothing, so the loop looks again. The first waiter to find no
    // entry then becomes the maker.
    if (making->given_up) continue;
    if (making->failure) std::rethrow_exception(making->failure);
    if (kept) *kept = true;
    return making->picture;
  }
  auto making = std::make_shared<Making>();
  making_.emplace(key, making);
  // make runs unlocked so that work on other keys goes on, while waiters for this key block on
  // done.
  lock.unlock();
  try {
    making->picture = std::make_shared<const app_lib::ScreenPicture>(make());
  } catch (...) {
    making->failure = std::current_exception();
    making->given_up = stopped && stopped->load();
  }
  lock.lock();
  // Back under the lock, the entry leaves making_ before any waiter wakes, so a retry after a
  // give-up registers a fresh making.
  making_.erase(key);
  making->finished = true;
  // Only a picture that was made is kept; a failure is never cached.
  if (making->picture) keep(key, making->picture);
  making->done.notify_all();
  if (making->failure) std::rethrow_exception(making->failure);
  if (kept) *kept = false;
  return making->picture;
}

void PictureCache::keep(const PictureKey& key, Picture picture) {
  // For example, with a limit of 100 MB, a picture over 25 MB is returned but not kept.
  const size_t size = picture->bytes.size();
  // A picture of the whole file (a zoom beyond the screen picture) would push out those around it.
  if (size > byte_limit_ / 4) return;
  recent_.emplace_front(key, std::move(picture));
  kept_[key] = recent_.begin();
  bytes_ += size;
  // The newest picture stays at the front, and since it is at most a quarter of the limit,
  // eviction stops before it.
  while (bytes_ > byte_limit_) {
    auto& [oldest_key, oldest] = recent_.back();
    bytes_ -= oldest->bytes.size();
    kept_.erase(oldest_key);
    recent_.pop_back();
  }
}

size_t PictureCache::bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

bool PictureCache::holds(const PictureKey& key) const {
  std::lock_guard lock(mutex_);
  return kept_.count(key) != 0;
}

}  // namespace shell
