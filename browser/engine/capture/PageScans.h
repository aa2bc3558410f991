#pragma once
// Worker threads that read the links of a run's pages (ReadPageLinks), so
// that the run's own thread goes on serving its connections meanwhile; the
// run files the links on its thread once a page's are ready.
//
// A page given to Start is read by the first worker free; `done` is then
// called on that worker. Take gives the links, reading the page on the
// caller's thread when no worker has begun it yet, else waiting for the one
// that has. Drop forgets a page: a worker that has not begun it leaves it.
// The destructor waits for the pages at hand.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <QThreadPool>

#include "PageLinks.h"

namespace qlon {

class TPageScan {
 public:
  TPageScan(std::string bytes, bool frameOption) : bytes_(std::move(bytes)), frameOption_(frameOption) {}

 private:
  friend class TPageScans;
  enum class TState { Waiting, Reading, Ready, Dropped };
  // Reads the page when nobody has begun it; false when somebody had.
  bool Read();

  std::mutex lock_;
  std::condition_variable ready_;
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

  std::shared_ptr<TPageScan> Start(std::string bytes, bool frameOption);
  TPageLinks Take(TPageScan& scan);
  void Drop(TPageScan& scan);

 private:
  std::function<void(const TPageScan*)> done_;
  QThreadPool workers_;
};

}  // namespace qlon
