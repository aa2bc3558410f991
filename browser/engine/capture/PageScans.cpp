#include "PageScans.h"

#include <algorithm>

namespace qlon {

bool TPageScan::Read() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (state_ != TState::Waiting) return false;
    state_ = TState::Reading;
  }
  TPageLinks links = ReadPageLinks(bytes_, frameOption_);
  std::string().swap(bytes_);
  std::lock_guard<std::mutex> guard(lock_);
  links_ = std::move(links);
  state_ = TState::Ready;
  ready_.notify_all();
  return true;
}

TPageScans::TPageScans(int threads, std::function<void(const TPageScan*)> done) : done_(std::move(done)) {
  workers_.setMaxThreadCount(std::max(threads, 1));
}

TPageScans::~TPageScans() { workers_.waitForDone(); }

std::shared_ptr<TPageScan> TPageScans::Start(std::string bytes, bool frameOption) {
  auto scan = std::make_shared<TPageScan>(std::move(bytes), frameOption);
  workers_.start([this, scan] {
    if (scan->Read() && done_) done_(scan.get());
  });
  return scan;
}

TPageLinks TPageScans::Take(TPageScan& scan) {
  scan.Read();
  std::unique_lock<std::mutex> guard(scan.lock_);
  scan.ready_.wait(guard, [&] { return scan.state_ == TPageScan::TState::Ready; });
  scan.state_ = TPageScan::TState::Dropped;
  return std::move(scan.links_);
}

void TPageScans::Drop(TPageScan& scan) {
  std::lock_guard<std::mutex> guard(scan.lock_);
  if (scan.state_ == TPageScan::TState::Waiting) scan.state_ = TPageScan::TState::Dropped;
}

}  // namespace qlon
