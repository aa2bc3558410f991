#include "FileEvents.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>

namespace qlon::test {

TFileEvents::TFileEvents(const std::filesystem::path& folder, uint32_t mask) {
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ >= 0) wd_ = ::inotify_add_watch(fd_, folder.c_str(), mask);
}

TFileEvents::~TFileEvents() {
  if (fd_ >= 0) ::close(fd_);
}

bool TFileEvents::WaitFor(int count, int timeoutMs) {
  if (wd_ < 0) return false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  alignas(inotify_event) char buffer[16384];
  while (seen_ < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, int(left.count())) <= 0) continue;
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      if (!(e->mask & (IN_IGNORED | IN_Q_OVERFLOW))) ++seen_;
      at += ssize_t(sizeof(inotify_event) + e->len);
    }
  }
  return true;
}

}  // namespace qlon::test
