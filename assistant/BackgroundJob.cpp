/*
 * Runs the work on a std::thread and joins it on one of two paths, the call queued to this object
 * or Wait.
 */
#include "assistant/BackgroundJob.h"

#include <QMetaObject>
#include <QPointer>
#include <cassert>

namespace quorvane {

void BackgroundJob::Start(std::function<void()> work, std::function<void()> finished) {
  assert(!running_);
  running_ = true;
  thread_ = std::thread([this, work = std::move(work), finished = std::move(finished)] {
    work();
    QMetaObject::invokeMethod(
        this,
        [this, finished] {
          if (!running_) return;  // waited for already
          if (thread_.joinable()) thread_.join();
          // Joined and cleared before finished is called, so that finished may itself Start the
          // next job.
          running_ = false;
          finished();
        },
        Qt::QueuedConnection);
  });
}

void BackgroundJob::Wait() {
  if (thread_.joinable()) thread_.join();
  running_ = false;
}

}  // namespace quorvane
