// Every page of HTML manuals through the viewer at a few window widths: what
// each costs, and whether any word of the page goes undrawn. The words a
// page should show come from QTextDocument's own reading of the HTML; the
// words shown are the text runs the viewer draws over its whole document
// (runs that touch on one line make one word). A page that takes longer
// than the limit ends the run, naming the page.
//
//   bench_viewer_manuals [-w 800,320] [-t SECONDS] [-v] FOLDER|FILE...
//
// QLON_SWEEP_DUMP=FILE keeps the drawn text of the last page in FILE, and
// the text it should show in FILE.expected.
// Prints one line per page with a problem, then the totals. Exit status 1
// when a word was lost or a drawn run lies beyond the scroll bars' reach.
#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QTextDocument>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "Htmlview.h"
#include "QtCanvas.h"
#include "Readhtml.h"

using namespace qlon::viewer;

namespace {

constexpr int kLeftMargin = 10;  // the viewer's own margin left of the text

// A screen canvas that also keeps every run it draws, with its place.
class KeepingCanvas : public QtCanvas {
 public:
  struct Run {
    QString text;
    int x, right, baseline;
  };
  using QtCanvas::QtCanvas;
  void DrawText(int x, int baseline, const char16_t* s, int n, Color fg, Color bg, const QRect* clip) override {
    runs.push_back({QString(reinterpret_cast<const QChar*>(s), n), x, x + TextWidth(s, n), baseline});
    QtCanvas::DrawText(x, baseline, s, n, fg, bg, clip);
  }
  std::vector<Run> runs;
};

using Words = QHash<QString, int>;

void AddWords(const QString& text, Words& words) {
  QString word;
  for (QChar c : text + ' ') {
    if (c.isLetterOrNumber()) {
      word += c;
    } else if (!word.isEmpty()) {
      ++words[word];
      word.clear();
    }
  }
}

struct PageResult {
  int lost = 0;           // words the page holds that were drawn fewer times
  QStringList examples;   // a few of them
  int outOfReach = 0;     // runs right of the widest line or below the document
  double ms = 0;
};

PageResult Sweep(THTMLViewer& viewer, const QString& file, const Words& expected) {
  PageResult r;
  QElapsedTimer t;
  t.start();
  viewer.LoadFromFile(file);
  QImage target(4, 4, QImage::Format_RGB32);
  QPainter painter(&target);
  const QRect whole(0, 0, viewer.MaxHorz() + 2 * kLeftMargin + 20, viewer.DocHeight() + 1);
  KeepingCanvas canvas(painter, whole);
  viewer.SectionList().YOff = 0;
  viewer.SectionList().Draw(canvas, whole, kLeftMargin, 0);
  r.ms = double(t.nsecsElapsed()) / 1e6;

  Words drawn;
  QString line;
  const KeepingCanvas::Run* last = nullptr;
  for (const KeepingCanvas::Run& run : canvas.runs) {
    // Sub- and superscripts sit a few pixels off the baseline.
    const bool touches = last && std::abs(last->baseline - run.baseline) <= 10 && std::abs(last->right - run.x) <= 1;
    if (!touches) line += ' ';
    line += run.text;
    last = &run;
    if (run.right > whole.right() + 1 && run.text.trimmed().size() > 0) ++r.outOfReach;
    if (run.baseline > viewer.DocHeight() + 4) ++r.outOfReach;
  }
  AddWords(line, drawn);
  if (qEnvironmentVariableIsSet("QLON_SWEEP_DUMP")) {
    QFile out(qEnvironmentVariable("QLON_SWEEP_DUMP"));
    if (out.open(QIODevice::WriteOnly)) out.write(line.toUtf8());
  }
  for (auto it = expected.begin(); it != expected.end(); ++it) {
    const int missing = it.value() - drawn.value(it.key());
    if (missing <= 0) continue;
    r.lost += missing;
    if (r.examples.size() < 5) r.examples << it.key();
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QList<int> widths = {800, 320};
  int limitSeconds = 60;
  bool verbose = false;
  QStringList files;
  const QStringList args = app.arguments().mid(1);
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == "-w" && i + 1 < args.size()) {
      widths.clear();
      for (const QString& w : args[++i].split(',')) widths << w.toInt();
    } else if (args[i] == "-t" && i + 1 < args.size()) {
      limitSeconds = args[++i].toInt();
    } else if (args[i] == "-v") {
      verbose = true;
    } else if (QFileInfo(args[i]).isDir()) {
      QDirIterator it(args[i], {"*.html", "*.htm"}, QDir::Files, QDirIterator::Subdirectories);
      QStringList found;
      while (it.hasNext()) found << it.next();
      found.sort();
      files += found;
    } else {
      files << args[i];
    }
  }
  if (files.isEmpty()) {
    std::fprintf(stderr, "usage: %s [-w 800,320] [-t SECONDS] [-v] FOLDER|FILE...\n", argv[0]);
    return 2;
  }

  // The watchdog: a page still running past the limit is a hang.
  std::mutex running;  // guards the two below
  long long startedMs = -1;
  QString current;
  std::atomic<bool> done{false};
  const auto now = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  std::thread watchdog([&] {
    while (!done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      std::lock_guard lock(running);
      if (startedMs >= 0 && now() - startedMs > limitSeconds * 1000LL) {
        std::fprintf(stderr, "HANG over %d s: %s\n", limitSeconds, qPrintable(current));
        std::fflush(stderr);
        std::_Exit(3);
      }
    }
  });

  THTMLViewer viewer;
  viewer.SetDefBackground(clWhite);
  viewer.SetDefFontColor(clBlack);
  viewer.SetViewImages(true);
  viewer.show();
  int pages = 0, lostPages = 0, lostWords = 0, reachPages = 0;
  double slowest = 0, total = 0;
  QString slowestPage;
  for (const QString& file : files) {
    bool ok = false;
    const std::u16string text = ReadDocumentFile(file.toStdString(), &ok);  // decoded as the viewer decodes it
    if (!ok) continue;
    QTextDocument reference;
    reference.setHtml(QString::fromStdU16String(text));
    Words expected;
    AddWords(reference.toPlainText(), expected);
    if (qEnvironmentVariableIsSet("QLON_SWEEP_DUMP")) {
      QFile out(qEnvironmentVariable("QLON_SWEEP_DUMP") + ".expected");
      if (out.open(QIODevice::WriteOnly)) out.write(reference.toPlainText().toUtf8());
    }
    for (int width : widths) {
      viewer.resize(width, 600);
      const QString page = QString("%1 at %2").arg(file).arg(width);
      {
        std::lock_guard lock(running);
        current = page;
        startedMs = now();
      }
      PageResult r;
      try {
        r = Sweep(viewer, file, expected);
      } catch (const std::exception& e) {
        std::printf("%s: error %s\n", qPrintable(page), e.what());
      }
      {
        std::lock_guard lock(running);
        startedMs = -1;
      }
      ++pages;
      total += r.ms;
      if (r.ms > slowest) {
        slowest = r.ms;
        slowestPage = page;
      }
      if (r.lost) {
        ++lostPages;
        lostWords += r.lost;
        std::printf("%s: %d words lost (%s)\n", qPrintable(page), r.lost, qPrintable(r.examples.join(", ")));
      }
      if (r.outOfReach) {
        ++reachPages;
        std::printf("%s: %d runs out of reach\n", qPrintable(page), r.outOfReach);
      }
      if (verbose) std::printf("%s: %.1f ms\n", qPrintable(page), r.ms);
    }
  }
  done = true;
  watchdog.join();
  std::printf("%d page loads, %.1f s, slowest %.0f ms (%s); %d with %d words lost; %d with runs out of reach\n",
              pages, total / 1000, slowest, qPrintable(slowestPage), lostPages, lostWords, reachPages);
  return lostPages || reachPages ? 1 : 0;
}
