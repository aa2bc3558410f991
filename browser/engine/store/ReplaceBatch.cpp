#include "ReplaceBatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "UtilsFile.h"

namespace qlon {

namespace fs = std::filesystem;

namespace {

// Below this many files a sync of each is cheaper than one of the whole
// file system, which also waits for every other program's writes.
constexpr std::size_t kFewFiles = 8;
// Old files kept to be written over, at most.
constexpr std::size_t kMostSpares = 8192;

class TFd {
 public:
  TFd() = default;
  TFd(const fs::path& path, int flags, mode_t mode = 0) { Open(path, flags, mode); }
  ~TFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Closes what it held first.
  void Open(const fs::path& path, int flags, mode_t mode = 0) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int get() const { return fd_; }
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_ = -1;
};

bool SyncDirectory(const fs::path& dir) {
  TFd fd(dir, O_RDONLY | O_DIRECTORY);
  return fd.get() >= 0 && ::fsync(fd.get()) == 0;
}

// The mode a file made with 0666 gets, from the process's umask as the
// kernel reports it (reading it with umask() would change it for a moment
// under the other threads); -1 when it is not reported.
int CreatedMode() {
  std::FILE* status = std::fopen("/proc/self/status", "re");
  if (!status) return -1;
  char line[256];
  unsigned mask = 0;
  bool found = false;
  while (!found && std::fgets(line, sizeof line, status)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
  std::fclose(status);
  return found ? int(0666 & ~mask) : -1;
}

}  // namespace

TReplaceBatch::TReplaceBatch(fs::path folder)
    : folder_(std::move(folder)), staging_(folder_ / kStagingFolder), createdMode_(CreatedMode()),
      uid_(::geteuid()) {
  // What a crashed batch left; its targets were never touched.
  std::error_code ec;
  fs::remove_all(staging_, ec);
}

TReplaceBatch::~TReplaceBatch() { Discard(); }

bool TReplaceBatch::Stage(const fs::path& target, std::string_view bytes, std::function<void()> replaced) {
  if (Background) {
    const std::size_t entry = entries_.size();
    Adopt({}, target, bytes.size(), std::move(replaced));
    {
      std::lock_guard guard(lock_);
      ++writing_;
    }
    Background([this, entry, target, bytes = std::string(bytes)](int lane) {
      fs::path staged = WriteStaged(target, bytes, lane);
      std::lock_guard guard(lock_);
      writes_[entry] = std::move(staged);
      --writing_;
      written_.notify_all();
    });
    return true;
  }
  fs::path staged = WriteStaged(target, bytes);
  if (staged.empty()) return false;
  Adopt(std::move(staged), target, bytes.size(), std::move(replaced));
  return true;
}

void TReplaceBatch::TakeWritten() {
  std::unique_lock guard(lock_);
  written_.wait(guard, [&] { return writing_ == 0; });
  for (auto& [entry, staged] : writes_) entries_[entry].staged = std::move(staged);
  writes_.clear();
}

fs::path TReplaceBatch::WriteStaged(const fs::path& target, std::string_view bytes, int lane, int* error) {
  auto failed = [error] {
    if (error) *error = errno;
    return fs::path();
  };
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  // A replaced file keeps its permissions; a new one gets the umask's.
  const int mode = exists ? int(old.st_mode & 07777) : createdMode_;
  fs::path staged;
  TFd fd;
  if (mode >= 0) {
    std::lock_guard guard(lock_);
    if (!spares_.empty()) {
      staged = std::move(spares_.back());
      spares_.pop_back();
    }
  }
  if (!staged.empty()) {
    // Only a file of this process's own, with no other name, is written
    // over: its old bytes belong to no one any more.
    fd.Open(staged, O_WRONLY | O_NOFOLLOW);
    struct stat spare {};
    if (fd.get() < 0 || ::fstat(fd.get(), &spare) != 0 || !S_ISREG(spare.st_mode) || spare.st_nlink != 1 ||
        spare.st_uid != uid_ || (int(spare.st_mode & 07777) != mode && ::fchmod(fd.get(), mode_t(mode)) != 0)) {
      fd.Close();
      ::unlink(staged.c_str());
      staged.clear();
    }
  }
  if (staged.empty()) {
    // Staged files are named by number, lanes' folders not.
    const fs::path folder = lane > 0 ? staging_ / ("lane" + std::to_string(lane)) : staging_;
    staged = folder / std::to_string(next_++);
    fd.Open(staged, O_WRONLY | O_CREAT | O_EXCL, 0666);
    // The folders are made by the first file staged in them. Lanes make
    // theirs at the same time: one that exists is fine.
    if (fd.get() < 0 && errno == ENOENT) {
      for (const fs::path& dir : {staging_, folder})
        if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return failed();
      fd.Open(staged, O_WRONLY | O_CREAT | O_EXCL, 0666);
    }
    if (fd.get() < 0) return failed();
    if (exists && mode != createdMode_ && ::fchmod(fd.get(), mode_t(mode)) != 0) {
      ::unlink(staged.c_str());
      return failed();
    }
  }
  // A spare's old bytes beyond the new ones go.
  bool ok = WriteAllFd(fd.get(), bytes) && ::ftruncate(fd.get(), off_t(bytes.size())) == 0;
  int reason = ok ? 0 : errno;
  // A lane starts writing its file out now, so the commit's sync finds
  // less to wait for.
  if (ok && lane > 0) ::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  if (!fd.Close() && ok) {
    ok = false;
    reason = errno;
  }
  if (!ok) {
    ::unlink(staged.c_str());
    errno = reason ? reason : EIO;
    return failed();
  }
  return staged;
}

void TReplaceBatch::Adopt(fs::path staged, const fs::path& target, std::size_t size, std::function<void()> replaced) {
  entries_.push_back({std::move(staged), target, std::move(replaced)});
  stagedBytes_ += size;
}

bool TReplaceBatch::SyncStaged() const {
  if (entries_.size() > kFewFiles) {
    TFd fd(folder_, O_RDONLY | O_DIRECTORY);
    return fd.get() >= 0 && ::syncfs(fd.get()) == 0;
  }
  for (const TEntry& e : entries_) {
    if (e.staged.empty()) continue;  // not written
    TFd fd(e.staged, O_RDONLY);
    if (fd.get() < 0 || ::fdatasync(fd.get()) != 0) return false;
  }
  return true;
}

bool TReplaceBatch::Commit() {
  TakeWritten();
  if (entries_.empty()) return true;
  if (!SyncStaged()) {
    Discard();
    return false;
  }
  const auto each = [this](std::size_t count, const std::function<void(std::size_t)>& body) {
    if (Parallel)
      Parallel(count, body);
    else
      for (std::size_t i = 0; i < count; ++i) body(i);
  };
  enum : uint8_t { kFailed, kRenamed, kSwapped };
  std::vector<uint8_t> how(entries_.size(), kFailed);
  each(entries_.size(), [&](std::size_t i) {
    const TEntry& e = entries_[i];
    if (e.staged.empty()) return;  // a background write that failed
    if (Dispose && ::renameat2(AT_FDCWD, e.staged.c_str(), AT_FDCWD, e.target.c_str(), RENAME_EXCHANGE) == 0) {
      how[i] = kSwapped;
    } else if (::rename(e.staged.c_str(), e.target.c_str()) == 0) {
      how[i] = kRenamed;
    } else {
      ::unlink(e.staged.c_str());
    }
  });
  bool all = true;
  std::vector<std::string> directories;
  std::vector<std::function<void()>> done;
  std::vector<fs::path> old;  // staged names that hold a replaced file's old bytes
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    TEntry& e = entries_[i];
    if (how[i] == kFailed) {
      all = false;
      continue;
    }
    for (const fs::path* file : {&e.staged, &e.target}) directories.push_back(file->parent_path().native());
    if (how[i] == kSwapped) old.push_back(std::move(e.staged));
    if (e.replaced) done.push_back(std::move(e.replaced));
  }
  entries_.clear();
  stagedBytes_ = 0;
  std::sort(directories.begin(), directories.end());
  directories.erase(std::unique(directories.begin(), directories.end()), directories.end());
  std::vector<uint8_t> synced(directories.size(), 0);
  each(directories.size(), [&](std::size_t i) { synced[i] = SyncDirectory(directories[i]); });
  all = all && std::all_of(synced.begin(), synced.end(), [](uint8_t ok) { return ok != 0; });
  // The old bytes are written over by the next stages, as many as a part
  // of a site makes; the others go.
  if (!old.empty()) {
    std::lock_guard guard(lock_);
    while (!old.empty() && spares_.size() < kMostSpares) {
      spares_.push_back(std::move(old.back()));
      old.pop_back();
    }
  }
  if (!old.empty()) Dispose(std::move(old));
  if (!Dispose) Discard();
  for (auto& action : done) action();
  return all;
}

void TReplaceBatch::ReleaseSpares() {
  std::vector<fs::path> spares;
  {
    std::lock_guard guard(lock_);
    spares.swap(spares_);
  }
  if (spares.empty()) return;
  if (Dispose) {
    Dispose(std::move(spares));
  } else {
    for (const fs::path& file : spares) ::unlink(file.c_str());
  }
}

void TReplaceBatch::Discard() {
  TakeWritten();
  for (const TEntry& e : entries_)
    if (!e.staged.empty()) ::unlink(e.staged.c_str());
  entries_.clear();
  stagedBytes_ = 0;
  // With the lanes' folders, now empty.
  std::error_code ec;
  fs::remove_all(staging_, ec);
}

}  // namespace qlon
