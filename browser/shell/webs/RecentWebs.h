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
// A web is listed by its title, cut after kTitleMax characters; a web with
// no title yet (a new one, before its first capture) by its folder, whose
// end shows when it is long, since that is where two folders differ. Two
// entries that would read the same (two webs of one site) each add their
// folder, so that every entry of the menu names one web.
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
class TWeb;
}  // namespace qlon

namespace qlon::shell {

class TRecentWebs {
 public:
  static constexpr const char* kFileName = "webs.dat";
  static constexpr int kTitleMax = 32;  // characters of a title shown, then "..."
  static constexpr int kFolderMax = 32;  // characters of a folder shown, after "..."

  // The capture files the folder's "webs.dat" lists that still exist, in
  // its order.
  static std::vector<std::string> Read(const std::filesystem::path& workFolder);

  // The list of the work folder of `setup` (read again at each load and
  // save: the options may move the work folder).
  explicit TRecentWebs(const TSetup& setup);

  // Reads "webs.dat" (see the header); `open` is the web open in the
  // window, if any (its title need not be read from its file).
  void Load(const TWeb* open);
  // Puts the capture file at the head (moved there when listed).
  void Add(const std::filesystem::path& file, const TWeb* open);
  // The open web's title changed (set in its configuration, or given by
  // its first capture): its entry shows the new one.
  void Retitle(const TWeb& open);
  void Remove(const std::string& file);
  // False when the file could not be written (the old one stays).
  bool Save() const;

  // Capture-file paths and the texts the menu shows for them, in step,
  // newest first.
  const QStringList& Paths() const { return paths_; }
  const QStringList& Titles() const { return shown_; }

  // The title of a capture file's web (the open web's when it is that
  // file), cut to kTitleMax characters; its folder when it has none.
  static QString TitleOf(const std::string& file, const TWeb* open);
  // A capture file's folder, the last kFolderMax characters after "..."
  // when longer (from a "/" when one is among them).
  static QString FolderText(const std::string& file);

 private:
  std::filesystem::path File() const;
  // The texts shown from the titles: those read twice or more name their folder.
  void Relabel();

  const TSetup& setup_;
  QStringList paths_, titles_, shown_;
};

}  // namespace qlon::shell
