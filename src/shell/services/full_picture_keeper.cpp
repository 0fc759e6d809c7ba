#include "shell/services/full_picture_keeper.h"

#include <chrono>
#include <exception>

namespace shell {

namespace {

// How often a tile waiting for the decode looks whether its picture is still the page's.
constexpr auto kSupersededLook = std::chrono::milliseconds(10);

}  // namespace

bool FullPictureKeeper::superseded(uint64_t ticket) {
  std::lock_guard lock(mutex_);
  return ticket < newest_;
}

app_lib::Result<app_lib::FullPictureHandle> FullPictureKeeper::for_load(uint64_t ticket, const std::string& path,
                                                                        const Decode& decode) {
  std::shared_future<app_lib::Result<app_lib::FullPictureHandle>> shared;
  std::promise<app_lib::Result<app_lib::FullPictureHandle>> made;
  bool makes = false;
  {
    std::lock_guard lock(mutex_);
    if (ticket < newest_) return app_lib::FullPictureHandle{};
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
    // Anything thrown (the picture library could not be loaded) is a failure too, so that those
    // waiting are never left waiting.
    try {
      made.set_value(decode());
    } catch (const std::exception& e) {
      made.set_value(app_lib::failure(e.what()));
    }
  }
  // A worker waiting for another's decode leaves as soon as the page has moved on.
  while (shared.wait_for(kSupersededLook) != std::future_status::ready)
    if (superseded(ticket)) return app_lib::FullPictureHandle{};
  if (superseded(ticket)) return app_lib::FullPictureHandle{};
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
