#include "RewritePool.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>

#include "LinkSpans.h"
#include "LinkTargets.h"
#include "SpanFile.h"
#include "Urlutil.h"
#include "Web.h"

namespace qlon {

namespace {

void RemoveStaged(const TRewritePool::TOutcome& outcome) {
  std::error_code ec;
  if (!outcome.Staged.Staged.empty()) std::filesystem::remove(outcome.Staged.Staged, ec);
}

}  // namespace

TRewritePool::TRewritePool(TWeb& web, TLinkTargets& targets, TReplaceBatch& batch, const TRewriteOptions& options,
                           int threads)
    : web_(web), targets_(targets), batch_(batch), options_(options), hosts_(TakeHostAliasSnapshot()) {
  // The lock makes sure a wait that has just found no question still hears of it.
  targets_.OnAsked = [this] {
    { std::lock_guard guard(lock_); }
    ready_.notify_all();
  };
  for (int i = 0; i < std::max(threads, 1); ++i) workers_.emplace_back([this, i] { Work(i + 1); });
}

TRewritePool::~TRewritePool() {
  Drop();
  {
    std::unique_lock guard(lock_);
    ready_.wait(guard, [&] { return tasks_.empty() && tasking_ == 0; });
    stop_ = true;
  }
  work_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  targets_.OnAsked = {};
}

void TRewritePool::WaitServing(std::unique_lock<std::mutex>& guard, const std::function<bool()>& done,
                               const std::function<void()>* idle) {
  while (!done()) {
    if (targets_.Asked()) {
      guard.unlock();
      targets_.Serve();
      guard.lock();
      continue;
    }
    const auto woken = [&] { return done() || targets_.Asked(); };
    if (!idle) {
      ready_.wait(guard, woken);
    } else if (!ready_.wait_for(guard, std::chrono::milliseconds(20), woken) && *idle) {
      guard.unlock();
      (*idle)();
      guard.lock();
    }
  }
}

void TRewritePool::Post(std::function<void(int lane)> task) {
  {
    std::lock_guard guard(lock_);
    tasks_.push_back(std::move(task));
  }
  work_.notify_one();
}

void TRewritePool::Remove(std::vector<std::filesystem::path> files) {
  // A few at a time, so that a page added meanwhile waits little: freeing
  // a file's blocks may wait for the disk (a discard, milliseconds).
  for (size_t at = 0; at < files.size(); at += 4) {
    std::vector<std::filesystem::path> part(files.begin() + std::ptrdiff_t(at),
                                            files.begin() + std::ptrdiff_t(std::min(at + 4, files.size())));
    Post([part = std::move(part)](int) {
      for (const auto& file : part) ::unlink(file.c_str());
    });
  }
}

// What the tasks of one ForEach share. Tasks that start once it is done
// (the workers were busy) find it closed, and do nothing.
struct TRewritePool::TForEach {
  std::size_t Count = 0;
  std::function<void(std::size_t)> Body;
  std::atomic<std::size_t> Next = 0;
  int Active = 0;       // tasks at work, under the pool's lock
  bool Closed = false;  // under the pool's lock
  void Work() {
    for (std::size_t i; (i = Next++) < Count;) Body(i);
  }
};

std::shared_ptr<TRewritePool::TForEach> TRewritePool::StartForEach(std::size_t count,
                                                                   std::function<void(std::size_t)> body) {
  auto run = std::make_shared<TForEach>();
  run->Count = count;
  run->Body = std::move(body);
  {
    std::lock_guard guard(lock_);
    // Ahead of the removals waiting: a caller waits for these.
    for (std::size_t i = 0; i < std::min(workers_.size(), count); ++i)
      tasks_.push_front([this, run](int) {
        {
          std::lock_guard guard(lock_);
          if (run->Closed) return;
          ++run->Active;
        }
        run->Work();
        std::lock_guard guard(lock_);
        --run->Active;
      });
  }
  work_.notify_all();
  return run;
}

void TRewritePool::FinishForEach(const std::shared_ptr<TForEach>& run, const std::function<void()>& idle) {
  // This thread takes what is left, then waits for the tasks at work.
  run->Work();
  std::unique_lock guard(lock_);
  run->Closed = true;
  WaitServing(guard, [&] { return run->Active == 0; }, &idle);
}

void TRewritePool::ForEach(std::size_t count, const std::function<void(std::size_t)>& body,
                           const std::function<void()>& idle) {
  if (count == 0) return;
  FinishForEach(StartForEach(count, [&body](std::size_t i) { body(i); }), idle);
}

void TRewritePool::CloseForEach(const std::shared_ptr<TForEach>& run) {
  std::unique_lock guard(lock_);
  run->Closed = true;
  WaitServing(guard, [&] { return run->Active == 0; });
}

TRewritePool::TGathering::~TGathering() {
  if (Run) Pool.CloseForEach(Run);
}

std::unique_ptr<TRewritePool::TGathering> TRewritePool::StartGather(std::vector<TJob> pages) {
  auto gathering = std::make_unique<TGathering>(*this);
  gathering->Pages = std::move(pages);
  gathering->Gathered.resize(gathering->Pages.size());
  TGathering* g = gathering.get();
  gathering->Run =
      StartForEach(g->Pages.size(), [this, g](std::size_t i) { g->Gathered[i] = GatherPage(g->Pages[i]); });
  return gathering;
}

std::vector<TRewritePool::TGathered> TRewritePool::FinishGather(std::unique_ptr<TGathering> gathering,
                                                                const std::function<void()>& idle) {
  FinishForEach(gathering->Run, idle);
  gathering->Run.reset();
  return std::move(gathering->Gathered);
}

TRewritePool::TGathered TRewritePool::GatherPage(const TJob& page) const {
  TGathered gathered;
  TLinkSpans spans;
  // The spans the run kept, when the page has the size it had then (its
  // bytes are matched against them once they are read again).
  if (std::optional<std::string> kept = web_.Spans().Find(page.Url);
      kept && DecodeLinkSpans(*kept, spans) && spans.Size == page.Size) {
    gathered.Spans = std::move(*kept);
    gathered.Kept = true;
  } else {
    std::string bytes;
    if (!ReadPageSpans(page.Path, bytes, spans)) return gathered;
    gathered.Spans = EncodeLinkSpans(spans);
  }
  // Resolved as the rewrite resolves them; the rewrite tells the capture's
  // thread the numeric hosts it meets.
  THostAddressRecorder hosts(hosts_);
  TWebFile file(&web_);
  file.FullUrl = page.Url;
  file.SetLocalName(page.LocalName);
  gathered.Targets = RewriteTargets(web_, file, page.Path, spans, &gathered.Resolved);
  // A part holds what its pages resolved until they are written: no more
  // than half their bytes. A page denser in links than that resolves them
  // as it is written.
  if (gathered.Resolved.size() > page.Size / 2) std::string().swap(gathered.Resolved);
  gathered.Addresses = hosts.Take();
  return gathered;
}

std::size_t TRewritePool::Add(TJob job) {
  std::vector<TJob> one;
  one.push_back(std::move(job));
  return Add(std::move(one));
}

std::size_t TRewritePool::Add(std::vector<TJob> jobs) {
  std::size_t first;
  {
    std::lock_guard guard(lock_);
    first = next_;
    for (TJob& job : jobs) queue_.emplace_back(next_++, std::move(job));
  }
  if (jobs.size() == 1)
    work_.notify_one();
  else
    work_.notify_all();
  return first;
}

TRewritePool::TOutcome TRewritePool::Take(std::size_t job, const std::function<void()>& idle) {
  std::unique_lock guard(lock_);
  WaitServing(guard, [&] { return done_.count(job) != 0; }, &idle);
  const auto it = done_.find(job);
  TOutcome outcome = std::move(it->second);
  done_.erase(it);
  const bool ready = PageReady();
  heldBytes_ -= std::min(heldBytes_, outcome.Held);
  if (!ready && PageReady()) work_.notify_all();  // room ahead again
  return outcome;
}

void TRewritePool::Drop() {
  std::unordered_map<std::size_t, TOutcome> dropped;
  {
    std::unique_lock guard(lock_);
    queue_.clear();
    dropBelow_ = next_;
    WaitServing(guard, [&] { return running_ == 0; });
    dropped.swap(done_);
    heldBytes_ = 0;
  }
  for (const auto& [number, outcome] : dropped) RemoveStaged(outcome);
}

void TRewritePool::Settle() {
  std::unique_lock guard(lock_);
  while (!tasks_.empty()) {
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    guard.unlock();
    task(0);
    guard.lock();
  }
  ready_.wait(guard, [&] { return tasking_ == 0; });
}

void TRewritePool::LimitAhead(uint64_t bytes) {
  {
    std::lock_guard guard(lock_);
    aheadBytes_ = bytes;
  }
  work_.notify_all();
}

void TRewritePool::Unstage() {
  std::unique_lock guard(lock_);
  aheadBytes_ = 0;
  WaitServing(guard, [&] { return running_ == 0; });
  for (auto& [number, outcome] : done_) {
    TStagedRewrite& staged = outcome.Staged;
    if (!staged.Staged.empty()) {
      RemoveStaged(outcome);
      staged.Staged.clear();
      staged.Error = ENOSPC;
    }
    outcome.Held = 0;
  }
  heldBytes_ = 0;
}

void TRewritePool::Work(int lane) {
  std::unique_lock guard(lock_);
  for (;;) {
    work_.wait(guard, [&] { return stop_ || PageReady() || !tasks_.empty(); });
    if (!PageReady() && !tasks_.empty()) {
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      ++tasking_;
      guard.unlock();
      task(lane);
      guard.lock();
      --tasking_;
      ready_.notify_all();
      continue;
    }
    if (!PageReady()) return;  // stopped
    auto [number, job] = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    heldBytes_ += job.Size;
    guard.unlock();
    TOutcome outcome = Run(job, lane);
    outcome.Held = job.Size;
    guard.lock();
    --running_;
    if (number < dropBelow_) {
      RemoveStaged(outcome);
      heldBytes_ -= std::min(heldBytes_, outcome.Held);
    } else {
      done_.emplace(number, std::move(outcome));
    }
    ready_.notify_all();
  }
}

TRewritePool::TOutcome TRewritePool::Run(const TJob& job, int lane) {
  TOutcome outcome;
  THostAddressRecorder hosts(hosts_);
  try {
    TWebFile file(&web_);
    file.FullUrl = job.Url;
    file.SetLocalName(job.LocalName);
    outcome.Staged =
        StageRewrite(web_, file, job.Path, job.World, options_, batch_, &targets_, lane, job.Spans, job.Resolved);
  } catch (...) {
    // Out of memory: the page stays as it is, as when it cannot be read.
    outcome = {};
  }
  // Those the gathering met first, in the order met, as one reading of
  // the page would have met them; none for a page not rewritten here.
  if (outcome.Staged.Read) outcome.Addresses = job.Addresses;
  for (std::string& address : hosts.Take())
    if (std::find(outcome.Addresses.begin(), outcome.Addresses.end(), address) == outcome.Addresses.end())
      outcome.Addresses.push_back(std::move(address));
  return outcome;
}

}  // namespace qlon
