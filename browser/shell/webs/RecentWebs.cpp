#include "RecentWebs.h"

#include <QSaveFile>
#include <fstream>

#include "Setup.h"
#include "Web.h"

namespace qlon::shell {

namespace fs = std::filesystem;

std::vector<std::string> TRecentWebs::Read(const fs::path& workFolder) {
  std::vector<std::string> files;
  std::ifstream in(workFolder / kFileName, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::error_code ec;
    if (!line.empty() && fs::is_regular_file(line, ec)) files.push_back(line);
  }
  return files;
}

TRecentWebs::TRecentWebs(const TSetup& setup) : setup_(setup) {}

fs::path TRecentWebs::File() const { return fs::path(setup_.WorkPath) / kFileName; }

QString TRecentWebs::FolderText(const std::string& file) {
  const QString folder = QString::fromStdString(fs::path(file).parent_path().string());
  if (folder.size() <= kFolderMax) return folder;
  const QString tail = folder.right(kFolderMax);
  const qsizetype slash = tail.indexOf('/');
  return "..." + (slash >= 0 ? tail.mid(slash) : tail);
}

QString TRecentWebs::TitleOf(const std::string& file, const TWeb* open) {
  const QString title = QString::fromStdString(ReadWebTitle(file, open));
  if (title.isEmpty()) return FolderText(file);
  return title.size() > kTitleMax ? title.left(kTitleMax) + "..." : title;
}

void TRecentWebs::Relabel() {
  shown_ = titles_;
  for (qsizetype i = 0; i < titles_.size(); ++i)
    if (titles_.count(titles_[i]) > 1 && titles_[i] != FolderText(paths_[i].toStdString()))
      shown_[i] = titles_[i] + " - " + FolderText(paths_[i].toStdString());
}

void TRecentWebs::Load(const TWeb* open) {
  paths_.clear();
  titles_.clear();
  for (const std::string& file : Read(setup_.WorkPath)) {
    paths_ << QString::fromStdString(file);
    titles_ << TitleOf(file, open);
  }
  Relabel();
}

void TRecentWebs::Add(const fs::path& file, const TWeb* open) {
  Remove(file.string());
  paths_.prepend(QString::fromStdString(file.string()));
  titles_.prepend(TitleOf(file.string(), open));
  Relabel();
}

void TRecentWebs::Retitle(const TWeb& open) {
  if (const qsizetype at = paths_.indexOf(QString::fromStdString(open.Path().string())); at >= 0) {
    titles_[at] = TitleOf(open.Path().string(), &open);
    Relabel();
  }
}

void TRecentWebs::Remove(const std::string& file) {
  if (const qsizetype at = paths_.indexOf(QString::fromStdString(file)); at >= 0) {
    paths_.removeAt(at);
    titles_.removeAt(at);
    Relabel();
  }
}

bool TRecentWebs::Save() const {
  QSaveFile file(QString::fromStdString(File().string()));
  if (!file.open(QIODevice::WriteOnly)) return false;
  for (const QString& path : paths_) file.write(path.toUtf8() + '\n');
  return file.commit();
}

}  // namespace qlon::shell
