#include "SpanFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "LinkSpans.h"
#include "UtilsFile.h"
#include "UtilsStream.h"

namespace qlon {

namespace {

constexpr std::string_view kHeader = "QLSPANS1";
constexpr std::string_view kMagic = "QSPN";
constexpr std::size_t kEntryHead = 12;  // magic, length of the rest, its check
// What a page's entry may take: anything longer is damage.
constexpr uint32_t kMostEntry = uint32_t(256) << 20;
constexpr std::size_t kFlushAt = std::size_t(256) << 10;
constexpr std::size_t kReadChunk = std::size_t(1) << 20;

uint32_t Check(std::string_view body) { return uint32_t(PageHash(body)); }

// An index entry holds the high half of its URL's hash, and its place.
constexpr uint64_t kPlace = UINT32_MAX;
uint64_t HashHalf(std::string_view url) { return PageHash(url) & ~kPlace; }

bool ReadAt(int fd, uint64_t at, char* into, std::size_t size) { return PreadFull(fd, into, size, at) == size; }

// The URL and the spans of an entry's body; false when it does not hold them.
bool SplitBody(std::string_view body, std::string_view& url, std::string_view& spans) {
  if (body.size() < 4) return false;
  const uint32_t size = GetLE32(reinterpret_cast<const uint8_t*>(body.data()));
  if (size > body.size() - 4) return false;
  url = body.substr(4, size);
  spans = body.substr(4 + size);
  return true;
}

}  // namespace

TSpanFile::~TSpanFile() { Close(); }

void TSpanFile::SetFolder(const std::filesystem::path& folder) {
  Close();
  path_ = folder.empty() ? std::filesystem::path() : folder / kSpanFile;
}

void TSpanFile::Close() {
  Flush();
  if (appendFd_ >= 0) ::close(appendFd_);
  if (readFd_ >= 0) ::close(readFd_);
  appendFd_ = readFd_ = -1;
  std::deque<uint64_t>().swap(index_);
}

void TSpanFile::Append(std::string_view url, std::string_view spans) {
  if (path_.empty() || spans.empty()) return;
  const std::size_t body = 4 + url.size() + spans.size();
  if (body > kMostEntry) return;
  const std::size_t at = pending_.size();
  pending_.resize(at + kEntryHead + 4);
  auto* head = reinterpret_cast<uint8_t*>(pending_.data() + at);
  std::memcpy(head, kMagic.data(), 4);
  PutLE32(head + 4, uint32_t(body));
  PutLE32(head + 12, uint32_t(url.size()));
  pending_.append(url).append(spans);
  PutLE32(reinterpret_cast<uint8_t*>(pending_.data() + at + 8),
          Check(std::string_view(pending_).substr(at + kEntryHead)));
  if (pending_.size() >= kFlushAt) Flush();
}

bool TSpanFile::OpenToAppend() {
  appendFd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (appendFd_ < 0) return false;
  char header[kHeader.size()];
  struct stat st {};
  const bool ours = ::fstat(appendFd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= off_t(kHeader.size()) &&
                    ReadAt(appendFd_, 0, header, sizeof header) && kHeader == std::string_view(header, sizeof header);
  if (ours) return true;
  // Empty, or not one of ours: started anew.
  if (S_ISREG(st.st_mode) && ::ftruncate(appendFd_, 0) == 0 && WriteAllFd(appendFd_, kHeader)) return true;
  ::close(appendFd_);
  appendFd_ = -1;
  return false;
}

void TSpanFile::Flush() {
  if (pending_.empty()) return;
  if (appendFd_ >= 0 || OpenToAppend()) WriteAllFd(appendFd_, pending_);
  pending_.clear();
}

int TSpanFile::OpenToRead() const { return ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW); }

std::size_t TSpanFile::Load() {
  Flush();
  index_.clear();
  if (readFd_ >= 0) ::close(readFd_);
  readFd_ = path_.empty() ? -1 : OpenToRead();
  struct stat st {};
  if (readFd_ < 0 || ::fstat(readFd_, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  const uint64_t fileSize = uint64_t(st.st_size);
  // The entries, read a chunk at a time: `buffer` holds the file from
  // `start` on.
  std::string buffer;
  uint64_t start = 0;
  bool end = false;
  auto have = [&](uint64_t from, std::size_t size) {
    while (!end && from + size > start + buffer.size()) {
      const std::size_t before = buffer.size();
      buffer.resize(before + std::max(kReadChunk, size));
      const ssize_t n = ::pread(readFd_, buffer.data() + before, buffer.size() - before, off_t(start + before));
      if (n < 0 && errno == EINTR) {
        buffer.resize(before);
        continue;
      }
      buffer.resize(before + std::size_t(std::max<ssize_t>(n, 0)));
      if (n <= 0) end = true;
    }
    return from + size <= start + buffer.size();
  };
  if (!have(0, kHeader.size()) || std::string_view(buffer).substr(0, kHeader.size()) != kHeader) return 0;
  uint64_t at = kHeader.size();
  for (;;) {
    // What was read before is dropped once it is no more of use.
    if (at - start > kReadChunk) {
      buffer.erase(0, std::size_t(at - start));
      start = at;
    }
    if (!have(at, kEntryHead)) break;
    char head[kEntryHead];
    std::memcpy(head, buffer.data() + (at - start), kEntryHead);
    const uint32_t size = GetLE32(reinterpret_cast<const uint8_t*>(head + 4));
    // An entry cut short (by a kill) or whose length was damaged ends
    // beyond the file: one that checks may follow all the same.
    bool good = std::string_view(head, 4) == kMagic && size <= kMostEntry && at + kEntryHead + size <= fileSize &&
                have(at + kEntryHead, size);
    if (good) {
      const std::string_view body = std::string_view(buffer).substr(std::size_t(at - start) + kEntryHead, size);
      std::string_view url, spans;
      good = GetLE32(reinterpret_cast<const uint8_t*>(head + 8)) == Check(body) && SplitBody(body, url, spans);
      if (good) {
        // A URL by half its hash beside the entry's place: a large capture
        // is indexed in a few megabytes (entries past 4 GiB are not).
        if (at > kPlace) break;
        index_.push_back(HashHalf(url) | at);
        at += kEntryHead + size;
        continue;
      }
    }
    // Damage: on to the next entry's mark.
    const std::size_t next = std::string_view(buffer).find(kMagic, std::size_t(at - start) + 1);
    if (next != std::string_view::npos) {
      at = start + next;
    } else {
      at = start + buffer.size() - std::min<std::size_t>(buffer.size(), kMagic.size() - 1);
      if (!have(at, kMagic.size() + 1)) break;
    }
  }
  std::sort(index_.begin(), index_.end());
  return index_.size();
}

std::optional<std::string> TSpanFile::Find(std::string_view url) const {
  if (readFd_ < 0) return std::nullopt;
  const uint64_t hash = HashHalf(url);
  // The URL's last entry first; those of other URLs of the same half hash
  // are passed by.
  auto it = std::upper_bound(index_.begin(), index_.end(), hash | kPlace);
  while (it != index_.begin() && (*--it & ~kPlace) == hash) {
    const uint64_t at = *it & kPlace;
    char head[kEntryHead];
    if (!ReadAt(readFd_, at, head, sizeof head)) return std::nullopt;
    const uint32_t size = GetLE32(reinterpret_cast<const uint8_t*>(head + 4));
    if (std::string_view(head, 4) != kMagic || size > kMostEntry) return std::nullopt;
    std::string body(size, '\0');
    std::string_view found, spans;
    // Read again and checked again: the file may have changed since Load.
    if (!ReadAt(readFd_, at + kEntryHead, body.data(), size) ||
        GetLE32(reinterpret_cast<const uint8_t*>(head + 8)) != Check(body) || !SplitBody(body, found, spans))
      return std::nullopt;
    if (found == url) return std::string(spans);
  }
  return std::nullopt;
}

void TSpanFile::Remove() {
  pending_.clear();
  Close();
  if (!path_.empty()) ::unlink(path_.c_str());
}

}  // namespace qlon
