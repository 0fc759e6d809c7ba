// A serial worker thread for work that must stay off the GTK main thread (disk, decoding).
#pragma once

#include <functional>
#include <memory>

#include "shell/outcome.h"

namespace shell {

// Work runs off the main thread one item at a time, in the order posted, and each outcome is handed
// to its respond function on the main thread in that same order. A job that throws answers an error.
class WorkQueue {
 public:
  explicit WorkQueue(const char* name);
  ~WorkQueue();
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  void post(std::function<Outcome()> work, Respond respond);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace shell
