#pragma once
// The link spans of a capture's pages (LinkSpans.h) as the run read them,
// kept for the next link resolution in "<capture folder>/qlon:spans" (no
// local name holds ":"): a page found there with the size it has now is
// rewritten from its spans without being cut into tokens again, once its
// bytes have matched the spans' hash. The file is only ever a shortcut:
// a page without spans, or whose bytes changed, is read as it is.
//
// The file, little-endian:
//
//   offset  size  field
//   0       8     "QLSPANS1"
//   8       ...   entries, one after the other:
//                   4  "QSPN"
//                   4  n, the length of what follows the check
//                   4  check: the low half of PageHash of those n bytes
//                   4  u, the length of the page's URL
//                   u  the URL
//                   n-4-u  the page's encoded spans (EncodeLinkSpans)
//
// Entries are appended, one a page read: a page read again gets a new one,
// the last counts. A kill in the middle of an append leaves a damaged
// entry, which a reader passes by to the next "QSPN" whose entry checks.
// The resolution removes the file once it has rewritten the pages; a copy
// or a move of the capture leaves it behind.
//
// One writer at a time (the capture file's lock sees to that); Find may run
// on any thread once Load has returned.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qlon {

inline constexpr const char* kSpanFile = "qlon:spans";

class TSpanFile {
 public:
  TSpanFile() = default;
  ~TSpanFile();
  TSpanFile(const TSpanFile&) = delete;
  TSpanFile& operator=(const TSpanFile&) = delete;

  // The capture folder; the file's entries and index are dropped.
  void SetFolder(const std::filesystem::path& folder);

  // Adds the page's spans (appended in batches, Flush writes what waits).
  // Failures to write only lose the shortcut, and are not reported.
  void Append(std::string_view url, std::string_view spans);
  void Flush();

  // Reads the index of the entries (what Append wrote first, once flushed);
  // the number of entries (a page read twice has two).
  std::size_t Load();
  // The encoded spans last appended for the URL; nothing when it has none.
  std::optional<std::string> Find(std::string_view url) const;
  // Removes the file (a resolution that rewrote the pages).
  void Remove();
  // Writes out what waits, lets the file go and forgets its index.
  void Close();

 private:
  // Opens the file for appending, starting it anew when it is not one.
  bool OpenToAppend();
  int OpenToRead() const;

  std::filesystem::path path_;
  int appendFd_ = -1;
  std::string pending_;
  int readFd_ = -1;
  // Each entry by the high half of its URL's hash and its place, sorted.
  std::deque<uint64_t> index_;
};

}  // namespace qlon
