// The main window's pages and what is left of its commands: the wiring of
// the menus and the tool bar, the page of a web-tree node, the browser
// button and menu, the help menu, the web's bookmark and capture shortcut,
// and the dial-up state line. Also the host (MainHosts.h) of the URL page
// with its commands and search pane, the map editor, the web tree, the
// docked help and scheduler and the bookmarks.
//
// Tree clicks come in bursts: each restarts the 250 ms tree timer and only
// the last one is served.
#include <QAction>
#include <QColorDialog>
#include <QEvent>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include "CapturedFile.h"
#include "DlgAbout.h"
#include "DlgProfile.h"
#include "DlgRapportError.h"
#include "DlgSetup.h"
#include "DlgWeb.h"
#include "LocalPath.h"
#include "MainHosts.h"
#include "MainWebOps.h"
#include "MessageBox.h"
#include "Options.h"
#include "Ras.h"
#include "Scheduler.h"
#include "Setup.h"
#include "ShellLinks.h"
#include "StatusLine.h"
#include "Texts.h"
#include "UrlCommands.h"
#include "Urlutil.h"
#include "WBrowser.h"
#include "WUrlList.h"
#include "Web.h"
#include "WebShortcut.h"
#include "WindowMessage.h"

namespace fs = std::filesystem;

namespace qlon {

using namespace platform;

namespace {

constexpr const char* kFaqPage = "faq.htm";

// The web's pages of the Pages menu, in its folder.
constexpr const char* kHomePage = kSummaryPage;
constexpr const char* kHtmlIndexPage = "Index/_ixh01.htm";
constexpr const char* kImageIndexPage = "Index/_ixi01.htm";

// The capture-configuration page of tags 10..17, and back.
constexpr int kCfgPages[] = {shell::TDlgWeb::pgUrl,     shell::TDlgWeb::pgPath,    shell::TDlgWeb::pgProfile,
                             shell::TDlgWeb::pgExplore, shell::TDlgWeb::pgFilters, shell::TDlgWeb::pgMime,
                             shell::TDlgWeb::pgLimits,  shell::TDlgWeb::pgOther};
int CfgTagOfPage(int page) {
  for (int i = 0; i < int(std::size(kCfgPages)); ++i)
    if (kCfgPages[i] == page) return tpOptions + i;
  return tpOptions;
}

// What the page of a web-tree node needs of the node, taken while the node
// is sure to be there.
struct TNodePage {
  int Tag = 0;
  std::string ImageName;  // an image's local name
  int MapIndex = -1;
  std::string HelpFile;   // a help page's file or address
};

TNodePage PageOfNode(const controls::TWTreeNode* node) {
  TNodePage page;
  if (!node || !node->Parent()) return page;  // none, or the invisible root
  page.Tag = node->tag;
  if (const auto* image = dynamic_cast<const TImageNode*>(node)) page.ImageName = image->LocalName;
  if (const auto* map = dynamic_cast<const TMapNode*>(node)) page.MapIndex = map->MapIndex;
  if (const auto* help = dynamic_cast<const THtmlNode*>(node)) page.HelpFile = help->FileName;
  return page;
}

TWUrlListStyle StyleOfTag(int tag) {
  switch (tag) {
    case tpImages:
      return usImages;
    case tpSounds:
      return usSound;
    case tpVideos:
      return usVideo;
    case tpOthers:
      return usFile;
    case tpFiltered:
      return usFiltered;
    case tpErrors:
      return usErrors;
    default:
      return usHtml;
  }
}

QString Text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

std::string FileUrl(const fs::path& path) { return PathToFileUrl(path.string()); }

bool IsFile(const fs::path& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

// A capture shortcut to the web on the desktop, with where it went said.
void AddDesktopShortcut(const TWeb& web) {
  const fs::path desktop = GetShellFolderPath("Desktop");
  const std::string made = desktop.empty() ? std::string() : CreateWebShortcut(desktop, web.Path().string());
  if (made.empty()) {
    ShowMessageBox("Impossible de créer le raccourci de capture sur le bureau.", "Raccourci de capture",
                   MB_OK | MB_ICONHAND);
    return;
  }
  // The file gets a generic name: the user has to know where to find it.
  ShowMessageBox("Le raccourci de capture a été créé sur le bureau :\n" + made, "Raccourci de capture",
                 MB_OK | MB_ICONINFORMATION);
}

}  // namespace

// ---------------------------------------------------------------- the pages' host

void TMainWin::TViewsHost::ListOrderChanged() {
  if (controls::TWTreeNode* images = win_.Tree->ImagesFolder(); images && images->GetExpanded())
    win_.Tree->FillImages(win_.UrlPage->UrlList->List());
}

void TMainWin::TViewsHost::SearchFor(const std::string& text, int kind) {
  win_.UrlPage->SearchPanel->SearchFor(QString::fromStdString(text), kind);
}

void TMainWin::TViewsHost::RunCapture(uint16_t flags, const std::vector<std::string>& urls) {
  win_.road_->Run(flags, &urls, true);
}

void TMainWin::TViewsHost::ShowPreview(const std::string& url, const std::string& file) {
  win_.UrlPage->ShowPreview(url, file);
}

void TMainWin::TViewsHost::RestartPreview() { win_.UrlPage->RestartPreview(); }

void TMainWin::TViewsHost::WebOptionsChanged() {
  shell::TDlgWeb* config = win_.Docked->WebConfig;
  if (TWeb* web = win_.CurrentWeb(); config && web && config->Web() == web) config->LoadWeb(web);
}

fs::path TMainWin::TViewsHost::WorkFolder() { return setup_.WorkPath; }

void TMainWin::TViewsHost::PostSearchStart() {
  PostMessage(&win_, shell::TSearchPane::kSearchStartMessage, 0, 0);
}

void TMainWin::TViewsHost::StartTreeTimer() {
  win_.TreeTimer->stop();
  win_.TreeTimer->start();
}

void TMainWin::TViewsHost::TreeExpandFolder(controls::TWTreeNode* folder, bool expanded) {
  TWebTree& tree = *win_.Tree;
  if (!expanded || !folder || folder != tree.ImagesFolder()) return;
  tree.setEnabled(false);
  win_.UrlPage->UrlList->SetStyle(usImages);
  tree.FillImages(win_.UrlPage->UrlList->List());
  tree.setEnabled(true);
}

std::optional<QColor> TMainWin::TViewsHost::ChooseMapPenColor() {
  QColorDialog dlg(Qt::red, &win_);
  if (win_.Asks.ExecDialog(dlg) != QDialog::Accepted) return std::nullopt;
  return dlg.currentColor();
}

void TMainWin::TViewsHost::HelpPageChanged(const QString& file) { win_.Tree->FindHelpPage(file.toStdString()); }

void TMainWin::TViewsHost::SchedulerStatusChanged(const QString& text) { win_.Status->ShowScheduler(text); }

bool TMainWin::TViewsHost::AskYesNo(const std::string& text, const std::string& caption) {
  return ShowMessageBox(text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool TMainWin::TViewsHost::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::Resize && watched == win_.WTreeFrame)
    setup_.TreeFrameWidth = win_.WTreeFrame->width();
  return QObject::eventFilter(watched, e);
}

// ---------------------------------------------------------------- creation

// File, Web, Capture and Pages, with the tool bar's buttons for them.
void TMainWin::ConnectWebCommands() {
  const shell::TMainMenus& m = *Menus;
  connect(m.MenuFileNew, &QAction::triggered, this, [this] {
    if (session_->Close(false)) session_->New({}, true);
  });
  connect(m.MenuFileOpen, &QAction::triggered, this, [this] { session_->Open({}, false); });
  connect(m.MenuFileSave, &QAction::triggered, this, [this] {
    CommitDialogs();
    session_->Save();
  });
  connect(m.MenuFileClose, &QAction::triggered, this, [this] { session_->Close(false); });
  connect(m.MenuFileExit, &QAction::triggered, this, &QWidget::close);
  connect(m.MenuWebReset, &QAction::triggered, this, [this] { session_->AskReset(); });
  connect(m.MenuWebDelete, &QAction::triggered, this, [this] { session_->Delete(); });
  connect(m.MenuWebCopy, &QAction::triggered, this, [this] { CopyOrMoveWeb(false); });
  connect(m.MenuWebMove, &QAction::triggered, this, [this] { CopyOrMoveWeb(true); });
  connect(m.MenuWebRemoveAloneLinks, &QAction::triggered, this, &TMainWin::RemoveIsolatedLinks);
  connect(m.MenuWebAddBookmark, &QAction::triggered, this, &TMainWin::MenuWebAddBookmarkClick);
  connect(m.MenuWebAddWebShortcut, &QAction::triggered, this, [this] {
    if (!CurrentWeb()) return;
    CommitDialogs();
    AddDesktopShortcut(*CurrentWeb());
  });
  connect(m.MenuCaptureStart, &QAction::triggered, this, &TMainWin::StartCapture);
  connect(m.MenuCaptureStop, &QAction::triggered, this, &TMainWin::StopCapture);
  connect(m.MenuCaptureResolveLinks, &QAction::triggered, this, &TMainWin::MenuCaptureResolveLinksClick);
  connect(m.MenuCaptureConfig, &QAction::triggered, this, [this] { SelectTreePage(tpOptions); });
  connect(m.MenuSaveProfile, &QAction::triggered, this, &TMainWin::MenuSaveProfileClick);
  connect(m.MenuHTMLPageSommaire, &QAction::triggered, this, [this] { OpenWebPage(kHomePage); });
  connect(m.MenuHtmlPageHtml, &QAction::triggered, this, [this] { OpenWebPage(kHtmlIndexPage); });
  connect(m.MenuHtmlPageImages, &QAction::triggered, this, [this] { OpenWebPage(kImageIndexPage); });
  connect(m.MenuHtmlPageBookmark, &QAction::triggered, this, &TMainWin::MenuHtmlPageBookmarkClick);
  // Pages made since the state was last refreshed (a link resolution) count.
  connect(m.MenuHtmlPage, &QMenu::aboutToShow, this, &TMainWin::EnableMenus);

  connect(m.PageSommaireBut, &QToolButton::clicked, this, [this] { OpenWebPage(kHomePage); });
  connect(m.QuitButton, &QToolButton::clicked, this, &QWidget::close);
  // The toolbar's main button: new web, start or stop a capture by mode.
  for (QToolButton* b : {m.NewBtn, m.CaptureBtn, m.StopBtn})
    connect(b, &QToolButton::clicked, this, &TMainWin::DownBtnClickDispatch);
}

// The Options menu and the view checks, the tree, its timer and the
// dial-up state line.
void TMainWin::ConnectViewCommands() {
  const shell::TMainMenus& m = *Menus;
  // The view checks live in the Options menu and in the URL list's own
  // options menu: one state for both, kept in the settings as it changes.
  auto twin = [](QAction* a, QAction* b) {
    QObject::connect(a, &QAction::toggled, b, &QAction::setChecked);
    QObject::connect(b, &QAction::toggled, a, &QAction::setChecked);
  };
  twin(m.OptionsMenuViewFrame, UrlPage->UrlCommands->OptionsMenuViewFrame);
  twin(m.OptionsMenuViewLastImage, UrlPage->UrlCommands->OptionsMenuViewLastImage);
  connect(m.OptionsMenuViewFrame, &QAction::triggered, UrlPage, &shell::TUrlPage::OptionsMenuViewFrameClick);
  connect(m.OptionsMenuViewLastImage, &QAction::toggled, this,
          [this](bool checked) { setup_.ViewLastImageFlag = checked; });
  connect(m.KeepImageRatioCheck, &QAction::toggled, this, [this](bool checked) {
    setup_.KeepImageRatioFlag = checked;
    UrlPage->FitImage();
  });
  connect(m.OptionsMenuUpdateList, &QAction::triggered, this, [this] { UrlPage->UrlList->Reload(); });
  connect(m.MenuConfigCfg, &QAction::triggered, this, [this] { SelectTreePage(tpPreferences); });

  Tree->OnAction = [this](controls::TCustomWTree*, controls::TWTreeNode* node) { TreeAction(node); };
  connect(TreeTimer, &QTimer::timeout, this, &TMainWin::TreeTimerTimer);
  WTreeFrame->installEventFilter(viewsHost_.get());
  if (RasEntry)
    connect(RasEntry, &TRas::RasStateChange, this, [this](int state) {
      Status->ShowHint(Text(TextAt(kDialStateTexts, state)));
      if (RunningJob) RunningJob->WriteJournal(jkDialState, {}, state);
    });
}

// The browser button and its menu, the error report's page, and the Help menu.
void TMainWin::ConnectBrowserAndHelp() {
  const shell::TMainMenus& m = *Menus;
  Asks.OpenAddress = ShowInBrowser;
  UrlPage->UrlCommands->RunErrorReport = [this](TWeb& web) {
    shell::TDlgRapportError dlg(&web, this);
    return Asks.ExecDialog(dlg) == QDialog::Accepted;
  };
  connect(m.BrowserPopup, &QMenu::aboutToShow, this, &TMainWin::BrowserPopupPopup);
  connect(m.BrowserPopupLoadIndex, &QAction::triggered, this, [this] { BrowserPopupLoadClick(0); });
  connect(m.BrowserPopupLoadSommaire, &QAction::triggered, this, [this] { BrowserPopupLoadClick(1); });
  connect(m.BrowserPopupLoadBookmarks, &QAction::triggered, this, [this] { BrowserPopupLoadClick(2); });
  connect(m.BrowserPopupLoadUrl, &QAction::triggered, this, [this] { UrlPage->UrlCommands->LoadUrl(); });
  connect(m.BrowserPopupSelect, &QAction::triggered, this, [this] { SelectTreePage(tpBrowser); });
  connect(m.BrowserBtn, &QToolButton::clicked, this, &TMainWin::BrowserBtnClick);
  connect(m.ConsulterBtn, &QToolButton::clicked, this, [this] { OpenWebPage(kHomePage); });

  connect(m.MenuHelpIndex, &QAction::triggered, this, [this] { MenuHelpClick(0); });
  connect(m.MenuHelpGlossary, &QAction::triggered, this, [this] { MenuHelpClick(1); });
  connect(m.MenuHelpFAQ, &QAction::triggered, this, [this] { MenuHelpClick(2); });
  connect(m.MenuHelpPrintAll, &QAction::triggered, this, [] {
    // The help window is made when missing.
    if (!HelpWindow()) ShowHelp(HelpTopicPage(htIndex), true);
    if (TDlgHelp* help = HelpWindow()) help->MenuAllPrintClick();
  });
  connect(m.MenuHelpPrintCurrentPage, &QAction::triggered, this, [] {
    if (TDlgHelp* help = HelpWindow()) help->MenuPrintPageClick();
  });
  connect(m.MenuHelpAbout, &QAction::triggered, this, [this] {
    TDlgAbout dlg(this);
    Asks.ExecDialog(dlg);
  });
}

void TMainWin::EnableMenus() {
  std::error_code ec;
  Menus->Enable({.WebOpen = CurrentWeb() != nullptr,
                 .Mode = mode_,
                 .ListShown = view_ == mvUrls || view_ == mvSearch,
                 .HomePage = WebPage(CurrentWeb(), kHomePage).has_value(),
                 .HtmlIndex = WebPage(CurrentWeb(), kHtmlIndexPage).has_value(),
                 .ImageIndex = WebPage(CurrentWeb(), kImageIndexPage).has_value(),
                 .BookmarkFile = fs::is_regular_file(setup_.BookmarkFile, ec)});
}

// ---------------------------------------------------------------- web-tree pages

void TMainWin::TreeTimerTimer() {
  TreeTimer->stop();
  const unsigned tick = ++treeTicks_;
  if (Docked->Options) Docked->Options->StorePages();
  CommitDialogs();
  // A view change runs the event loop, where the tree may be rebuilt: the
  // node is read now and never touched again. A tick served meanwhile (a
  // later click) has the last word.
  const TNodePage page = PageOfNode(Tree->GetSelectedNode());
  // The page shown is the tick's, whatever the events run by the view
  // change showed meanwhile.
  const auto show = [&](TMainView view) {
    SetView(view);
    if (tick != treeTicks_) return false;
    PageTag = TWebTreePage(page.Tag);
    return true;
  };
  PageTag = TWebTreePage(page.Tag);
  const int tag = PageTag;
  if (tag != tpSearch && !UrlPage->SearchPanel->isHidden()) UrlPage->SearchPanel->ShowPane(false);

  if (tag >= shell::TDlgSetup::kFirstTag && tag <= shell::TDlgSetup::kLastTag) {
    if (Docked->Options) Docked->Options->SelectPage(tag);
    if (!show(mvSetup)) return;
  } else if (tag >= tpOptions && tag < tpWeb) {
    // As in the wizard: the edits are the web's, then the capture starts on
    // its queue (a run already going keeps the web). Filters and file types
    // need the room.
    Docked->PlaceWebConfig(CurrentWeb(), tag == tpFilters || tag == tpFileTypes, [this] {
      if (CurrentWeb() && !Busy()) PostCapture(kCaptureMissing);
    });
    if (!show(mvWebConfig)) return;
    // The address page may refuse to be left: the tree follows the dialog.
    if (const int turned = Docked->TurnWebConfigTo(kCfgPages[tag - tpOptions]); turned >= 0)
      if (const int shown = CfgTagOfPage(turned); shown != tag) {
        Tree->SelectPage(shown);
        PageTag = TWebTreePage(shown);
      }
  } else if (tag == tpWeb || tag == tpWebRunning) {
    if (!show(mvCapture)) return;
  } else if (tag >= tpPages && tag <= tpErrors) {
    UrlPage->ReleasePreview();
    UrlPage->UrlList->SetStyle(StyleOfTag(tag));
    if (!show(mvUrls)) return;
    UrlPage->SetupUrlPage();
  } else if (tag == tpImage) {
    if (!show(mvPicture)) return;
    UrlPage->SetupUrlPage();
    if (const TWeb* web = CurrentWeb(); web && !page.ImageName.empty())
      if (const auto path = LocalNameToPath(web->Path().parent_path(), page.ImageName))
        UrlPage->ShowPreview({}, path->string());
  } else if (tag == tpMaps) {
    if (!show(mvMap)) return;
    MapEditor->ShowMapPage(true);
  } else if (tag == tpMap) {
    if (!show(mvMap)) return;
    MapEditor->ShowMapPage(false);
    if (page.MapIndex >= 0) MapEditor->SelectMap(page.MapIndex);
  } else if (tag == tpSearch) {
    if (!show(mvSearch)) return;
  } else if (tag == tpHelp || tag == tpHelpPage) {
    if (!show(mvHelp)) return;
    if (tag == tpHelpPage && !page.HelpFile.empty()) ShowHelp(QString::fromStdString(page.HelpFile), true);
  } else if (tag == tpScheduler) {
    if (!show(mvScheduler)) return;
  }
  RefreshStatusHints();
  if (UrlPage->UrlCommands) UrlPage->UrlCommands->RefreshPopups();
  EnableMenus();
}

void TMainWin::TreeAction(controls::TWTreeNode* node) {
  TWeb* web = CurrentWeb();
  if (auto* image = dynamic_cast<TImageNode*>(node); image && web) {
    if (const auto path = LocalNameToPath(web->Path().parent_path(), image->LocalName); path && IsFile(*path))
      shell::OpenCapturedFile(*path);
  } else if (auto* page = dynamic_cast<THtmlNode*>(node); page && page->tag == tpHelpPage) {
    const std::string& name = page->FileName;
    OpenInBrowser(name.find("://") != std::string::npos ? name : FileUrl(name));
  }
}

// ---------------------------------------------------------------- browser and commands

void TMainWin::OpenInBrowser(const std::string& address) {
  if (!address.empty() && Asks.OpenAddress) Asks.OpenAddress(address);
}

void TMainWin::BrowserBtnClick() {
  TWeb* web = CurrentWeb();
  TWebFile record(web);
  if (web && UrlPage->UrlList->CurrentRecord(record))
    OpenInBrowser(record.FullUrl);
  else
    // Nothing to show: the choices.
    Menus->BrowserPopup->popup(Menus->BrowserBtn->mapToGlobal(QPoint(0, Menus->BrowserBtn->height())));
}

void TMainWin::BrowserPopupPopup() {
  const TWeb* web = CurrentWeb();
  Menus->BrowserPopupLoadIndex->setEnabled(web && web->GetCount() > 0);
  Menus->BrowserPopupLoadSommaire->setEnabled(web && IsFile(web->Path().parent_path() / kHomePage));
  // The folder's name is shown as it is: an ampersand in it marks no letter.
  Menus->BrowserPopupLoadBookmarks->setText(QString::fromStdString(setup_.BookmarkFolder).replace('&', "&&") + "...");
  Menus->BrowserPopupLoadBookmarks->setEnabled(IsFile(setup_.BookmarkFile));
  Menus->BrowserPopupSelect->setEnabled(true);
  Menus->BrowserPopupLoadUrl->setEnabled(web && UrlPage->UrlList->CurrentIndex() >= 0);
}

void TMainWin::BrowserPopupLoadClick(int tag) {
  const TWeb* web = CurrentWeb();
  switch (tag) {
    case 0:
      if (web && !web->StartEntries.empty()) OpenInBrowser(web->StartEntries.front().Url);
      break;
    case 1:
      if (web) OpenInBrowser(FileUrl(web->Path().parent_path() / kHomePage));
      break;
    default:
      if (IsFile(setup_.BookmarkFile)) OpenInBrowser(FileUrl(setup_.BookmarkFile));
      break;
  }
}

void TMainWin::MenuSaveProfileClick() {
  TWeb* web = CurrentWeb();
  if (!web || !setup_.Profiles) return;
  CommitDialogs();
  const auto hold = session_->Hold();  // the dialog edits the web's options
  shell::TDlgProfileList dlg(*setup_.Profiles, web->Options, this);
  Asks.ExecDialog(dlg);
}

void TMainWin::MenuHelpClick(int tag) {
  if (tag == 2) {
    OpenInBrowser(std::string("http://") + TDlgHelp::kMakerHost + "/" + kFaqPage);
    return;
  }
  ShowHelp(HelpTopicPage(tag == 0 ? htIndex : htGlossary), true);
  Tree->SelectPage(tpHelp);
  PageTag = tpHelp;
  SetView(mvHelp);
}

void TMainWin::MenuWebAddBookmarkClick() {
  if (!CurrentWeb()) return;
  CommitDialogs();
  AddWebBookmark(*Bookmarks, setup_, *viewsHost_, WebBookmarkOf(*CurrentWeb()));
}

}  // namespace qlon
