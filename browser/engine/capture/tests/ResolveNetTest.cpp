// A site captured from a loopback HTTP server, then resolved: the capture
// folder links only to its own files, and a second resolution changes nothing.
#include <mutex>

#include "CaptureFixture.h"
#include "CaptureRunFixture.h"
#include "DlgResolve.h"
#include "HttpTestServer.h"
#include "PageIndex.h"
#include "SpanFile.h"

using namespace qlon;
using namespace qlon::test;

namespace {

struct QuietHost : IResolveHost {
  void ShowState(const std::string&) override {}
  void ShowFile(const std::string& name) override { Files.insert(name); }
  void SetGauge(int) override {}
  void StepGauge() override {}
  void ProcessMessages() override {}
  std::set<std::string> Files;
};

class ResolveNetTest : public CaptureRunFixture {
 protected:
  ResolveNetTest() {
    setup_.Timeout = 5;
    server_.SetScript([this](const HttpRequestSeen& request) {
      std::lock_guard lock(mutex_);
      auto it = pages_.find(request.target);
      return it != pages_.end() ? it->second : HttpReply::NotFound("<html>no</html>");
    });
    EXPECT_TRUE(server_.Start());
  }
  ~ResolveNetTest() override { server_.Stop(); }
  TRequestFactory Factory() override { return HttpRequestFactory(&setup_); }
  void Put(const std::string& path, const std::string& body, const std::string& type = "text/html") {
    std::lock_guard lock(mutex_);
    pages_[path] = HttpReply::Ok(body, type);
  }
  std::map<std::string, std::string> Pages() { return Pages(folder_); }
  static std::map<std::string, std::string> Pages(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
      if (e.is_regular_file() && e.path().extension() != ".web")
        files[std::filesystem::relative(e.path(), folder).string()] = ReadFileBytes(e.path());
    return files;
  }

  HttpTestServer server_;
  std::mutex mutex_;
  std::map<std::string, HttpReply> pages_;
};

}  // namespace

TEST_F(ResolveNetTest, CapturedSiteResolvesToAFolderThatLinksOnlyToItself) {
  Put("/", "<html><head><title>Site \"test\"</title></head><body><a href=\"a.htm\">a</a> <img src=\"i.gif\">"
           " <a href=\"b/b.htm#x\">b</a> <a href=\"missing.htm\">m</a> <a href=\"../../../etc/passwd\">p</a>"
           " <a href=\"http://elsewhere.invalid/x.htm\">x</a> <a href=\"file:///etc/passwd\">f</a></body></html>");
  Put("/a.htm", "<a href=\"/\">home</a> <a href=\"b/../b/b.htm\">b</a>");
  Put("/b/b.htm", "<frameset><frame src=\"../a.htm\"></frameset>");
  Put("/i.gif", std::string("GIF89a\x08\x00\x04\x00", 10) + std::string(30, '\0'), "image/gif");
  Open(server_.Url("/"));
  Run();
  ASSERT_EQ(State(server_.Url("/a.htm")), fsRetrieved);
  // A twin of the capture, for a resolution on one thread.
  ASSERT_TRUE(web_.Save());
  const std::filesystem::path twin = root_.path() / "twin";
  std::filesystem::copy(folder_, twin, std::filesystem::copy_options::recursive);

  QuietHost host;
  TDlgResolve dlg(web_, host, setup_.Sommaire);
  ASSERT_EQ(dlg.Run(), rrFinished);
  EXPECT_EQ(host.Files.size(), 3u);

  const LinkReport report = CheckAllLinks(folder_);
  EXPECT_TRUE(report.Problems.empty()) << report.Problems.front();
  const std::set<std::string> targets(report.Targets.begin(), report.Targets.end());
  for (const char* local : {"127.0.0.1/Index.htm", "127.0.0.1/a.htm", "127.0.0.1/b/b.htm", "127.0.0.1/i.gif"})
    EXPECT_EQ(targets.count(local), 1u) << local;
  const std::string home = ReadFileBytes(folder_ / "127.0.0.1/Index.htm");
  EXPECT_NE(home.find("href=\"b/b.htm#x\""), std::string::npos) << home;
  EXPECT_TRUE(std::filesystem::exists(folder_ / "_Accueil.htm"));
  EXPECT_TRUE(std::filesystem::exists(folder_ / "Index/_ixh01.htm"));
  EXPECT_TRUE(std::filesystem::exists(folder_ / "Index/_ixe01.htm"));

  const auto first = Pages();
  TDlgResolve again(web_, host, setup_.Sommaire);
  again.ForceRewrite = true;
  ASSERT_EQ(again.Run(), rrFinished);
  EXPECT_EQ(Pages(), first);

  web_.Close();
  TWeb single;
  ASSERT_EQ(single.Open(twin / "local.web"), wlOk);
  TDlgResolve one(single, host, setup_.Sommaire);
  one.Threads = 1;
  ASSERT_EQ(one.Run(), rrFinished);
  EXPECT_EQ(Pages(twin), first);
}

// The run keeps what it read of each page (its link spans), and the
// resolution writes each page from them without reading it again: what it
// writes is what a reading afresh gives, byte for byte, on one thread or
// many. A page changed since the run is read afresh.
TEST_F(ResolveNetTest, PagesWrittenFromWhatTheRunReadAreThoseAFreshReadingGives) {
  const std::string site = server_.Url("/");
  Put("/", "<html><head><title>Accueil</title></head><BODY><a href=\"based/b.htm\">b</a> <a href=\"quillon.htm\">q</a>"
           "<a href=odd.htm>o</a> <a href='frames.htm'>f</a> <a href=\"changed.htm\">c</a><img src=\"i.gif\"></BODY>"
           "</html>");
  Put("/based/b.htm", "<head><base href=\"" + site + "\"></head><body><a href=\"c1.htm\">1</a><a href=\"based/\">d</a>"
                      "<a href=\"" + site + "c2.htm#end\">2</a></body>");
  // A page of an earlier capture, served again: what that rewrite inserted
  // goes, its links are read from their OLDREF, its map is drawn anew.
  Put("/quillon.htm", "<html><QUILLON BASEURL=\"" + site + "quillon.htm\"><!--QUILLON=ON-->  \r\n<SCRIPT>"
                      "function QuillonLU(url) {}\r\n</SCRIPT>\r\n<!--QUILLON=OFF-->  \r\n<body><a href=\"Index.htm\""
                      " OLDREF=\"" + site + "\">home</a> <a href=\"Index/_enotfou.htm\" OnClick=\"QuillonLU('" + site +
                      "gone.htm');\" OLDREF=\"[404]" + site + "gone.htm\">g</a>\r\n<a href=\"c1.htm\"><img src=\"i.gif\""
                      " ismap USEMAP=\"#i\" RORIVODODA=\"TRUE\"></a>\r\n<!--QUILLON MAP=ON-->\r\n<map name=\"i\"><AREA "
                      "HREF=\"c1.htm\" OLDREF=\"" + site + "c1.htm\">\r\n</map>\r\n<!--QUILLON MAP=OFF--> after<!--QUILLON=ON-->"
                      "  \r\n<p><hr>old banner<hr> <!--QUILLON=OFF-->  \r\n</body></html>");
  Put("/odd.htm", "<HTML><Body BACKGROUND=\"i.gif\"><a href = \"c1.htm#top\" >x</a><a href='c2.htm'>y</a>"
                  "<a href=c1.htm?q=1&amp;r=2>z</a>\n<img src=\"i.gif\"<a href=\"c2.htm\">stray</a> <!-- <a href=\"h.htm\">"
                  " > --> <script>document.write('<a href=\"s.htm\">')</script><noframes><a href=\"c2.htm\">nf</a>"
                  "</noframes><meta http-equiv=\"refresh\" content=\"0; URL=c1.htm\"><applet code=\"Main\" "
                  "codebase=\"cls/\"></applet><form action=\"c2.htm\"><input type=image src=\"i.gif\"></form><a href="
                  "\"mailto:x@y.example\">m</a><a href=\"../../../etc/passwd\">p</a><a href=\"c1.htm\" onclick=\""
                  "alert(1)\">o</a></body></html><a href=\"c2.htm\"");
  Put("/frames.htm", "<frameset><frame src=\"c1.htm\"><frame src=\"c2.htm\"></frameset>");
  Put("/c1.htm", "<a href=\"c2.htm\">2</a>");
  Put("/c2.htm", "<a href=\"c1.htm\">1</a><a href=\"/\">home</a>");
  Put("/changed.htm", "<body><a href=\"c1.htm\">c</a></body>");
  Put("/i.gif", std::string("GIF89a\x08\x00\x04\x00", 10) + std::string(30, '\0'), "image/gif");
  Open(site);
  Run();
  ASSERT_TRUE(web_.Save());
  const int pages = 8;
  TSpanFile kept;
  kept.SetFolder(folder_);
  ASSERT_EQ(kept.Load(), size_t(pages));
  kept.Close();
  // The page changes, keeping its size: its spans no longer fit.
  const std::string changed = "127.0.0.1/changed.htm";
  std::string bytes = ReadFileBytes(folder_ / changed);
  ASSERT_NE(bytes.find("c1.htm"), std::string::npos);
  bytes.replace(bytes.find("c1.htm"), 6, "c2.htm");
  WriteFileBytes(folder_ / changed, bytes);
  // Twins: one without the spans, one resolved on one thread.
  const std::filesystem::path fresh = root_.path() / "fresh", single = root_.path() / "single";
  std::filesystem::copy(folder_, fresh, std::filesystem::copy_options::recursive);
  std::filesystem::remove(fresh / kSpanFile);
  std::filesystem::copy(folder_, single, std::filesystem::copy_options::recursive);

  QuietHost host;
  TDlgResolve dlg(web_, host, setup_.Sommaire);
  ASSERT_EQ(dlg.Run(), rrFinished);
  EXPECT_EQ(dlg.FromKeptSpans, pages - 1);
  EXPECT_FALSE(std::filesystem::exists(folder_ / kSpanFile));
  const auto resolved = Pages();
  EXPECT_NE(resolved.at(changed).find("href=\"c2.htm\" OLDREF=\"" + site + "c2.htm\""), std::string::npos)
      << resolved.at(changed);
  // No map is drawn for the image in this capture.
  for (const char* gone : {"old banner", "<map", "RORIVODODA"})
    EXPECT_EQ(resolved.at("127.0.0.1/quillon.htm").find(gone), std::string::npos) << gone;
  web_.Close();
  for (const auto& [folder, threads, fromSpans] : {std::tuple{fresh, 0, 0}, {single, 1, pages - 1}}) {
    TWeb twin;
    ASSERT_EQ(twin.Open(folder / "local.web"), wlOk);
    TDlgResolve other(twin, host, setup_.Sommaire);
    other.Threads = threads;
    ASSERT_EQ(other.Run(), rrFinished);
    EXPECT_EQ(other.FromKeptSpans, fromSpans) << folder;
    twin.Close();
    EXPECT_EQ(Pages(folder), resolved) << folder;
  }
}
