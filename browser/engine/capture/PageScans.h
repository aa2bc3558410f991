#pragma once
// Worker threads that read the links of a run's pages (ReadPageLinks), so
// that the run's own thread goes on serving its connections meanwhile.
//
// A page given to Start is read by the first worker free; `done` is then
// called for it on the thread that made the pool, from its event loop, and
// Take gives its links. Drop forgets a page: a worker that has not begun it
// leaves it (`done` may still come for a page dropped while it was read).
// The destructor waits for the pages being read and leaves those not
// begun; the workers start as pages come, up to the number given.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PageLinks.h"

class QSocketNotifier;

namespace qlon {

class TPageScan {
 public:
  TPageScan(std::string bytes, bool frameOption) : bytes_(std::move(bytes)), frameOption_(frameOption) {}

 private:
  friend class TPageScans;
  enum class TState { Waiting, Begun, Dropped };
  // Reads the page unless it was dropped first; false then.
  bool Read();

  std::mutex lock_;  // for the state, between a worker and Drop
  TState state_ = TState::Waiting;
  std::string bytes_;
  bool frameOption_;
  TPageLinks links_;
};

class TPageScans {
 public:
  TPageScans(int threads, std::function<void(const TPageScan*)> done);
  ~TPageScans();
  TPageScans(const TPageScans&) = delete;
  TPageScans& operator=(const TPageScans&) = delete;

  // False when the pool could not be woken: it must not be used.
  bool Working() const { return wake_ >= 0; }
  std::shared_ptr<TPageScan> Start(std::string bytes, bool frameOption);
  // The links of a page `done` was called for.
  TPageLinks Take(TPageScan& scan);
  void Drop(TPageScan& scan);

 private:
  void Work();
  // The pages read since the last call, on the pool's thread.
  void Deliver();

  const std::size_t threads_;
  std::function<void(const TPageScan*)> done_;
  // Wakes the pool's thread: a worker counts its pages read on it.
  int wake_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::mutex lock_;
  std::condition_variable work_;
  std::deque<std::shared_ptr<TPageScan>> queue_, read_;
  std::size_t idle_ = 0;  // workers waiting for a page
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace qlon
