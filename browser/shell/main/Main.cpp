// The main window's frame: start-up and shut-down, mode and view, caption,
// toolbar, geometry, the recent webs, the command line with the hand-over
// from second instances, and the scheduler's task start and end.
#include "Main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "CapturePage.h"
#include "CommandLine.h"
#include "DockedForms.h"
#include "FormUtil.h"
#include "MainHosts.h"
#include "MapEditor.h"
#include "MessageBox.h"
#include "Mime.h"
#include "Pictures.h"
#include "Ras.h"
#include "Scheduler.h"
#include "Setup.h"
#include "ShellLinks.h"
#include "Splash.h"
#include "StatusLine.h"
#include "Unattended.h"
#include "UrlDropTarget.h"
#include "UrlPage.h"
#include "WBrowser.h"
#include "WUrlList.h"
#include "Web.h"
#include "WebShortcut.h"
#include "WindowMessage.h"

namespace fs = std::filesystem;

namespace qlon {

using namespace platform;
using shell::ProcessMessages;
using shell::ProgramBitmap;
using shell::ProgramIcon;
using shell::TWaitCursor;
using shell::kBackgroundFile;

namespace {

constexpr int kMinTrackWidth = 640;
constexpr int kMinTrackHeight = 460;
constexpr int kMinTreeWidth = 170;
// What waits for a dialog or a held web tries again after this.
constexpr int kRetryMs = 200;

QFrame* NewFrame(QWidget* parent, const char* name) {
  auto* f = new QFrame(parent);
  f->setObjectName(name);
  return f;
}

// The command line without the program: the configuration's, else the
// application's own.
StringList ProgramArguments(const TMainWinConfig& config) {
  if (config.Arguments) return *config.Arguments;
  StringList own;
  const QStringList args = QCoreApplication::arguments();
  for (int i = 1; i < args.size(); ++i) own.push_back(args[i].toStdString());
  return own;
}

void AdoptBrowserChoices(TSetup& setup) {
  // The browser the user chose in the options, kept across starts.
  if (!setup.BrowserAuto && !setup.BrowserExeName.empty()) GetBrowser().SetPath(setup.BrowserExeName);
  // The desktop's default browser heads the list the options offer, unless listed.
  if (const std::string program = FindDefaultBrowser();
      !program.empty() && std::find(setup.BrowserList.begin(), setup.BrowserList.end(), program) == setup.BrowserList.end())
    setup.BrowserList.insert(setup.BrowserList.begin(), program);
}

// The program's background picture behind the pages, when it is there.
void ShowBackground(QWidget& pages, const fs::path& programFolder) {
  QPixmap back;
  if (!back.load(QString::fromStdString((programFolder / kBackgroundFile).string()))) return;
  QPalette p = pages.palette();
  p.setBrush(QPalette::Window, back);
  pages.setPalette(p);
  pages.setAutoFillBackground(true);
}

TSchedulerConfig SchedulerConfigOf(const TSetup& setup, const fs::path& programFolder, const TMainWinConfig& config) {
  TSchedulerConfig scheduler;
  scheduler.WorkFolder = setup.WorkPath;
  scheduler.ProgramFolder = programFolder;
  scheduler.StartDelayMs = config.SchedulerStartDelayMs;
  scheduler.PollIntervalMs = config.SchedulerPollMs;
  return scheduler;
}

}  // namespace

// ---------------------------------------------------------------- creation

TMainWin::TMainWin(TSetup& setup, TMainWinConfig config, QWidget* parent)
    : QMainWindow(parent),
      setup_(setup),
      config_(std::move(config)) {
  setObjectName("MainWin");
  setWindowIcon(ProgramIcon());
  setMinimumSize(kMinTrackWidth, kMinTrackHeight);
  Asks.ExecDialog = [](QDialog& d) { return d.exec(); };
  if (!shell::TUnattended::Current()) ownUnattended_ = std::make_unique<shell::TUnattended>();
  sessionHost_ = std::make_unique<TSessionHost>(*this, setup_);
  session_ = std::make_unique<shell::TWebSession>(*sessionHost_, setup_, Unattended(), ProgramFolder());
  argumentsTimer_ = new QTimer(this);
  argumentsTimer_->setSingleShot(true);
  connect(argumentsTimer_, &QTimer::timeout, this, &TMainWin::RunPendingArguments);
  Menus = std::make_unique<shell::TMainMenus>(*this);
  BuildFrames();
  FormCreate();
}

TMainWin::~TMainWin() { FormDestroy(); }

TWeb* TMainWin::CurrentWeb() const { return session_->Web(); }

void TMainWin::BuildFrames() {
  viewsHost_ = std::make_unique<TViewsHost>(*this, setup_);
  MainSplitter = new QSplitter(Qt::Horizontal, this);
  MainSplitter->setObjectName("MainSplitter");
  setCentralWidget(MainSplitter);

  WTreeFrame = NewFrame(MainSplitter, "WTreeFrame");
  auto* treeLayout = new QVBoxLayout(WTreeFrame);
  treeLayout->setContentsMargins(0, 0, 0, 0);
  Tree = new TWebTree(viewsHost_.get(), session_->ProgramFolder(), WTreeFrame);
  Tree->setObjectName("Tree");
  treeLayout->addWidget(Tree);

  RightFrame = NewFrame(MainSplitter, "RightFrame");
  RightFrame->setFrameShape(QFrame::StyledPanel);
  auto* right = new QGridLayout(RightFrame);
  right->setContentsMargins(2, 2, 2, 2);
  MainSplitter->addWidget(WTreeFrame);
  MainSplitter->addWidget(RightFrame);
  // The page on the right is where the work is: it takes what the window
  // gains; the tree keeps its width, and never less than a readable one.
  MainSplitter->setStretchFactor(1, 1);
  MainSplitter->setChildrenCollapsible(false);
  WTreeFrame->setMinimumWidth(kMinTreeWidth * 3 / 4);

  // URL lists with the preview below.
  UrlPage = new shell::TUrlPage(*viewsHost_, setup_, this, RightFrame);

  CapturePage = new shell::TCapturePage(setup_, RightFrame);

  MapEditor = new TMapEditor(*viewsHost_, RightFrame);

  Docked = std::make_unique<shell::TDockedForms>(setup_, *RightFrame);
  // The pages fill the right-hand area; the two dialog frames have the
  // dialogs' own size at its top left (FitDockedForms). A hidden page still
  // counts in the area's least size, so that whichever is shown fits.
  for (QWidget* w : {static_cast<QWidget*>(UrlPage), static_cast<QWidget*>(CapturePage),
                     static_cast<QWidget*>(MapEditor), static_cast<QWidget*>(Docked->HelpFrame),
                     static_cast<QWidget*>(Docked->SchedulerFrame), static_cast<QWidget*>(Docked->SetupFrame),
                     static_cast<QWidget*>(Docked->CfgWebFrame)}) {
    QSizePolicy policy = w->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    w->setSizePolicy(policy);
    if (w == Docked->SetupFrame || w == Docked->CfgWebFrame)
      right->addWidget(w, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    else
      right->addWidget(w, 0, 0);
  }

  Status = std::make_unique<shell::TStatusLine>(*statusBar());

  TreeTimer = new QTimer(this);
  TreeTimer->setObjectName("TreeTimer");
  TreeTimer->setInterval(250);
  TreeTimer->setSingleShot(true);
}

void TMainWin::FormCreate() {
  // Brings the focused form forward whenever the program is activated.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive)
      if (QWidget* w = QApplication::activeWindow()) w->raise();
  });
  const StringList arguments = ProgramArguments(config_);
  if (arguments.empty() && config_.Splash) {
    auto* splash = new controls::TSplash(this);
    splash->SetPicture(QPixmap::fromImage(ProgramBitmap("SPLASH")));
    splash->Show();
  }
  connect(&GetBrowser(), &TBrowser::changed, this, [this] { Menus->BrowserBtn->setIcon(GetBrowser().SmallIcon()); });
  AdoptBrowserChoices(setup_);
  RasEntry = new TRas(this);
  roadHost_ = std::make_unique<TRoadHost>(*this, setup_, *viewsHost_);
  road_ = std::make_unique<shell::TCaptureRoad>(*roadHost_, setup_, *RasEntry, Unattended());
  UrlPage->SearchPanel->Setup();
  ShowBackground(*RightFrame, session_->ProgramFolder());
  BuildDockedForms();
  ConnectWebCommands();
  ConnectViewCommands();
  ConnectBrowserAndHelp();
  UrlPage->UrlList->LoadLayouts(setup_.IniFile());
  CapturePage->RequestList->LoadLayouts(setup_.IniFile());
  MapEditor->MapList->LoadLayouts(setup_.IniFile());

  Tree->Refresh();
  UpdateCaption();
  Menus->KeepImageRatioCheck->setChecked(setup_.KeepImageRatioFlag);
  Menus->OptionsMenuViewLastImage->setChecked(setup_.ViewLastImageFlag);
  Menus->OptionsMenuViewFrame->setChecked(setup_.ViewFrameFlag);
  MapEditor->Init();

  if (const std::string note = GlobalMimeList().LoadFromFile(setup_.MimeFile()); !note.empty())
    ShowMessageBox(note, "Types MIME", MB_OK | MB_ICONEXCLAMATION);
  if (const std::string& note = Docked->Scheduler->Scheduler().LoadNote(); !note.empty())
    ShowMessageBox(note, TDlgScheduler::kCaption, MB_OK | MB_ICONEXCLAMATION);

  RestoreGeometry();
  session_->Recent().Load(CurrentWeb());
  RebuildRecentMenu();
  RefreshState();
  ShowView(mvHome);
  SelectTreePage(tpHelp);

  Bookmarks = std::make_unique<TBookmarkList>();
  AcceptDropsAndCommandLines(arguments);
}

// The help, the options and the scheduler, docked in their frames.
void TMainWin::BuildDockedForms() {
  SetHelpHost(viewsHost_.get());
  ShowHelp(HelpTopicPage(htIndex), true);
  Docked->Build(std::make_unique<TScheduler>(SchedulerConfigOf(setup_, session_->ProgramFolder(), config_)),
                viewsHost_.get());
  TScheduler& scheduler = Docked->Scheduler->Scheduler();
  scheduler.OnTaskStart = [this](TTask& task) { return TaskStart(task); };
  scheduler.OnTaskEnd = [this](TTask& task) { return TaskEnd(task); };
  // The window's least size is the largest the forms ask for.
  Docked->Fit();
  setMinimumSize(QSize(kMinTrackWidth, kMinTrackHeight).expandedTo(minimumSizeHint()));
}

// Addresses dropped on the window, command lines handed over by second
// instances, and the program's own command line once the window is up.
void TMainWin::AcceptDropsAndCommandLines(const StringList& arguments) {
  auto* drop = new TUrlDropTarget(this);
  drop->SetActive(true);
  // The wizard runs after the drop has ended, never inside it.
  connect(drop, &TUrlDropTarget::UrlDropped, this, [this](const QString& url) {
    QMetaObject::invokeMethod(
        this, [this, url] { session_->New({.Url = url.toStdString()}, true); }, Qt::QueuedConnection);
  });
  // Second instances hand their command lines over from now on (when this
  // process is the instance).
  ListenForCommandLine(this, kProgramTitle);
  // The command line runs like a handed-over one, so its file names are
  // made absolute here, as a sender makes them.
  std::error_code ec;
  pendingArguments_ = shell::HandOverArguments(arguments, fs::current_path(ec));
  ownArgumentsPending_ = true;
  argumentsTimer_->start(0);
}

void TMainWin::FormDestroy() {
  argumentsTimer_->stop();
  SaveGeometry();
  UrlPage->UrlList->SaveLayouts(setup_.IniFile());
  CapturePage->RequestList->SaveLayouts(setup_.IniFile());
  MapEditor->MapList->SaveLayouts(setup_.IniFile());
  UrlPage->SearchPanel->Save();
  setup_.KeepImageRatioFlag = Menus->KeepImageRatioCheck->isChecked();
  setup_.ViewLastImageFlag = Menus->OptionsMenuViewLastImage->isChecked();
  setup_.ViewFrameFlag = Menus->OptionsMenuViewFrame->isChecked();
  setup_.SaveSettings();
  Docked->FreeOptions();
  road_.reset();
  delete RasEntry;
  RasEntry = nullptr;
  session_->Recent().Save();
  // A web still open (the close was refused or never asked) is saved.
  session_->Release();
  MapEditor->Free();
  TreeTimer->stop();
  UrlPage->Detach();
  Tree->OnAction = nullptr;
  Docked->DropWebConfig();
  FreeHelp();
  SetHelpHost(nullptr);
  Docked->FreeScheduler();
}

void TMainWin::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // Activation is not reliable on every platform (offscreen, some window
  // managers): the scheduler also starts once the window is shown.
  QTimer::singleShot(0, this, &TMainWin::FormActivate);
}

void TMainWin::FormActivate() {
  if (Docked->Scheduler) Docked->Scheduler->Scheduler().Resume();
}

bool TMainWin::event(QEvent* e) {
  if (e->type() == WindowMessage::Type()) {
    auto* m = static_cast<WindowMessage*>(e);
    if (m->message == WM_COPYDATA) {
      m->result = 1;
      const auto* data = reinterpret_cast<const CopyDataStruct*>(m->lParam);
      if (data && data->lpData)
        CopyData(QByteArray(static_cast<const char*>(data->lpData), qsizetype(data->cbData)));
      return true;
    }
    if (m->message == kCaptureMessage) {
      CaptureMessage(uint16_t(m->wParam), uint64_t(m->lParam));
      return true;
    }
    if (m->message == shell::TSearchPane::kSearchStartMessage) {
      UrlPage->SearchPanel->SearchStartBtnClick();
      return true;
    }
  }
  if (e->type() == QEvent::WindowActivate) FormActivate();
  return QMainWindow::event(e);
}

void TMainWin::closeEvent(QCloseEvent* e) {
  if (FormCloseQuery())
    e->accept();
  else
    e->ignore();
}

bool TMainWin::FormCloseQuery() {
  if (road_->Running()) {
    // The run holds the web: the window closes when the run has ended.
    road_->RequestClose();
    return false;
  }
  if (UrlPage->SearchPanel->Searching()) {
    // The search holds the web: it ends at its next record, then the close.
    UrlPage->SearchPanel->StopSearch();
    CloseLater();
    return false;
  }
  if (session_->Held()) {
    // A command keeps the web across a dialog or a walk (a close asked by a
    // scheduled job that ended meanwhile): the window closes after it.
    QTimer::singleShot(kRetryMs, this, &QWidget::close);
    return false;
  }
  road_->CancelDial();
  session_->Close(false);
  return true;
}

bool TMainWin::Busy() const {
  return (road_ && road_->Running()) || mode_ == mmRunning || UrlPage->SearchPanel->Searching() || session_->Held();
}

void TMainWin::CloseLater() { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); }

shell::TUnattended& TMainWin::Unattended() {
  return ownUnattended_ ? *ownUnattended_ : *shell::TUnattended::Current();
}

// ---------------------------------------------------------------- mode and view

void TMainWin::SetMode(TMainMode mode) {
  mode_ = mode;
  RefreshState();
  ProcessMessages();
}

void TMainWin::SetView(TMainView view) {
  if (view == view_) return;
  view_ = view;
  ShowView(view);
  ProcessMessages();
}

void TMainWin::ShowView(TMainView view) {
  view_ = view;
  Docked->HideAll();
  CapturePage->hide();
  MapEditor->hide();
  UrlPage->ShowView(view);
  switch (view) {
    case mvHome:
    case mvHelp:
      Docked->HelpFrame->show();
      if (view == mvHome) {
        ShowHelpInTree();
        // The page the tree selects is the page shown: a tree tick served
        // earlier (the one of the start) does not stand for it.
        if (const int tag = Tree->GetPage(); tag == tpHelp || tag == tpHelpPage) PageTag = TWebTreePage(tag);
      }
      break;
    case mvCapture:
      CapturePage->ShowPage();
      if (Tree->SelectPage(tpWeb)) PageTag = tpWeb;
      break;
    case mvMap:
      MapEditor->show();
      Tree->SelectPage(tpMaps);
      break;
    case mvWebConfig:
      Docked->CfgWebFrame->show();
      break;
    case mvSetup:
      Docked->SetupFrame->show();
      break;
    case mvScheduler:
      Docked->Scheduler->show();
      Docked->SchedulerFrame->show();
      break;
    case mvPicture:  // the URL page, above
    case mvUrls:
    case mvSearch:
    case mvBlank:
    case mvNone:
      break;
  }
}

void TMainWin::SelectTreePage(int tag) {
  Tree->SelectPage(tag, true);
  // The search pane's page must be up before the search it was asked for
  // starts, or showing it would empty the list of hits.
  if (tag == tpSearch) TreeTimerTimer();
}

void TMainWin::RefreshState() {
  if (!CurrentWeb()) mode_ = mmNoWeb;
  Tree->SetCaptureRun(mode_ == mmRunning);
  Tree->Refresh();
  Menus->ShowMode(mode_);
  RebuildRecentMenu();
  EnableMenus();
  RefreshStatusHints();
  UpdateCaption();
}

void TMainWin::RefreshStatusHints() {
  // The page shown has the first say (a list that fills, the map being
  // edited); the others show the web's folder.
  QString hint = view_ == mvMap ? MapEditor->StatusHint() : UrlPage->StatusHint();
  if (const TWeb* web = CurrentWeb(); hint.isEmpty() && web)
    hint = QString::fromStdString(web->Path().parent_path().string());
  Status->ShowHint(hint);
}

void TMainWin::UpdateCaption() {
  QString caption = QString(kProgramTitle) + " ";
  if (const TWeb* web = CurrentWeb()) {
    QString name = QString::fromStdString(web->GetTitle());
    if (name.isEmpty()) name = QString::fromStdString(web->Path().parent_path().string());
    caption += "(" + name + ")";
  }
  setWindowTitle(caption);
}

void TMainWin::DownBtnClickDispatch() {
  ProcessMessages();
  switch (mode_) {
    case mmNoWeb:
      Menus->MenuFileNew->trigger();
      break;
    case mmWebOpen:
      StartCapture();
      break;
    case mmRunning:
      StopCapture();
      break;
  }
}

// ---------------------------------------------------------------- geometry

void TMainWin::SaveGeometry() {
  // Sizes of a window never shown are the framework's defaults, not the user's.
  if (!testAttribute(Qt::WA_WState_ExplicitShowHide) && !isVisible()) return;
  setup_.TreeFrameWidth = WTreeFrame->width();
  UrlPage->SaveLayout();
  CapturePage->SaveLayout();
  // A window minimised while maximised comes back maximised.
  const Qt::WindowStates state = windowState();
  const bool minimised = state & Qt::WindowMinimized;
  const bool maximised = (state & Qt::WindowMaximized) || (minimised && maximisedUnder_);
  setup_.WindowState = maximised ? 2 : minimised ? 1 : 0;
  if (setup_.WindowState == 0) {
    setup_.Width = width();
    setup_.Height = height();
    setup_.Top = y();
    setup_.Left = x();
  }
}

void TMainWin::RestoreGeometry() {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const QSize area = available.size();
  // The tree starts wide enough for its page captions, with room for its
  // scroll bar, but takes no more than a third of the screen.
  const int captions = Tree->PageCaptionsWidth() + 2 * Tree->frameWidth() +
                       Tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Tree);
  const int treeWidth = std::clamp(captions, kMinTreeWidth, std::max(kMinTreeWidth, area.width() / 3));
  MainSplitter->setSizes({std::max(setup_.TreeFrameWidth, treeWidth), std::max(1, setup_.Width)});
  CapturePage->RestoreLayout();
  UrlPage->RestoreLayout();
  // No place stored yet (nor given by the caller): a first start.
  const bool placed = setup_.Left != 0 || setup_.Top != 0 ||
                      setup_.WindowPlaceStored();
  if (!placed) {
    // A first start: centred, at a size where every page fits with the
    // tree at its starting width.
    const QSize fit = minimumSize().expandedTo(minimumSizeHint()) +
                      QSize(std::max(0, treeWidth - WTreeFrame->minimumSizeHint().width()), 0);
    setup_.Width = std::max(setup_.Width, fit.width());
    setup_.Height = std::max(setup_.Height, fit.height());
    setup_.Left = available.x() + (area.width() - setup_.Width) / 2;
    setup_.Top = available.y() + (area.height() - setup_.Height) / 2;
  }
  const controls::TWindowBounds b =
      controls::ClampToScreen({setup_.Left, setup_.Top, setup_.Width, setup_.Height}, area.width(), area.height());
  setup_.Left = b.Left;
  setup_.Top = b.Top;
  setup_.Width = b.Width;
  setup_.Height = b.Height;
  // The normal place in every state: a window restored from a minimised or
  // maximised start takes it. It is the frame's, as SaveGeometry reads it:
  // the window does not creep by its title bar from one start to the next.
  setWindowState(Qt::WindowNoState);
  resize(std::max(b.Width, kMinTrackWidth), std::max(b.Height, kMinTrackHeight));
  move(b.Left, b.Top);
  if (setup_.WindowState == 1)
    setWindowState(Qt::WindowMinimized);
  else if (setup_.WindowState == 2)
    setWindowState(Qt::WindowMaximized);
}

void TMainWin::changeEvent(QEvent* e) {
  if (e->type() == QEvent::WindowStateChange && !(windowState() & Qt::WindowMinimized))
    maximisedUnder_ = windowState() & Qt::WindowMaximized;
  QMainWindow::changeEvent(e);
}

// The help's own node, or that of the page it shows when the person went
// on from the contents.
void TMainWin::ShowHelpInTree() {
  const TDlgHelp* help = HelpWindow();
  const QString shown = help ? help->CurrentFile() : QString();
  const bool contents =
      QFileInfo(shown).fileName().compare(QFileInfo(HelpTopicPage(htIndex)).fileName(), Qt::CaseInsensitive) == 0;
  if (shown.isEmpty() || contents || !Tree->FindHelpPage(shown.toStdString())) Tree->SelectPage(tpHelp);
}

// ---------------------------------------------------------------- recent webs

void TMainWin::RebuildRecentMenu() {
  Menus->ShowRecent(session_->Recent().Titles(), [this](int index) { session_->OpenRecent(index); });
}

// ---------------------------------------------------------------- command line

void TMainWin::CopyData(const QByteArray& data) {
  // The text ends at its NUL, and never beyond the bytes received.
  const qsizetype nul = data.indexOf('\0');
  const QString text = QString::fromUtf8(nul >= 0 ? data.left(nul) : data);
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
  StringList lines;
  for (const QString& line : text.split("\r\n", Qt::SkipEmptyParts)) lines.push_back(line.toStdString());
  // Nothing to do, or ignored during a capture; a command holding the web
  // only makes it wait.
  if (lines.empty() || (Busy() && !session_->Held())) return;
  pendingArguments_ = std::move(lines);
  ownArgumentsPending_ = false;
  argumentsTimer_->start(0);
}

void TMainWin::RunPendingArguments() {
  if (!pendingArguments_) return;
  // A modal dialog's loop, or a command holding the web, is not the place
  // to replace the web: later.
  if (QApplication::activeModalWidget() || session_->Held()) {
    argumentsTimer_->start(kRetryMs);
    return;
  }
  if (Busy()) {
    pendingArguments_.reset();
    ownArgumentsPending_ = false;
    return;
  }
  const StringList list = std::move(*pendingArguments_);
  pendingArguments_.reset();
  const bool own = std::exchange(ownArgumentsPending_, false);
  HandleArguments(&list);
  // With no screen, a command line that left no web open (one that could
  // not be read, a new web nobody could set up) leaves nothing to wait for:
  // said, then the program ends (status 1).
  if (!own || !shell::ActsOn(shell::FirstArgument(list)) || !Unattended().Has(shell::TUnattended::NoScreen) ||
      CurrentWeb() || Busy())
    return;
  if (Unattended().Failures() == 0)
    ShowMessageBox("aucun web n'a été ouvert, rien à faire sans utilisateur ; pour lancer une capture : "
                   "qlon98 /chemin/du/raccourci.wbs",
                   kProgramTitle, MB_OK | MB_ICONHAND);
  CloseLater();
}

void TMainWin::HandleArguments(const StringList* list) {
  StringList own;
  if (!list) {
    own = config_.Arguments.value_or(StringList{});
    list = &own;
  }
  const std::string arg = shell::FirstArgument(*list);
  if (arg.empty() || Busy()) return;
  // A name handed over is read in this process's current folder, not the
  // sender's: only an absolute one names the file the sender meant.
  if (list != &own && shell::IsFileArgument(arg) && fs::path(arg).is_relative()) {
    ShowMessageBox("Le fichier " + arg + " n'est pas désigné par un chemin complet : il est ignoré.", kProgramTitle,
                   MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // The file's extension decides, the first match wins; paths keep their case.
  if (shell::HasExtension(arg, ".web")) {
    session_->Open(arg, false);
  } else if (shell::HasExtension(arg, ".wbs")) {
    RunWebShortcut(arg);
  } else if (shell::HasExtension(arg, ".url")) {
    if (const std::string url = ReadInternetShortcut(arg); !url.empty()) session_->New({.Url = url}, true);
  } else if (UpperCase(arg) == "/B") {
    std::string address, title;
    if (GetBrowser().GetCurrentPage(address, title) && !address.empty()) session_->New({.Url = address}, true);
  } else if (const std::string url = shell::UrlArgument(arg); !url.empty()) {
    session_->New({.Url = url}, true);
  }
}

void TMainWin::RunWebShortcut(const std::string& path) {
  if (Busy()) return;
  TWebShortcutFile shortcut;
  std::error_code ec;
  const bool there = fs::is_regular_file(path, ec);
  if (there) shortcut.LoadFromFile(path);
  // A shortcut that closes the program runs with nobody to answer, and
  // ends the program even when its web cannot be captured.
  if (shortcut.CloseQuillonFlag) Unattended().Set(shell::TUnattended::Shortcut, true);
  // Said to the person, or where a script reads it: then, with nobody
  // there, the program ends (status 1) instead of waiting for nobody.
  const auto fail = [&](const std::string& why) {
    ShowMessageBox(why, "Raccourci de capture", MB_OK | MB_ICONHAND);
    if (Unattended().Active()) CloseLater();
  };
  const std::string named = PrintableText(path);
  if (!there) return fail("Le raccourci " + named + " n'existe pas.");
  if (shortcut.Web.empty())
    return fail("Le raccourci " + named + " ne désigne aucun web : il est vide ou endommagé.");
  if (shortcut.CaptureKind < 0 || shortcut.CaptureKind > 3)
    return fail("Le raccourci " + named + " est endommagé : sa sorte de capture (" +
                std::to_string(shortcut.CaptureKind) + ") est inconnue.");
  if (!fs::is_regular_file(shortcut.Web, ec))
    return fail("Le web " + PrintableText(shortcut.Web) + " du raccourci " + named + " n'existe pas.");
  if (shortcut.MinimizeFlag) showMinimized();
  if (const std::string failure = session_->OpenForRun(shortcut.Web); !failure.empty()) return fail(failure);
  uint16_t flags = 0;
  // With no screen nobody is left to use the window once the run is over.
  if (shortcut.CloseQuillonFlag || Unattended().Has(shell::TUnattended::NoScreen)) flags |= kCaptureClose;
  if (!shortcut.LinkResolve) flags |= kCaptureNoResolve;
  if (shortcut.CutModemFlag) flags |= kCaptureHangUp;
  // The shortcut's time limit holds for this run; the web keeps its own.
  road_->LimitNextRun(shortcut.TimeLimitFlag ? shortcut.TimeLimit : 0);
  switch (shortcut.CaptureKind) {
    case 0:
      flags |= kCaptureReset | kCaptureMissing;
      break;
    case 1:
      flags |= kCaptureMissing;
      break;
    case 2:
      flags |= kCaptureUpdate;
      break;
    case 3:
      flags |= kCaptureMissing | kCaptureUpdate;
      break;
    default:
      break;
  }
  PostCapture(flags);
}

// ---------------------------------------------------------------- scheduler

bool TMainWin::TaskStart(TTask& task) {
  // A capture holds the web: the task starts at a later poll.
  if (Busy()) return true;
  // The scheduler starts it: nobody answers, the task's journal says it.
  shell::TUnattendedScope nobody(Unattended(), shell::TUnattended::Scheduled,
                                 [&task](const std::string& line) { task.Log(line); });
  TScheduler& scheduler = Docked->Scheduler->Scheduler();
  if (auto* step = dynamic_cast<TTaskWeb*>(&task)) {
    std::string path;
    uint8_t actions;
    {
      auto lock = scheduler.LockTree();
      path = step->WebPath;
      actions = step->Actions;
    }
    if (scheduler.GetStateByte() & TScheduler::kHideProgram) showMinimized();
    if (const std::string failure = session_->OpenForStep(path, [&] { task.WriteJournal(jkWebLoad, path); });
        !failure.empty()) {
      task.SetError(teWebLoad, failure);
      return true;
    }
    uint16_t flags = kCaptureScheduled;
    if (actions & kActionReset) flags = kCaptureReset | kCaptureScheduled;
    if (actions & kActionCapture) flags |= kCaptureMissing;
    if (actions & kActionUpdate) flags |= kCaptureUpdate;
    if (!(actions & kActionResolveLinks)) flags |= kCaptureNoResolve;
    task.WriteJournal(jkWorkStart, path);
    PostCapture(flags);
    task.SetState(tsRunning);
    return true;
  }
  RunningJob = &task;
  task.WriteJournal(jkTaskStart);
  if (!setup_.UseRas && !setup_.UseActiveRas) {
    task.SetState(tsRunning);
    return true;
  }
  SetMode(mmRunning);
  task.WriteJournal(jkLineOpen);
  const TDialResult dialed = road_->Dial();
  SetMode(CurrentWeb() ? mmWebOpen : mmNoWeb);
  if (dialed == drFailed)
    task.SetError(teConnection, RasEntry->ErrorText().toStdString());
  else if (dialed != drConnected)
    task.SetError(teConnection, {});
  else
    task.SetState(tsRunning);
  return true;
}

bool TMainWin::TaskEnd(TTask& task) {
  shell::TUnattendedScope nobody(Unattended(), shell::TUnattended::Scheduled,
                                 [&task](const std::string& line) { task.Log(line); });
  if (auto* step = dynamic_cast<TTaskWeb*>(&task)) {
    task.WriteJournal(jkWorkStop);
    std::string path;
    {
      auto lock = Docked->Scheduler->Scheduler().LockTree();
      path = step->WebPath;
    }
    // Only the scheduler's own run of this web is stopped, never a user's.
    if (road_->Running())
      road_->StopScheduledRun(path);
    else
      task.SetState(tsWaiting);
    return true;
  }
  if (task.Flags & kTaskHangUp) {
    road_->HangUp(true);
    task.WriteJournal(jkLineClose);
  }
  task.SetState(tsWaiting);
  task.WriteJournal(jkTaskStop);
  RunningJob = nullptr;
  if (task.Flags & kTaskCloseProgram) CloseLater();
  return true;
}

}  // namespace qlon
