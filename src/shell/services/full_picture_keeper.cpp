#include "shell/services/full_picture_keeper.h"

#include <chrono>

namespace shell {

namespace {

// How often a tile waiting for the decode looks whether its picture is still the page's.
constexpr auto kSupersededLook = std::chrono::milliseconds(10);

}  // namespace

bool FullPictureKeeper::superseded(uint64_t ticket) {
  std::lock_guard lock(mutex_);
  return ticket < newest_;
}

app_lib::FullPictureHandle FullPictureKeeper::for_load(uint64_t ticket, const std::string& path, const Decode& decode) {
  std::shared_future<app_lib::FullPictureHandle> shared;
  std::promise<app_lib::FullPictureHandle> made;
  bool makes = false;
  {
    std::lock_guard lock(mutex_);
    if (ticket < newest_) return nullptr;
    newest_ = ticket;
    if (kept_ && kept_->ticket == ticket && kept_->path == path) {
      shared = kept_->decode;
    } else {
      shared = made.get_future().share();
      kept_ = Kept{ticket, path, shared};
      makes = true;
    }
  }
  if (makes) {
    try {
      made.set_value(decode());
    } catch (...) {
      made.set_exception(std::current_exception());
    }
  }
  // A worker waiting for another's decode leaves as soon as the page has moved on.
  while (shared.wait_for(kSupersededLook) != std::future_status::ready)
    if (superseded(ticket)) return nullptr;
  if (superseded(ticket)) return nullptr;
  return shared.get();
}

void FullPictureKeeper::load_begun(uint64_t ticket) {
  std::lock_guard lock(mutex_);
  newest_ = std::max(newest_, ticket);
  if (kept_ && kept_->ticket < newest_) kept_.reset();
}

bool FullPictureKeeper::keeps_one() {
  std::lock_guard lock(mutex_);
  return kept_.has_value();
}

}  // namespace shell
