#include "PageScans.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cstdint>

namespace qlon {

bool TPageScan::Read() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (state_ != TState::Waiting) return false;
    state_ = TState::Begun;
  }
  // The links go to the run's thread with the page, under the pool's lock.
  links_ = ReadPageLinks(bytes_, frameOption_);
  std::string().swap(bytes_);
  return true;
}

TPageScans::TPageScans(int threads, std::function<void(const TPageScan*)> done)
    : threads_(std::size_t(std::max(threads, 1))), done_(std::move(done)) {
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(wake_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Deliver(); });
}

TPageScans::~TPageScans() {
  {
    std::lock_guard guard(lock_);
    stop_ = true;
  }
  work_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  notifier_.reset();
  if (wake_ >= 0) close(wake_);
}

std::shared_ptr<TPageScan> TPageScans::Start(std::string bytes, bool frameOption) {
  auto scan = std::make_shared<TPageScan>(std::move(bytes), frameOption);
  {
    std::lock_guard guard(lock_);
    queue_.push_back(scan);
    if (idle_ == 0 && workers_.size() < threads_) workers_.emplace_back([this] { Work(); });
  }
  work_.notify_one();
  return scan;
}

void TPageScans::Work() {
  std::unique_lock guard(lock_);
  for (;;) {
    ++idle_;
    work_.wait(guard, [&] { return stop_ || !queue_.empty(); });
    --idle_;
    if (stop_) return;
    std::shared_ptr<TPageScan> scan = std::move(queue_.front());
    queue_.pop_front();
    guard.unlock();
    const bool read = scan->Read();
    guard.lock();
    if (!read) continue;
    read_.push_back(std::move(scan));
    // Pages read before it and not delivered yet have woken the pool's
    // thread already: Deliver takes them all, and this one with them.
    if (read_.size() > 1) continue;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wake_, &one, sizeof one);  // a full counter is awake already
  }
}

void TPageScans::Deliver() {
  // The counter is cleared before the pages are taken: a page a worker
  // adds after that wakes this thread again.
  uint64_t count;
  [[maybe_unused]] const ssize_t n = read(wake_, &count, sizeof count);
  std::deque<std::shared_ptr<TPageScan>> read;
  {
    std::lock_guard guard(lock_);
    read.swap(read_);
  }
  for (const auto& scan : read)
    if (done_) done_(scan.get());
}

TPageLinks TPageScans::Take(TPageScan& scan) { return std::move(scan.links_); }

void TPageScans::Drop(TPageScan& scan) {
  std::lock_guard<std::mutex> guard(scan.lock_);
  if (scan.state_ == TPageScan::TState::Waiting) scan.state_ = TPageScan::TState::Dropped;
}

}  // namespace qlon
