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
  recent.Load(nullptr);
  EXPECT_EQ(recent.Paths(), (QStringList{QString::fromStdString(b.string()), QString::fromStdString(a.string())}));
  EXPECT_EQ(recent.Titles(), (QStringList{"B", "A"}));
  // No file: no webs, and nothing is made up.
  fs::remove(File());
  EXPECT_TRUE(TRecentWebs::Read(work_).empty());
  recent.Load(nullptr);
  EXPECT_TRUE(recent.Paths().empty());
}

TEST_F(RecentWebsTest, AddPutsAWebFirstOnceAndSaveWritesEveryEntry) {
  TRecentWebs recent(setup_);
  std::vector<fs::path> webs;
  for (int i = 0; i < 8; ++i) {
    webs.push_back(MakeWeb("w" + std::to_string(i), "Web " + std::to_string(i)));
    recent.Add(webs.back(), nullptr);
  }
  recent.Add(webs[2], nullptr);
  ASSERT_EQ(recent.Paths().size(), 8);
  EXPECT_EQ(recent.Paths().front().toStdString(), webs[2].string());
  EXPECT_EQ(recent.Titles().front(), "Web 2");
  EXPECT_EQ(recent.Paths()[1].toStdString(), webs[7].string());
  recent.Remove(webs[7].string());
  EXPECT_EQ(recent.Paths().size(), 7);
  EXPECT_EQ(recent.Titles()[1], "Web 6");
  ASSERT_TRUE(recent.Save());
  const std::string saved = test::ReadFileBytes(File());
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 7);
  EXPECT_EQ(saved.substr(0, saved.find('\n')), webs[2].string());
  // Read back as written.
  TRecentWebs again(setup_);
  again.Load(nullptr);
  EXPECT_EQ(again.Paths(), recent.Paths());
  EXPECT_EQ(again.Titles(), recent.Titles());
}

TEST_F(RecentWebsTest, TitlesComeFromTheOpenWebTheFileOrTheFolderAndAreCut) {
  // No title yet: the folder, by its end when long.
  const fs::path untitled = MakeWeb("un dossier de travail au nom assez long/sans titre", "");
  const QString folder = TRecentWebs::TitleOf(untitled.string(), nullptr);
  EXPECT_TRUE(folder.startsWith("...")) << folder.toStdString();
  EXPECT_TRUE(folder.endsWith("/sans titre")) << folder.toStdString();
  EXPECT_LE(folder.size(), 3 + TRecentWebs::kFolderMax);
  const fs::path bare = MakeWeb(std::string(40, 'x') + "-fin", "");
  EXPECT_EQ(TRecentWebs::TitleOf(bare.string(), nullptr), "..." + QString(28, 'x') + "-fin");
  // A long title: its first characters.
  const fs::path longer = MakeWeb("long", std::string(40, 'y'));
  EXPECT_EQ(TRecentWebs::TitleOf(longer.string(), nullptr), QString(32, 'y') + "...");
  // The open web's own title, not what its file said when last saved.
  TWeb open;
  ASSERT_EQ(open.Open(untitled), wlOk);
  open.SetTitle("Ouvert");
  EXPECT_EQ(TRecentWebs::TitleOf(untitled.string(), &open), "Ouvert");
  // Not a capture file: its folder.
  const fs::path other = fs::path(work_) / "autre" / "local.web";
  test::WriteFileBytes(other, "pas un web");
  EXPECT_TRUE(TRecentWebs::TitleOf(other.string(), nullptr).endsWith("/autre"));
}

// Two webs of one site, with one title, each name their folder (by its
// end, where they differ), and read the same after a restart; alone again,
// the title is enough.
TEST_F(RecentWebsTest, WebsOfOneTitleAreToldApartByTheirFolders) {
  const std::string deep = "un dossier de travail au nom assez long/";
  const fs::path first = MakeWeb(deep + "site", "Le site"), second = MakeWeb(deep + "site (2)", "Le site");
  const fs::path third = MakeWeb("autre", "Un autre");
  TRecentWebs recent(setup_);
  recent.Add(first, nullptr);
  recent.Add(third, nullptr);
  recent.Add(second, nullptr);
  ASSERT_EQ(recent.Titles().size(), 3);
  EXPECT_TRUE(recent.Titles()[0].startsWith("Le site - ...")) << recent.Titles()[0].toStdString();
  EXPECT_TRUE(recent.Titles()[0].endsWith("/site (2)")) << recent.Titles()[0].toStdString();
  EXPECT_EQ(recent.Titles()[1], "Un autre");
  EXPECT_TRUE(recent.Titles()[2].endsWith("/site")) << recent.Titles()[2].toStdString();
  ASSERT_TRUE(recent.Save());
  TRecentWebs again(setup_);
  again.Load(nullptr);
  EXPECT_EQ(again.Titles(), recent.Titles());
  // The open one renamed: both read their titles alone.
  TWeb open;
  ASSERT_EQ(open.Open(second), wlOk);
  open.SetTitle("Le site, deuxième");
  again.Retitle(open);
  EXPECT_EQ(again.Titles(), (QStringList{"Le site, deuxième", "Un autre", "Le site"}));
  again.Remove(third.string());
  EXPECT_EQ(again.Titles(), (QStringList{"Le site, deuxième", "Le site"}));
}

TEST_F(RecentWebsTest, AFailedSaveKeepsTheListOnDisk) {
  const fs::path a = MakeWeb("a", "A");
  TRecentWebs recent(setup_);
  recent.Add(a, nullptr);
  ASSERT_TRUE(recent.Save());
  const std::string before = test::ReadFileBytes(File());
  // The work folder moved to a place that cannot be written.
  const std::string kept = setup_.WorkPath;
  setup_.WorkPath = (root_.path() / "missing" / "deeper").string() + "/";
  recent.Add(MakeWeb("b", "B"), nullptr);
  EXPECT_FALSE(recent.Save());
  setup_.WorkPath = kept;
  EXPECT_EQ(test::ReadFileBytes(File()), before);
}

}  // namespace
}  // namespace qlon::shell
