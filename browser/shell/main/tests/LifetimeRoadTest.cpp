// State that outlives what it points at or its fault, made on purpose
// through the program's own road: a tree page served after the tree was
// rebuilt under it, a scheduled job or a capture message arriving while a
// command holds the web or after the web was replaced, a damaged
// "scheduler.dat", a move or a copy killed on the way, a scheduled step
// whose web is gone.
#include <signal.h>
#include <sys/inotify.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QtTest/QTest>
#include <atomic>
#include <thread>

#include "CaptureFixture.h"
#include "DlgHelp.h"
#include "FileEvents.h"
#include "DlgSysTree.h"
#include "DlgWeb.h"
#include "Htmlview.h"
#include "MainWindowFixture.h"
#include "Scheduler.h"
#include "ScreenShot.h"
#include "WebTree.h"

namespace qlon {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;

class LifetimeProgramTest : public test::ProgramFixture {};

class LifetimeRoadTest : public test::MainWindowFixture {
 protected:
  // A click on the tree's row of the node, as a person makes it.
  void ClickNode(controls::TWTreeNode* node) {
    TWebTree* tree = Probe().Tree();
    const int row = tree->Model().RowOf(node);
    ASSERT_GE(row, 0);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->CellRect(0, row).center());
  }
  // The tree's help page of the file; nullptr when none.
  THtmlNode* HelpNode(const fs::path& file) {
    THtmlNode* found = nullptr;
    Probe().Tree()->IterateNodes(Probe().Tree()->Root(), [&](controls::TWTreeNode* n) {
      if (auto* h = dynamic_cast<THtmlNode*>(n); h && h->FileName == file.string()) found = h;
      return !found;
    });
    return found;
  }
};

// The tree timer's tick comes while a shortcut handed over by a second
// instance waits (a busy machine): showing the page runs the event loop,
// the shortcut's damaged web is refused and the tree rebuilt. The page the
// person chose is shown all the same, and stays chosen in the tree.
TEST_F(LifetimeRoadTest, APageChosenInTheTreeIsShownWhenTheTreeIsRebuiltBeforeItsTurn) {
  const fs::path web = MakeWeb("abime", "http://127.0.0.1:1/");
  test::WriteFileBytes(web, "<html>pas un web</html>");
  const fs::path wbs = MakeShortcut(web, 1, false, false);
  Make();
  win_->show();
  ASSERT_GE(Probe().Tree()->HelpFiles().size(), 2u);
  const fs::path chapter = Probe().Tree()->HelpFiles().back();
  THtmlNode* node = HelpNode(chapter);
  ASSERT_NE(node, nullptr);
  ClickNode(node);
  ASSERT_TRUE(Probe().TreeTimer()->isActive());

  HandOver({wbs.string()});
  Probe().TreeTimerTimer();  // its tick, before the hand-over's turn

  ASSERT_EQ(Captions(), std::vector<std::string>{"Raccourci de capture"});
  EXPECT_NE(boxes_.shown[0].text.find("ne peut pas être ouvert"), std::string::npos) << boxes_.shown[0].text;
  ASSERT_NE(HelpWindow(), nullptr);
  EXPECT_EQ(fs::path(HelpWindow()->Viewer->GetCurrentFile().toStdString()), chapter);
  EXPECT_EQ(Probe().PageTag(), tpHelpPage);
  auto* selected = dynamic_cast<THtmlNode*>(Probe().Tree()->GetSelectedNode());
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->FileName, chapter.string()) << "the same page, not the first of its kind";
}

// The tree's tick of the start, served before a web is open (a busy
// machine), leaves the page the window shows next to say which page it is.
TEST_F(LifetimeRoadTest, TheStartsTreeTickServedEarlyLeavesThePageToTheViewsShownAfter) {
  Site();
  const fs::path web = MakeWeb("site", server_.Url("/"));
  Make();
  win_->show();
  Probe().TreeTimerTimer();
  EXPECT_EQ(Probe().PageTag(), tpHelp);
  OpenFromTheMenu(web);
  StartCaptureFromTheMenu();
  ASSERT_TRUE(CapturedAll(3));
  EXPECT_TRUE(Probe().CaptureFrame()->isVisible());
  EXPECT_EQ(Probe().Tree()->GetPage(), int(tpWeb));
  EXPECT_EQ(Probe().PageTag(), tpWeb);
}

// A job comes due while Web > Copier... keeps the web (its folder dialog
// is open): it waits, and runs once the copy is done, on its own web.
TEST_F(LifetimeRoadTest, AJobThatComesDueWhileACommandHoldsTheWebWaitsForIt) {
  Site();
  const fs::path first = MakeWeb("premier", server_.Url("/"));
  const fs::path second = MakeWeb("second", server_.Url("/"));
  Make();
  win_->show();
  OpenFromTheMenu(first);
  TScheduler& scheduler = Probe().DlgScheduler()->Scheduler();
  // The starts the scheduler offers the window (the job's, then its step's).
  std::atomic<int> offers = 0;
  const auto start = scheduler.OnTaskStart;
  scheduler.OnTaskStart = [&, start](TTask& task) {
    ++offers;
    return start(task);
  };
  TTask* job = nullptr;
  const fs::path copy = fs::path(work_) / "copie";
  bool waited = false;
  Probe().ExecDialog() = [&](QDialog& dialog) {
    auto* dir = dynamic_cast<controls::TDlgDir*>(&dialog);
    if (!dir) return AnswerDialog(dialog);
    {
      auto lock = scheduler.LockTree();
      job = scheduler.Root().AddChild(CaptureJob(scheduler, second, kActionCapture, -1000));
    }
    // The person takes a while to choose: the job comes due meanwhile, and
    // a second start is offered at the next poll.
    EXPECT_TRUE(Pump([&] { return offers >= 2; }, 30));
    waited = win_->CurrentWeb() && win_->CurrentWeb()->Path() == first && !Probe().Road().Running();
    dir->SetPath(QString::fromStdString(copy.string()));
    return int(QDialog::Accepted);
  };
  Probe().MenuWebCopy()->trigger();
  EXPECT_TRUE(waited) << "the web stayed while the dialog was open";
  ASSERT_FALSE(boxes_.shown.empty());
  EXPECT_EQ(boxes_.shown.front().text, "Le Web a été copié dans " + copy.string() + ".");
  EXPECT_EQ(RetrievedIn(copy / "local.web"), 0u);
  ASSERT_TRUE(Pump([&] {
    auto lock = scheduler.LockTree();
    return job->LastEnd != 0 && job->GetState() == tsWaiting;
  }, 30));
  scheduler.OnTaskStart = start;
  ASSERT_NE(win_->CurrentWeb(), nullptr);
  EXPECT_EQ(win_->CurrentWeb()->Path(), second);
  EXPECT_EQ(win_->CurrentWeb()->RetrievedCount, 3u);
  EXPECT_EQ(RetrievedIn(first), 0u);
}

// A scheduled step opened its web and posted its capture (start afresh);
// before the message's turn another web replaced it (a command line handed
// over). The capture never runs on the other web, and the step ends with
// the reason instead of staying "running".
TEST_F(LifetimeRoadTest, ACaptureMessageNeverRunsOnTheWebThatReplacedItsOwn) {
  Site();
  const fs::path kept = MakeWeb("garde", server_.Url("/"));
  const fs::path asked = MakeWeb("demande", server_.Url("/"));
  Make();
  win_->show();
  OpenFromTheMenu(kept);
  StartCaptureFromTheMenu();
  ASSERT_TRUE(CapturedAll(3));
  TScheduler& scheduler = Probe().DlgScheduler()->Scheduler();
  const auto start = scheduler.OnTaskStart;
  scheduler.OnTaskStart = [&, start](TTask& task) {
    const bool answer = start(task);
    if (dynamic_cast<TTaskWeb*>(&task)) Probe().OpenWebFile(kept.string());
    return answer;
  };
  auto due = CaptureJob(scheduler, asked, kActionReset | kActionCapture, -1000);
  TTask* job = due.get();
  TTask* step = job->GetChild(0);
  ASSERT_TRUE(JobRanToItsEnd(std::move(due)));
  scheduler.OnTaskStart = start;
  EXPECT_FALSE(Probe().Road().Running());
  ASSERT_NE(win_->CurrentWeb(), nullptr);
  EXPECT_EQ(win_->CurrentWeb()->Path(), kept);
  EXPECT_EQ(win_->CurrentWeb()->RetrievedCount, 3u) << "not started afresh";
  EXPECT_EQ(RetrievedIn(asked), 0u);
  auto lock = scheduler.LockTree();
  EXPECT_EQ(step->GetState(), tsError);
  std::string journal;
  for (const std::string& line : job->LoadJournal()) journal += line + "\n";
  EXPECT_NE(journal.find("#Erreur au chargement du Web ( le web " + asked.string() +
                         " a été fermé avant le début de sa capture )"),
            std::string::npos)
      << journal;
}

// The docked configuration refuses to leave its address page (no address)
// and says so in a box; a scheduled step comes due meanwhile and takes the
// window to its own web. The configuration of the web that went is freed
// only once its refusal has returned.
TEST_F(LifetimeRoadTest, AStepThatComesDueWhileTheConfigurationRefusesItsPageTakesTheWindow) {
  Site();
  const fs::path first = MakeWeb("premier", server_.Url("/"));
  const fs::path second = MakeWeb("second", server_.Url("/"));
  Make();
  win_->show();
  OpenFromTheMenu(first);
  ASSERT_TRUE(Probe().Tree()->SelectPage(tpOptions));
  Probe().TreeTimerTimer();
  ASSERT_NE(Probe().DlgWeb(), nullptr);
  Probe().DlgWeb()->Pages.Url->UrlCombo->setEditText("");
  TScheduler& scheduler = Probe().DlgScheduler()->Scheduler();
  // Each refusal stays on the screen until the step's web is open, or a
  // while when the step waits (the window holds the web).
  struct SlowPerson : platform::MessageBoxHandler {
    std::function<void()> reading;
    std::vector<std::string> captions;
    platform::MessageBoxHandler* previous = platform::SetMessageBoxHandler(this);
    ~SlowPerson() override { platform::SetMessageBoxHandler(previous); }
    int Show(const platform::MessageBoxRequest& request) override {
      captions.push_back(request.caption);
      if (reading) reading();
      return request.DefaultButton();
    }
  } person;
  person.reading = [&] {
    if (!Probe().Road().Running() && win_->CurrentWeb() && win_->CurrentWeb()->Path() == first)
      Pump([&] { return win_->CurrentWeb() && win_->CurrentWeb()->Path() == second; }, 2);
  };
  {
    auto lock = scheduler.LockTree();
    scheduler.Root().AddChild(CaptureJob(scheduler, second, kActionCapture, -1000));
  }
  ASSERT_TRUE(Probe().Tree()->SelectPage(tpCaptureFolder));
  Probe().TreeTimerTimer();
  ASSERT_FALSE(person.captions.empty());
  EXPECT_EQ(person.captions.front(), shell::TDlgWeb::kUrlErrorCaption);
  ASSERT_TRUE(Pump([&] {
    const TWeb* web = win_->CurrentWeb();
    return web && web->Path() == second && !Probe().Road().Running() && web->RetrievedCount == 3;
  }, 30));
  // What configuration is docked is the open web's.
  if (Probe().DlgWeb()) {
    EXPECT_EQ(Probe().DlgWeb()->Web(), win_->CurrentWeb());
  }
  person.reading = nullptr;
}

// ---------------------------------------------------------------- scheduler.dat

// "scheduler.dat" in the work folder: `jobs` jobs a month ahead, each with
// one step on the web.
void ScheduleSteps(const fs::path& work, const fs::path& web, int jobs) {
  TSchedulerConfig config;
  config.WorkFolder = work;
  TScheduler scheduler(config);
  for (int n = 0; n < jobs; ++n) {
    auto job = std::make_unique<TTask>(&scheduler);
    job->StartKind = skOnce;
    job->StartDate = QDateTimeToDateTime(QDateTime::currentDateTime().addDays(30));
    auto step = std::make_unique<TTaskWeb>(&scheduler);
    step->WebPath = web.string();
    job->AddChild(std::move(step));
    scheduler.Root().AddChild(std::move(job));
  }
  EXPECT_TRUE(scheduler.SaveTasks());
}

// "scheduler.dat" in the work folder with two jobs, cut short inside the
// second: its bytes.
std::string CutSchedulerFile(const fs::path& work, const fs::path& web) {
  ScheduleSteps(work, web, 2);
  std::string bytes = ReadFileBytes(work / "scheduler.dat");
  bytes.resize(bytes.size() - 3);
  test::WriteFileBytes(work / "scheduler.dat", bytes);
  return bytes;
}

size_t JobsIn(const fs::path& work) {
  TSchedulerConfig config;
  config.WorkFolder = work;
  TScheduler scheduler(config);
  EXPECT_EQ(scheduler.LoadNote(), "");
  return size_t(scheduler.Root().GetChildCount());
}

std::string CutFileNote(const fs::path& file) {
  return "Le fichier des travaux en différé " + file.string() +
         " est endommagé (fin de fichier inattendue) : seule la première tâche a pu être lue ; il a été mis de côté "
         "sous " + file.string() + ".bad.";
}

// Unattended (a shortcut run with no screen): the damage is said where a
// script reads it, the status is 1, the file is kept aside and the job read
// whole is what the program saves in its place.
TEST_F(LifetimeProgramTest, ADamagedSchedulerFileIsSetAsideAndSaidToAScript) {
  Site();
  const fs::path web = MakeWeb("site", server_.Url("/"));
  const fs::path file = fs::path(work_) / "scheduler.dat";
  const std::string damaged = CutSchedulerFile(work_, web);
  QProcess* p = Start({QString::fromStdString(MakeShortcut(web, 1, false, true).string())});
  ASSERT_TRUE(Finished(p, 60)) << Errors(p);
  EXPECT_EQ(p->exitCode(), 1) << Errors(p);
  EXPECT_EQ(OwnLines(p), std::vector<std::string>{"qlon98: [Travaux en différé] " + CutFileNote(file)}) << Errors(p);
  EXPECT_EQ(ReadFileBytes(file.string() + ".bad"), damaged);
  EXPECT_EQ(JobsIn(work_), 1u);
  EXPECT_EQ(RetrievedIn(web), 3u) << "the shortcut's run went on";
}

// On a screen: a box says it, and the scheduler's window keeps saying it
// above the job that was read.
TEST_F(LifetimeRoadTest, ADamagedSchedulerFileIsSaidInABoxAndInTheSchedulersWindow) {
  const fs::path file = fs::path(work_) / "scheduler.dat";
  const std::string damaged = CutSchedulerFile(work_, MakeWeb("site", "http://127.0.0.1:1/"));
  Make();
  win_->show();
  ASSERT_EQ(Captions(), std::vector<std::string>{"Travaux en différé"});
  EXPECT_EQ(boxes_.shown[0].text, CutFileNote(file));
  TDlgScheduler* window = Probe().DlgScheduler();
  Probe().Tree()->SelectPage(tpScheduler, true);
  Probe().TreeTimerTimer();
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->LoadNoteLabel->isVisible());
  EXPECT_EQ(window->LoadNoteLabel->text().toStdString(), CutFileNote(file));
  EXPECT_EQ(window->TaskView->Root()->ChildCount(), 1);
  test::SaveScreenShot(*win_, "SchedulerDamagedFile");
  EXPECT_EQ(ReadFileBytes(file.string() + ".bad"), damaged);
  win_.reset();
  EXPECT_EQ(JobsIn(work_), 1u);
}

// ---------------------------------------------------------------- a move or a copy killed

constexpr const char* kPagesHost = "http://h.example/";

// A captured web of `pages` pages under "h.example/pages", each with its
// file, in its own folder of the work folder; its capture file.
fs::path PagesWeb(const fs::path& work, int pages) {
  const fs::path folder = work / "pages";
  fs::create_directories(folder);
  TWeb web;
  web.Options.SetDefault(0);
  web.StartEntries = {{std::string(kPagesHost), "", "", ""}};
  web.SetTitle("Pages");
  web.CreateNew(folder / "local.web");
  for (int i = 0; i < pages; ++i) {
    const std::string name = "h.example/pages/p" + std::to_string(10000 + i) + ".htm";
    TWebFile r(&web);
    r.SetState(fsRetrieved);
    SetContentType(r, "text/html", "htm");
    r.SetLocalName(name);
    test::WriteFileBytes(folder / name, "<html>" + name + "</html>");
    web.AddUrl(kPagesHost + name.substr(10), r);
  }
  web.Save();
  web.Close();
  return folder / "local.web";
}

// The web opens with its records, each with its file.
void ExpectWhole(const fs::path& file, int pages) {
  TWeb web;
  ASSERT_EQ(web.Open(file), wlOk) << file;
  EXPECT_EQ(web.GetCount(), uint32_t(pages));
  int files = 0;
  web.ForEach([&](TWebFile& r) {
    files += r.IsRetrieved() && ReadFileBytes(r.GetLocalPath()) == "<html>" + r.GetLocalName() + "</html>";
    return true;
  });
  EXPECT_EQ(files, pages);
}

size_t FilesIn(const fs::path& folder) {
  std::error_code ec;
  return size_t(std::distance(fs::directory_iterator(folder, ec), fs::directory_iterator()));
}

class LifetimeKillTest : public LifetimeRoadTest {
 protected:
  static constexpr int kPages = 2000;
  // A first start of the program, in a child process (the test program
  // itself, running the test below), that opens the web and copies or
  // moves it to the folder through the Web menu.
  QProcess* StartChild(const fs::path& web, const fs::path& destination, bool move) {
    auto* p = new QProcess;
    children_.emplace_back(p);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QLON_TEST_WORK", QString::fromStdString(work_));
    env.insert("QLON_TEST_WEB", QString::fromStdString(web.string()));
    env.insert("QLON_TEST_DEST", QString::fromStdString(destination.string()));
    env.insert("QLON_TEST_MOVE", move ? "1" : "0");
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(QCoreApplication::applicationFilePath(),
             {"--gtest_also_run_disabled_tests", "--gtest_filter=LifetimeChild.DISABLED_*"});
    EXPECT_TRUE(p->waitForStarted(10000));
    return p;
  }
  void Kill(QProcess* p) {
    ::kill(pid_t(p->processId()), SIGKILL);
    p->waitForFinished(10000);
  }
  ~LifetimeKillTest() override {
    for (auto& p : children_)
      if (p->state() != QProcess::NotRunning) Kill(p.get());
  }
  std::vector<std::unique_ptr<QProcess>> children_;
};

// Web > Déplacer..., killed while it deletes the source (a power cut, a
// kill): the folder left behind never opens as the web, and the next start
// finds the web moved, in the recent webs and in the scheduled step that
// named it.
TEST_F(LifetimeKillTest, AMoveKilledWhileItDeletesTheSourceIsFoundMovedAtTheNextStart) {
  const fs::path web = PagesWeb(work_, kPages);
  ScheduleSteps(work_, web, 1);
  const fs::path dest = fs::path(work_) / "ailleurs";
  test::TFileEvents deleted(web.parent_path() / "h.example" / "pages", IN_DELETE);
  QProcess* child = StartChild(web, dest, true);
  ASSERT_TRUE(deleted.WaitFor(10, 120000)) << child->readAll().toStdString();
  Kill(child);
  const size_t left = FilesIn(web.parent_path() / "h.example" / "pages");
  EXPECT_GT(left, 0u) << "killed while it deleted the source";
  EXPECT_FALSE(fs::exists(web)) << "what is left of the source is no web";
  ExpectWhole(dest / "local.web", kPages);

  Make();
  win_->show();
  ASSERT_FALSE(Probe().RecentPaths().isEmpty());
  EXPECT_EQ(Probe().RecentPaths().front().toStdString(), (dest / "local.web").string());
  EXPECT_FALSE(Probe().RecentPaths().contains(QString::fromStdString(web.string())));
  {
    TScheduler& scheduler = Probe().DlgScheduler()->Scheduler();
    auto lock = scheduler.LockTree();
    ASSERT_EQ(scheduler.Root().GetChildCount(), 1);
    EXPECT_EQ(static_cast<TTaskWeb*>(scheduler.Root().GetChild(0)->GetChild(0))->WebPath, (dest / "local.web").string());
  }
  Probe().AskOpenWebFile() = [web] { return QString::fromStdString(web.string()); };
  Probe().MenuFileOpen()->trigger();
  EXPECT_EQ(win_->CurrentWeb(), nullptr);
  ASSERT_EQ(Captions(), std::vector<std::string>{"Ouverture d'un Web"});
  EXPECT_EQ(boxes_.shown[0].text, "Le web " + web.string() + " n'existe pas.");
  QAction* recent = nullptr;
  for (QAction* a : Probe().MenuFile()->actions())
    if (a->data().toInt() == 1) recent = a;
  ASSERT_NE(recent, nullptr);
  recent->trigger();
  ASSERT_NE(win_->CurrentWeb(), nullptr);
  EXPECT_EQ(win_->CurrentWeb()->Path(), dest / "local.web");
  EXPECT_EQ(win_->CurrentWeb()->GetCount(), uint32_t(kPages));
}

// Web > Copier..., killed half-way: copying again to the same folder
// through the window ends the work, nothing to clean by hand.
TEST_F(LifetimeKillTest, ACopyKilledHalfWayIsFinishedByCopyingAgain) {
  const fs::path web = PagesWeb(work_, kPages);
  const fs::path dest = fs::path(work_) / "copie";
  QProcess* child = StartChild(web, dest, false);
  const fs::path copying = dest / kCopyFolder / "h.example" / "pages";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (FilesIn(copying) < size_t(kPages / 4) && child->state() != QProcess::NotRunning &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(child->state(), QProcess::Running) << child->readAll().toStdString();
  Kill(child);
  EXPECT_FALSE(fs::exists(dest / "local.web"));
  EXPECT_LT(FilesIn(copying), size_t(kPages)) << "killed half-way";

  Make();
  win_->show();
  OpenFromTheMenu(web);
  dirAnswer_ = QString::fromStdString(dest.string());
  Probe().MenuWebCopy()->trigger();
  ASSERT_EQ(Captions(), std::vector<std::string>{"Copie d'un Web"});
  EXPECT_EQ(boxes_.shown[0].text, "Le Web a été copié dans " + dest.string() + ".");
  EXPECT_FALSE(fs::exists(dest / kCopyFolder));
  ASSERT_TRUE(Probe().CloseWeb(false));
  ExpectWhole(dest / "local.web", kPages);
  ExpectWhole(web, kPages);
}

// The program the two tests above kill: the web named by QLON_TEST_WEB,
// opened from the File menu, copied or moved (QLON_TEST_MOVE=1) to
// QLON_TEST_DEST from the Web menu.
TEST(LifetimeChild, DISABLED_CopiesOrMovesTheWebThroughTheWindow) {
  const std::string work = qEnvironmentVariable("QLON_TEST_WORK").toStdString();
  if (work.empty()) GTEST_SKIP() << "run by LifetimeKillTest";
  const QString dest = qEnvironmentVariable("QLON_TEST_DEST");
  test::WorkFolder prompt(work);
  TSetup setup(&prompt, ProgramFolder());
  platform::ScriptedMessageBoxes boxes;
  TMainWinConfig config;
  config.Arguments = StringList{};
  config.Splash = false;
  TMainWin win(setup, config);
  test::TMainWinProbe probe(win);
  probe.ExecDialog() = [&](QDialog& dialog) {
    auto* dir = dynamic_cast<controls::TDlgDir*>(&dialog);
    if (!dir) return dialog.exec();
    dir->SetPath(dest);
    return int(QDialog::Accepted);
  };
  win.show();
  probe.OpenWebFile(qEnvironmentVariable("QLON_TEST_WEB").toStdString());
  ASSERT_NE(win.CurrentWeb(), nullptr);
  (qEnvironmentVariable("QLON_TEST_MOVE") == "1" ? probe.MenuWebMove() : probe.MenuWebCopy())->trigger();
}

// A step whose web is gone when it comes due says so, in its journal and in
// the scheduler's window, and leaves the web open in the window as it is.
TEST_F(LifetimeRoadTest, AStepWhoseWebIsGoneSaysSoWhenItComesDue) {
  Site();
  const fs::path open = MakeWeb("ouvert", server_.Url("/"));
  const fs::path gone = fs::path(work_) / "parti" / "local.web";
  Make();
  win_->show();
  OpenFromTheMenu(open);
  TScheduler& scheduler = Probe().DlgScheduler()->Scheduler();
  auto due = CaptureJob(scheduler, gone, kActionCapture, -1000);
  TTask* job = due.get();
  TTask* step = job->GetChild(0);
  ASSERT_TRUE(JobRanToItsEnd(std::move(due)));
  EXPECT_TRUE(boxes_.shown.empty()) << boxes_.shown.front().text;
  ASSERT_NE(win_->CurrentWeb(), nullptr);
  EXPECT_EQ(win_->CurrentWeb()->Path(), open);
  const std::string said = "Le web " + gone.string() + " n'existe pas.";
  std::string journal;
  {
    auto lock = scheduler.LockTree();
    EXPECT_EQ(step->GetState(), tsError);
    for (const std::string& line : job->LoadJournal()) journal += line + "\n";
  }
  EXPECT_NE(journal.find("#Erreur au chargement du Web ( " + said + " )"), std::string::npos) << journal;
  TDlgScheduler* window = Probe().DlgScheduler();
  window->SelectTask(step);
  Probe().Tree()->SelectPage(tpScheduler, true);
  Probe().TreeTimerTimer();
  EXPECT_EQ(window->StateLabel->text(), "En erreur");
  EXPECT_EQ(window->ResultLabel->text().toStdString(), "Erreur au chargement du Web ( " + said + " )");
  test::SaveScreenShot(*win_, "SchedulerStepWebGone");
}

}  // namespace
}  // namespace qlon
