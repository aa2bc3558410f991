#pragma once
// TCapturePage: the main window's capture page (CaptureFrame, the view
// mvCapture): the counters of the current web (links, to capture, ignored,
// errors, to update, captured, the run's duration), the records a run is
// requesting followed by the next ones waiting (RequestList, empty outside
// a run) and the connections of the run (SocketList, under the requests in
// the splitter).
#include <QFrame>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QSplitter;
class QTimer;

namespace qlon {
class TSetup;
class TWUrlList;
class TWeb;
class TWebFile;
}  // namespace qlon

namespace qlon::shell {

class TWSocketList;

class TCapturePage : public QFrame {
  Q_OBJECT
 public:
  explicit TCapturePage(TSetup& setup, QWidget* parent = nullptr);

  // The page shown: as many connection rows as the settings allow.
  void ShowPage();
  // The web whose records the request list shows (nullptr: none); the
  // duration of an earlier run goes.
  void SetWeb(TWeb* web);
  // The web's counters; none: empty.
  void UpdateCountLabels(const TWeb* web);
  void ShowElapsed(const std::string& text);
  // What a run asks for: the records its requests ask for now, then the
  // first of those waiting their turn, in the order the run takes them.
  struct TRunRequests {
    std::vector<std::string> Requested, Waiting;
  };
  static constexpr int kWaitingShown = 100;  // waiting records listed
  static constexpr int kRequestsInterval = 250;  // ms between two listings
  // A run begins: the connections emptied; until EndRun the request list
  // shows what `requests` gives, listed anew every kRequestsInterval ms.
  void StartRun(std::function<TRunRequests()> requests);
  // The run has ended: no request is listed.
  void EndRun();
  // The web was reset: no duration, the requests reloaded, no connection.
  void ResetWeb(TWeb* web);
  // A record of the run changed: its request row shows it.
  void RecordChanged(const TWebFile& record);
  // The connections' share of the splitter into the settings, and back.
  void SaveLayout();
  void RestoreLayout();

  // Components the main window and the run drive, named as the form's.
  TWUrlList* RequestList;
  TWSocketList* SocketList;

 private:
  // The connections' frame between three rows and all of its rows.
  void FitSockets();
  void listRequests();

  TSetup& setup_;
  QLabel *LinkCountLabel, *ToRetrieveCountLabel, *FilteredCountLabel, *ErrorCountLabel, *ToUpdateCountLabel,
      *CapturedCountLabel, *ElapsedLabel;
  QSplitter* CaptureSplitter;
  QFrame* SocketsFrame;
  QTimer* requestsTimer_;
  std::function<TRunRequests()> requests_;
};

}  // namespace qlon::shell
