// The recent webs and their file "webs.dat".
#include <gtest/gtest.h>

#include "CaptureFixture.h"
#include "RecentWebs.h"
#include "Setup.h"
#include "TempRoot.h"
#include "Utils.h"
#include "Web.h"

namespace qlon::shell {
namespace {

namespace fs = std::filesystem;

class RecentWebsTest : public ::testing::Test {
 protected:
  RecentWebsTest()
      : work_((root_.path() / "work").string() + "/"),
        prompt_(work_),
        setup_((fs::create_directories(work_), &prompt_), ProgramFolder()) {}

  // A capture file in its own folder under the work folder.
  fs::path MakeWeb(const std::string& folder, const std::string& title) {
    const fs::path file = fs::path(work_) / folder / "local.web";
    fs::create_directories(file.parent_path());
    TWeb web;
    web.SetTitle(title);
    web.CreateNew(file);
    web.Close();
    return file;
  }
  fs::path File() const { return fs::path(work_) / TRecentWebs::kFileName; }

  test::TempRoot root_;
  std::string work_;
  test::WorkFolder prompt_;
  TSetup setup_;
};

TEST_F(RecentWebsTest, ReadKeepsTheOrderAndDropsWhatIsGone) {
  const fs::path a = MakeWeb("a", "A"), b = MakeWeb("b", "B");
  // Written by another program: CR LF, an empty line, a web that went away.
  test::WriteFileBytes(File(), b.string() + "\r\n\r\n" + (fs::path(work_) / "gone" / "local.web").string() + "\r\n" +
                                   a.string() + "\n");
  EXPECT_EQ(TRecentWebs::Read(work_), (std::vector<std::string>{b.string(), a.string()}));
  TRecentWebs recent(setup_);
  recent.Load();
  EXPECT_EQ(recent.Paths(), (QStringList{QString::fromStdString(b.string()), QString::fromStdString(a.string())}));
  ASSERT_EQ(recent.Titles().size(), 2);
  EXPECT_TRUE(recent.Titles()[0].endsWith("/b")) << recent.Titles()[0].toStdString();
  EXPECT_TRUE(recent.Titles()[1].endsWith("/a")) << recent.Titles()[1].toStdString();
  // No file: no webs, and nothing is made up.
  fs::remove(File());
  EXPECT_TRUE(TRecentWebs::Read(work_).empty());
  recent.Load();
  EXPECT_TRUE(recent.Paths().empty());
}

TEST_F(RecentWebsTest, AddPutsAWebFirstOnceAndSaveWritesEveryEntry) {
  TRecentWebs recent(setup_);
  std::vector<fs::path> webs;
  for (int i = 0; i < 8; ++i) {
    webs.push_back(MakeWeb("w" + std::to_string(i), "Web " + std::to_string(i)));
    recent.Add(webs.back());
  }
  recent.Add(webs[2]);
  ASSERT_EQ(recent.Paths().size(), 8);
  EXPECT_EQ(recent.Paths().front().toStdString(), webs[2].string());
  EXPECT_TRUE(recent.Titles().front().endsWith("/w2"));
  EXPECT_EQ(recent.Paths()[1].toStdString(), webs[7].string());
  recent.Remove(webs[7].string());
  EXPECT_EQ(recent.Paths().size(), 7);
  EXPECT_TRUE(recent.Titles()[1].endsWith("/w6"));
  ASSERT_TRUE(recent.Save());
  const std::string saved = test::ReadFileBytes(File());
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 7);
  EXPECT_EQ(saved.substr(0, saved.find('\n')), webs[2].string());
  // Read back as written.
  TRecentWebs again(setup_);
  again.Load();
  EXPECT_EQ(again.Paths(), recent.Paths());
  EXPECT_EQ(again.Titles(), recent.Titles());
}

// Two webs of one site, with one title: told apart by their folders, whose
// ends show when the folders are long; the title never counts.
TEST_F(RecentWebsTest, AWebIsShownByItsFolderWhoseEndShowsWhenLong) {
  const std::string deep = "un dossier de travail au nom assez long/";
  const fs::path first = MakeWeb(deep + "site", "Le site"), second = MakeWeb(deep + "site (2)", "Le site");
  TRecentWebs recent(setup_);
  recent.Add(first);
  recent.Add(second);
  ASSERT_EQ(recent.Titles().size(), 2);
  for (const QString& shown : recent.Titles()) {
    EXPECT_TRUE(shown.startsWith("...")) << shown.toStdString();
    EXPECT_LE(shown.size(), 3 + TRecentWebs::kShownMax) << shown.toStdString();
    EXPECT_FALSE(shown.contains("Le site")) << shown.toStdString();
  }
  EXPECT_TRUE(recent.Titles()[0].endsWith("/site (2)"));
  EXPECT_TRUE(recent.Titles()[1].endsWith("/site"));
  // Read back after a restart: the same texts.
  ASSERT_TRUE(recent.Save());
  TRecentWebs again(setup_);
  again.Load();
  EXPECT_EQ(again.Titles(), recent.Titles());
  // A folder whose name alone is too long: its last characters.
  const fs::path longer = MakeWeb(std::string(40, 'x') + "-fin", "");
  EXPECT_EQ(TRecentWebs::ShownText(longer.string()), "..." + QString(28, 'x') + "-fin");
  // Not a capture file: its folder all the same.
  const fs::path other = fs::path(work_) / "autre" / "local.web";
  test::WriteFileBytes(other, "pas un web");
  EXPECT_TRUE(TRecentWebs::ShownText(other.string()).endsWith("/autre"));
}

TEST_F(RecentWebsTest, AFailedSaveKeepsTheListOnDisk) {
  const fs::path a = MakeWeb("a", "A");
  TRecentWebs recent(setup_);
  recent.Add(a);
  ASSERT_TRUE(recent.Save());
  const std::string before = test::ReadFileBytes(File());
  // The work folder moved to a place that cannot be written.
  const std::string kept = setup_.WorkPath;
  setup_.WorkPath = (root_.path() / "missing" / "deeper").string() + "/";
  recent.Add(MakeWeb("b", "B"));
  EXPECT_FALSE(recent.Save());
  setup_.WorkPath = kept;
  EXPECT_EQ(test::ReadFileBytes(File()), before);
}

}  // namespace
}  // namespace qlon::shell
