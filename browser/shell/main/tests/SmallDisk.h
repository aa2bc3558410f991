#pragma once
// A small file system of its own (tmpfs) at a folder, for a disk that fills
// up; unmounted at the end. Mounting needs root: without it the test skips.
// The calls are made here, not through mount(8): a helper program that
// fails or is slow under a loaded test run would leave the disk mounted.
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace qlon::test {

class SmallDisk {
 public:
  SmallDisk(const std::filesystem::path& folder, const std::string& size) : folder_(folder) {
    std::filesystem::create_directories(folder_);
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool Mounted() const { return mounted_; }
  // The same disk, larger (what a person does by making room) or smaller
  // (down to what it holds).
  bool Resize(const std::string& size) {
    return ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT, ("size=" + size).c_str()) == 0;
  }
  bool Resize(uint64_t bytes) { return Resize(std::to_string((bytes + 4095) / 4096 * 4) + "k"); }
  // The bytes its files take.
  uint64_t Used() const {
    struct statvfs st {};
    if (::statvfs(folder_.c_str(), &st) != 0) return 0;
    return uint64_t(st.f_blocks - st.f_bfree) * st.f_frsize;
  }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
};

}  // namespace qlon::test
