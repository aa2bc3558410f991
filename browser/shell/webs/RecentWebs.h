#pragma once
// TRecentWebs: the recent webs, and their file "webs.dat" in the work folder.
// This unit alone reads and writes it; the open web's session keeps the list (the
// window's File menu shows the first TMainMenus::kRecentShown), the scheduler's web-step dialog
// offers the webs it lists.
//
// "webs.dat": plain UTF-8 text, one capture-file path a line, newest first.
// Lines end with LF; a CR before it is dropped, so CR LF reads the same.
// Empty lines are skipped. Nothing else is in it.
//
// A web is listed by its folder: two webs of one site have the same title
// but never the same folder, and the folder reads the same from one start
// to the next (the title of a new web comes with its first capture). A
// long folder shows its end, where two folders differ.
//
// The list keeps every entry (the file keeps them all, the menu shows six).
// Entries whose capture file is gone are dropped when the list is read.
// Saving writes a new file and renames it over the old one, so a failed
// write leaves the previous list whole.
#include <QString>
#include <QStringList>
#include <filesystem>
#include <string>
#include <vector>

namespace qlon {
class TSetup;
}  // namespace qlon

namespace qlon::shell {

class TRecentWebs {
 public:
  static constexpr const char* kFileName = "webs.dat";
  static constexpr int kShownMax = 32;  // characters of a folder shown, after "..."

  // The capture files the folder's "webs.dat" lists that still exist, in
  // its order.
  static std::vector<std::string> Read(const std::filesystem::path& workFolder);

  // The list of the work folder of `setup` (read again at each load and
  // save: the options may move the work folder).
  explicit TRecentWebs(const TSetup& setup);

  // Reads "webs.dat" (see the header).
  void Load();
  // Puts the capture file at the head (moved there when listed).
  void Add(const std::filesystem::path& file);
  void Remove(const std::string& file);
  // False when the file could not be written (the old one stays).
  bool Save() const;

  // Capture-file paths and the texts the menu shows for them, in step,
  // newest first.
  const QStringList& Paths() const { return paths_; }
  const QStringList& Titles() const { return titles_; }

  // The text shown for a capture file: its folder, the last kShownMax
  // characters after "..." when longer (from a "/" when one is among them).
  static QString ShownText(const std::string& file);

 private:
  std::filesystem::path File() const;

  const TSetup& setup_;
  QStringList paths_, titles_;
};

}  // namespace qlon::shell
