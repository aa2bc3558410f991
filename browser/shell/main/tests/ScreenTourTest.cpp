// The program as a new user first sees it: the main window at the size it
// takes on a first start, on each page a person opens from the tree and the
// menus. Every view is written as a PNG under build/screens for a person to
// look at ("Tour-*.png"), and checked for what needs no person: no text
// wider than its widget, no framework button in English, the help page's
// title shown, the first web of a list readable.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QScrollBar>
#include <QScreen>
#include <QTest>

#include "DNewFolder.h"
#include "DlgAbout.h"
#include "DlgChooseCapture.h"
#include "DlgFilter.h"
#include "DlgMime.h"
#include "DlgProfile.h"
#include "DlgStop.h"
#include "Mime.h"
#include "Options.h"
#include "DlgHelp.h"
#include "DlgScheduler.h"
#include "DlgTaskWeb.h"
#include "DlgWeb.h"
#include "MainWindowFixture.h"
#include "ScreenCheck.h"
#include "ScreenShot.h"
#include "WCheckListBox.h"
#include "WTree.h"
#include "WebTree.h"

namespace qlon::test {
namespace {

class ScreenTourTest : public MainWindowFixture {
 protected:
  // The first start: no place stored, the window shown.
  void Start() {
    Make();
    win_->show();
    ASSERT_TRUE(Pump([&] { return HelpWindow() && HelpWindow()->isVisible(); }, 5));
  }
  // The page of a tree node, as a click on it shows it.
  void ShowPage(int tag) {
    ASSERT_TRUE(Probe().Tree()->SelectPage(tag, true)) << tag;
    Probe().TreeTimerTimer();
    QCoreApplication::processEvents();
  }
  // Writes the view and checks what a person would otherwise have to see.
  void Look(QWidget& view, const std::string& name) {
    QCoreApplication::processEvents();
    EXPECT_TRUE(SaveScreenShot(view, QString::fromStdString("Tour-" + name)));
    for (const std::string& clipped : ClippedTexts(view)) ADD_FAILURE() << name << ": " << clipped;
    for (const std::string& english : EnglishButtons(view)) ADD_FAILURE() << name << ": " << english;
  }
  // The pages of the web tree whose caption the tree is too narrow for (not
  // the names of captured images and maps, which are the web's own).
  std::vector<std::string> ClippedPages() {
    TWebTree& tree = *Probe().Tree();
    std::vector<std::string> clipped;
    tree.IterateNodes(tree.Root(), [&](controls::TWTreeNode* n) {
      const bool named = dynamic_cast<TImageNode*>(n) || dynamic_cast<TMapNode*>(n);
      if (n != tree.Root() && !named && tree.NodeWidth(n) > tree.viewport()->width())
        clipped.push_back(n->GetCaption().toStdString());
      return true;
    });
    return clipped;
  }
  // A job of one step in the scheduler, due tomorrow.
  void AddJob(const fs::path& web) {
    TScheduler& scheduler = Probe().DlgScheduler()->Scheduler();
    {
      auto lock = scheduler.LockTree();
      scheduler.Root().AddChild(CaptureJob(scheduler, web, kActionCapture | kActionResolveLinks, 86400000));
    }
    QCoreApplication::processEvents();
  }
};

TEST_F(ScreenTourTest, TheWindowOfAFirstStartShowsEveryPageWhole) {
  Start();
  // Centred on the screen (its frame, give or take the title bar), at least
  // at the size of the settings, larger when the docked forms need it.
  const QRect screen = win_->screen()->availableGeometry();
  EXPECT_NEAR(win_->frameGeometry().center().x(), screen.center().x(), 4);
  EXPECT_NEAR(win_->frameGeometry().center().y(), screen.center().y(), 4);
  EXPECT_GE(win_->width(), 665);
  EXPECT_GE(win_->height(), 480);

  // The help, with the title of its page.
  EXPECT_EQ(HelpWindow()->InfoLabel->text(), "Sommaire de l'aide");
  EXPECT_TRUE(HelpWindow()->InfoLabel->isVisible());
  Look(*win_, "Help");

  // A web: its capture page, its pages, its options page by page (the
  // configuration page from the form's own list: the tree has no node for it).
  Site();
  Probe().OpenWebFile(MakeWeb("site", server_.Url("/"), "Site de test").string());
  ASSERT_TRUE(Probe().Road().Run(kCaptureMissing | kCaptureNoResolve, nullptr, true));
  ShowPage(tpWeb);
  Look(*win_, "Capture");
  ShowPage(tpPages);
  Look(*win_, "Pages");
  for (int tag : {tpOptions, tpCaptureFolder, tpExploration, tpFileTypes, tpSizeLimits, tpFilters, tpOtherOptions}) {
    ShowPage(tag);
    ASSERT_NE(Probe().DlgWeb(), nullptr);
    ASSERT_TRUE(Probe().CfgWebFrame()->isVisible());
    Look(*win_, "Options-" + std::to_string(tag));
  }
  Probe().DlgWeb()->PageList->setCurrentRow(shell::TDlgWeb::pgProfile);
  ASSERT_EQ(Probe().DlgWeb()->CurrentPage(), shell::TDlgWeb::pgProfile);
  Look(*win_, "Options-" + std::to_string(tpCaptureKind));

  // The preferences, page by page.
  for (int tag = tpPreferences; tag <= tpFolders; ++tag) {
    ShowPage(tag);
    Look(*win_, "Preferences-" + std::to_string(tag));
  }

  // The scheduler with a job: the job shown is the one selected, its
  // commands are there.
  AddJob(MakeWeb("other", server_.Url("/a.htm"), "Autre site"));
  ShowPage(tpScheduler);
  ASSERT_TRUE(Probe().SchedulerFrame()->isVisible());
  EXPECT_FALSE(Probe().DlgScheduler()->TaskLabel->text().isEmpty());
  // Its row may be too narrow for its caption: the details give it whole.
  const QString row = Probe().DlgScheduler()->TaskView->GetSelectedNode()->GetCaption();
  EXPECT_TRUE(row.endsWith(Probe().DlgScheduler()->TaskTextLabel->text())) << row.toStdString();
  EXPECT_FALSE(Probe().DlgScheduler()->TaskTextLabel->text().isEmpty());
  EXPECT_TRUE(Probe().DlgScheduler()->AddWebBtn->isEnabled());
  Look(*win_, "Scheduler");
}

// The test platform's screen is 800 pixels wide: too narrow for the tree
// and the docked forms side by side. On a screen as wide as a person's the
// tree of a first start shows every page caption whole: the same tests, in
// a child process on a screen of 1280x900.
TEST_F(ScreenTourTest, OnAWideScreenTheTreeShowsEveryPageCaptionWhole) {
  const fs::path config = fs::path(work_).parent_path().parent_path() / "screen.json";
  WriteFileBytes(config, R"({"screens": [{"name": "wide", "x": 0, "y": 0, "width": 1280, "height": 900,
                                           "logicalDpi": 96}]})");
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Named from the child's folder: the platform reads its setting as
  // Latin-1, and the temporary folder's path may hold other characters.
  env.insert("QT_QPA_PLATFORM", "offscreen:configfile=screen.json");
  child.setProcessEnvironment(env);
  child.setWorkingDirectory(QString::fromStdString(config.parent_path().string()));
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_also_run_disabled_tests", "--gtest_filter=ScreenTourTest.DISABLED_OnAWideScreen*"});
  ASSERT_TRUE(child.waitForFinished(120000));
  const std::string out = child.readAll().toStdString();
  EXPECT_EQ(child.exitCode(), 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

TEST_F(ScreenTourTest, DISABLED_OnAWideScreenTheTreeOfAFirstStart) {
  ASSERT_GE(QGuiApplication::primaryScreen()->availableGeometry().width(), 1280);
  Start();
  // The help's chapters.
  EXPECT_EQ(ClippedPages(), std::vector<std::string>{});
  // A web's pages and its options.
  Site();
  Probe().OpenWebFile(MakeWeb("site", server_.Url("/"), "Site de test").string());
  ASSERT_TRUE(Probe().Road().Run(kCaptureMissing | kCaptureNoResolve, nullptr, true));
  ShowPage(tpFilters);
  ASSERT_TRUE(Probe().Tree()->FindNodeByTag(tpFilters)->IsShown());
  EXPECT_EQ(ClippedPages(), std::vector<std::string>{});
  Look(*win_, "Wide-Options");
}

TEST_F(ScreenTourTest, TheAboutBoxAndTheListOfWebsReadWell) {
  Start();
  bool seen = false;
  Probe().ExecDialog() = [&](QDialog& dialog) {
    if (auto* about = dynamic_cast<TDlgAbout*>(&dialog)) {
      seen = true;
      about->show();
      Look(*about, "About");
    }
    return int(QDialog::Rejected);
  };
  Probe().MenuHelpAbout()->trigger();
  EXPECT_TRUE(seen);

  // Three recent webs, a job; the list dialog from the job's menu, right
  // after a click on the job. The webs lie deep enough that no row holds
  // its whole path: each must still be told from the others by its end.
  const std::string deep = "Captures de la documentation de référence/";
  for (const char* name : {"premier", "deuxième", "troisième"})
    Probe().OpenWebFile(MakeWeb(deep + name, server_.Url("/"), std::string("Web ") + name).string());
  AddJob(fs::path(work_) / (deep + "premier") / "local.web");
  ShowPage(tpScheduler);
  TDlgScheduler& scheduler = *Probe().DlgScheduler();
  scheduler.TaskView->ClearSelection();
  scheduler.RefreshDetails();
  ASSERT_FALSE(scheduler.MenuAddWebList->isEnabled());
  QTest::mouseClick(scheduler.TaskView->viewport(), Qt::LeftButton, {},
                    scheduler.TaskView->CellRect(0, 0).center());
  ASSERT_TRUE(scheduler.MenuAddWebList->isEnabled());
  seen = false;
  scheduler.ExecDialog = [&](QDialog& dialog) {
    auto& list = dynamic_cast<TDlgTaskWeb&>(dialog);
    seen = true;
    list.show();
    list.WebList->setFocus();
    EXPECT_EQ(list.WebList->count(), 3);
    EXPECT_GT(FirstItemContrast(*list.WebList, TWCheckListBox::kTextIndent), 100);
    Look(list, "WebList");
    EXPECT_FALSE(list.WebList->horizontalScrollBar()->isVisible());
    for (int i = 0; i < list.WebList->count(); ++i) {
      const QListWidgetItem& item = *list.WebList->item(i);
      EXPECT_GT(list.WebList->fontMetrics().horizontalAdvance(item.text()), list.WebList->viewport()->width());
      EXPECT_EQ(item.toolTip(), item.text());
    }
    return int(QDialog::Rejected);
  };
  scheduler.MenuAddWebList->trigger();
  EXPECT_TRUE(seen);
}

// The small dialogs with what a person puts in them: every caption, name
// and choice reads whole.
TEST_F(ScreenTourTest, TheSmallDialogsShowTheirTextsWhole) {
  Start();
  TProfileList profiles(fs::path(work_) / "profils.ini");
  TOptions options;
  shell::TDlgProfileList profile(profiles, options);
  TMimeList list;
  shell::TDlgMime mime(*list.GetItem(list.AddType("image/svg+xml", "svg,svgz", 0, mcImage, true)));
  shell::TDlgFilter filter("http://documentation.exemple.org/postgresql/15/interactive/index.html");
  shell::TDlgChooseCapture choose(kCaptureMissing | kCaptureUpdate);
  TDlgStop stop;
  controls::TDlgNewFolder folder;
  folder.CurrentFolderLabel->setText("/home/utilisateur/Quillon/Webs/documentation");
  const std::pair<QDialog*, const char*> dialogs[] = {{&profile, "Profiles"}, {&mime, "Mime"},
                                                      {&filter, "Filter"},    {&choose, "ChooseCapture"},
                                                      {&stop, "Stop"},        {&folder, "NewFolder"}};
  for (const auto& [dialog, name] : dialogs) {
    dialog->show();
    Look(*dialog, name);
    dialog->hide();
  }
}

}  // namespace
}  // namespace qlon::test
