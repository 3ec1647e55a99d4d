// A piece of work run on a thread of its own beside the window, whose end is handed back to the
// window's thread: the window never waits for a check or an import. One job at a time; the
// destructor waits for a job still running (the owner stops it first).
#pragma once

#include <QObject>
#include <functional>
#include <thread>

namespace quorvane {

class BackgroundJob : public QObject {
  Q_OBJECT

 public:
  explicit BackgroundJob(QObject* parent = nullptr) : QObject(parent) {}
  ~BackgroundJob() override { Wait(); }

  // Runs work on its own thread, then finished on the thread of this object's event loop.
  // Requires: !Running().
  void Start(std::function<void()> work, std::function<void()> finished);
  bool Running() const { return running_; }
  // Waits for the thread of a job (its finished is then not called).
  void Wait();

 private:
  std::thread thread_;
  bool running_ = false;
};

}  // namespace quorvane
