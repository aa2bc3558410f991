#pragma once
// Events of one folder as the kernel reports them (inotify): a test that
// kills a child process at a step of its work (the tenth file placed, the
// tenth file deleted) watches the folder the step changes, waits for that
// many events, then kills. The watch is set before the child starts, so no
// event is missed.
#include <cstdint>
#include <filesystem>

namespace qlon::test {

class TFileEvents {
 public:
  // mask: inotify's IN_* bits (IN_MOVED_TO, IN_DELETE, ...).
  TFileEvents(const std::filesystem::path& folder, uint32_t mask);
  ~TFileEvents();
  TFileEvents(const TFileEvents&) = delete;
  TFileEvents& operator=(const TFileEvents&) = delete;

  bool Watching() const { return wd_ >= 0; }
  // Waits until `count` events have come since the watch began; false when
  // the time ran out first.
  bool WaitFor(int count, int timeoutMs);
  int Seen() const { return seen_; }

 private:
  int fd_ = -1;
  int wd_ = -1;
  int seen_ = 0;
};

}  // namespace qlon::test
