// qlon98 run from web shortcuts, nobody watching, against servers that
// answer otherwise than the tests' usual ones: an FTP server that turns
// away sessions past a limit at its greeting or at the login and answers
// missing files as proftpd does, an HTTP server that sends chunks to an
// HTTP/1.0 request or an ETag without a date, and a start address in a
// protocol the program does not capture. Each asserts every existing file
// captured and what the person is told.
#include <mutex>

#include "FtpTestServer.h"
#include "MainWindowFixture.h"

namespace qlon {
namespace {

namespace fs = std::filesystem;
using test::HttpReply;
using test::HttpRequestSeen;
using test::ReadFileBytes;

class ServerRepliesRoadTest : public test::ProgramFixture {
 protected:
  // The capture's record of the URL, reopened from its file.
  struct Reopened {
    explicit Reopened(const fs::path& file) { EXPECT_EQ(web.Open(file), wlOk) << file; }
    std::unique_ptr<TWebFile> Record(const std::string& url) {
      auto r = std::make_unique<TWebFile>(&web);
      if (!web.FindUrl(url, *r)) return nullptr;
      return r;
    }
    TWeb web;
  };
};

// A folder of files on an FTP server of 3 sessions per client, a page
// linking them and two files that are not there.
void FillFtpSite(test::FtpTestServer& ftp, std::map<std::string, std::string>& files) {
  std::string page = "<html><body>";
  for (int i = 0; i < 30; ++i) {
    const std::string name = "doc" + std::to_string(i) + ".txt";
    files["/doc/" + name] = std::string(size_t(i + 1) * 53, char('a' + i % 26));
    page += "<a href=\"" + name + "\">" + name + "</a> ";
  }
  page += "<a href=\"absent.html\">absent</a> <a href=\"ancien/\">ancien</a></body></html>";
  files["/doc/index.html"] = page;
  for (const auto& [path, bytes] : files) ftp.AddFile(path, bytes);
  ftp.SetMissingFileReplies(450);
}

// proftpd's MaxClientsPerHost: the fourth session is refused at PASS with
// a 530. At 16 connections every file comes, the missing ones are not
// found, and the run ends with nothing to say.
TEST_F(ServerRepliesRoadTest, AServerThatCapsItsClientsAtTheLoginGivesEveryFile) {
  test::FtpTestServer ftp;
  ASSERT_TRUE(ftp.Start());
  std::map<std::string, std::string> files;
  FillFtpSite(ftp, files);
  ftp.SetSessionLimit(3, -1, "530 Sorry, the maximum number of clients (3) from your host are already connected.",
                      test::FtpTestServer::CapAt::Login);
  setup_.MaxSockets = 16;
  ASSERT_TRUE(setup_.SaveSettings());
  const fs::path web = MakeWeb("capped", ftp.Url("/doc/index.html"));
  EXPECT_EQ(RunShortcut(MakeShortcut(web, 1, true, true), 0), std::vector<std::string>{});
  EXPECT_GT(ftp.RefusedSessions(), 0);
  Reopened reopened(web);
  EXPECT_EQ(reopened.web.RetrievedCount, files.size());
  EXPECT_EQ(reopened.web.ErrorCount, 0u);
  for (const auto& [path, bytes] : files) {
    auto r = reopened.Record(ftp.Url(path));
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->GetState(), fsRetrieved) << path;
    if (path.ends_with(".txt")) {
      EXPECT_EQ(ReadFileBytes(r->GetLocalPath()), bytes) << path;
    }
  }
  for (const char* path : {"/doc/absent.html", "/doc/ancien/"}) {
    auto r = reopened.Record(ftp.Url(path));
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->GetStateText(), "Non trouvé") << path;
  }
  ftp.Stop();
}

// proftpd's MaxConnectionsPerHost answers the greeting with a 530: a
// server that lets in one session and then none loses the run its files,
// which the run says with the server's own words.
TEST_F(ServerRepliesRoadTest, AServerThatRefusesAtItsGreetingIsNamedWithWhatWasLost) {
  test::FtpTestServer ftp;
  ASSERT_TRUE(ftp.Start());
  for (const char* name : {"a.txt", "b.txt"}) ftp.AddFile(std::string("/pub/") + name, name);
  const std::string refusal = "530 Sorry, the maximum number of connections (4) for your host are already connected.";
  ftp.SetSessionLimit(4, 1, refusal);
  setup_.TryCount = 1;
  setup_.MaxSockets = 4;
  ASSERT_TRUE(setup_.SaveSettings());
  const fs::path web = MakeWeb("greeting", ftp.Url("/pub/"));
  EXPECT_EQ(RunShortcut(MakeShortcut(web, 1, true, true), 1),
            std::vector<std::string>{"qlon98: [Capture incomplète] Le serveur " + ftp.Url("") +
                                     " a refusé des connexions (« " + refusal +
                                     " ») : 2 adresses n'ont pas pu être capturées, elles sont marquées en erreur ; "
                                     "la capture s'en est tenue à 1 connexion vers ce serveur."});
  Reopened reopened(web);
  for (const char* name : {"a.txt", "b.txt"}) {
    auto r = reopened.Record(ftp.Url(std::string("/pub/") + name));
    ASSERT_TRUE(r) << name;
    EXPECT_EQ(r->GetState(), fsError) << name;
    EXPECT_EQ(r->GetStateText(), "Connexion refusée par le serveur") << name;
  }
  ftp.Stop();
}

// A server answering an HTTP/1.0 request in chunks, and keeping the
// connection open after the last one: the page is saved decoded, at once,
// and the page it links to is captured.
TEST_F(ServerRepliesRoadTest, AChunkedAnswerIsSavedDecoded) {
  const std::string page = "<html><head><title>En morceaux</title></head><body><a href=\"a.htm\">a</a>" +
                           std::string(3000, 'x') + "</body></html>";
  std::string chunks;
  for (size_t at = 0; at < page.size(); at += 700) {
    const std::string piece = page.substr(at, 700);
    char size[16];
    std::snprintf(size, sizeof size, "%zx", piece.size());
    chunks += std::string(size) + (at == 0 ? ";ext=1" : "") + "\r\n" + piece + "\r\n";
  }
  HttpReply chunked;
  chunked.raw = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks +
                "0\r\nX-Trailer: fin\r\n\r\n";
  chunked.blockSize = 333;  // chunk lines cut across blocks
  chunked.end = HttpReply::End::Silence;
  Put("/", chunked);
  Put("/a.htm", "<html><body>a</body></html>");
  setup_.Timeout = 20;  // the body must end at its last chunk, not at a time-out
  ASSERT_TRUE(setup_.SaveSettings());
  const fs::path web = MakeWeb("chunks", server_.Url("/"));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RunShortcut(MakeShortcut(web, 1, false, true), 0), std::vector<std::string>{});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  Reopened reopened(web);
  auto home = reopened.Record(server_.Url("/"));
  ASSERT_TRUE(home);
  EXPECT_EQ(home->GetState(), fsRetrieved);
  EXPECT_EQ(ReadFileBytes(home->GetLocalPath()), page);
  EXPECT_EQ(home->GetTitle(), "En morceaux");
  auto a = reopened.Record(server_.Url("/a.htm"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->GetState(), fsRetrieved);
}

// A page served with an ETag and no Last-Modified, by a server that
// answers 304 to any If-Modified-Since: the update asks it without a
// condition and has its new text. A file that came with its date is asked
// with it.
TEST_F(ServerRepliesRoadTest, AnUpdateAsksAPageThatCameWithoutADateUnconditionally) {
  std::mutex mutex;
  std::vector<HttpRequestSeen> seen;
  std::string text = "premier";
  server_.SetScript([&](const HttpRequestSeen& request) {
    std::lock_guard lock(mutex);
    seen.push_back(request);
    if (!request.Header("If-Modified-Since").empty()) {
      HttpReply same;
      same.status = 304;
      same.reason = "Not Modified";
      same.contentLength = false;
      return same;
    }
    if (request.target == "/dated.txt") {
      HttpReply dated = HttpReply::Ok("daté", "text/plain");
      dated.headers.emplace_back("Last-Modified", "Tue, 05 Mar 2024 10:00:00 GMT");
      return dated;
    }
    HttpReply page = HttpReply::Ok("<html><body>" + text + " <a href=\"dated.txt\">d</a></body></html>");
    page.headers.emplace_back("ETag", "\"" + text + "\"");
    return page;
  });
  const fs::path web = MakeWeb("etag", server_.Url("/"));
  EXPECT_EQ(RunShortcut(MakeShortcut(web, 1, false, true), 0), std::vector<std::string>{});
  {
    std::lock_guard lock(mutex);
    text = "second";
    seen.clear();
  }
  EXPECT_EQ(RunShortcut(MakeShortcut(web, 2, false, true), 0), std::vector<std::string>{});
  std::map<std::string, std::string> asked;
  {
    std::lock_guard lock(mutex);
    for (const HttpRequestSeen& request : seen) asked[request.target] = request.Header("If-Modified-Since");
  }
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked["/"], "") << "no date of its own: no condition";
  EXPECT_NE(asked["/dated.txt"], "");
  Reopened reopened(web);
  auto home = reopened.Record(server_.Url("/"));
  ASSERT_TRUE(home);
  EXPECT_NE(ReadFileBytes(home->GetLocalPath()).find("second"), std::string::npos);
}

// A web whose start address is https: the run says which protocol is not
// captured, with the address as it is written, and makes no record of it.
TEST_F(ServerRepliesRoadTest, AStartAddressInHttpsIsNamedWithItsProtocol) {
  const std::string start = "https://127.0.0.1:" + server_.PortText() + "/index.html";
  const fs::path web = MakeWeb("secure", start);
  EXPECT_EQ(RunShortcut(MakeShortcut(web, 1, true, true), 1),
            std::vector<std::string>{"qlon98: [Erreur du protocole HTTP] L'url " + start +
                                     " est erronée Quillon ne capture pas le protocole https: ; il ne capture que "
                                     "http:, ftp: et file: Voulez vous modifier l'url du Web? -> Non"});
  EXPECT_EQ(Served("/index.html"), 0);
  Reopened reopened(web);
  EXPECT_EQ(reopened.web.GetCount(), 0u);
  EXPECT_EQ(reopened.web.StartEntries.front().Url, start);
}

}  // namespace
}  // namespace qlon
