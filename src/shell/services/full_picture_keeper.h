// The one full-size decode the program keeps: the displayed picture's, made when the page first
// asks for it (ahead of a zoom, or for a tile), shared by every tile cut from it, and let go as soon
// as a newer load of the page begins. Safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>

#include "files/shrink.h"

namespace shell {

class FullPictureKeeper {
 public:
  using Decode = std::function<app_lib::FullPictureHandle()>;

  // The decode of `path` for the page's load `ticket`: the kept one when it is that load's (waited
  // for while it is being made), else made now with `decode` and kept. Null when a newer load has
  // begun, before or meanwhile. A failed decode throws what `decode` threw, for every caller.
  app_lib::FullPictureHandle for_load(uint64_t ticket, const std::string& path, const Decode& decode);

  // The page's load `ticket` has begun: an older load's decode is let go.
  void load_begun(uint64_t ticket);

  // Whether a decode is kept (made or being made).
  bool keeps_one();

 private:
  struct Kept {
    uint64_t ticket;
    std::string path;
    std::shared_future<app_lib::FullPictureHandle> decode;
  };
  bool superseded(uint64_t ticket);

  std::mutex mutex_;
  uint64_t newest_ = 0;
  std::optional<Kept> kept_;
};

}  // namespace shell
