#include "LinkTargets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "CaptureFixture.h"

using namespace qlon;

namespace {

namespace fs = std::filesystem;

// Runs body(i) on as many threads as asked, counting them.
TParallelFor OnThreads(int threads, std::atomic<int>& used) {
  return [threads, &used](std::size_t count, const std::function<void(std::size_t)>& body) {
    std::atomic<std::size_t> next = 0;
    std::vector<std::thread> all;
    for (int t = 0; t < threads; ++t)
      all.emplace_back([&] {
        bool any = false;
        for (std::size_t i; (i = next++) < count;) {
          body(i);
          any = true;
        }
        if (any) ++used;
      });
    for (std::thread& t : all) t.join();
  };
}

// Asks for the paths from another thread, as a page's rewrite on a worker
// does, answering its question if it asks one; whether it asked.
bool AskFromAnotherThread(TLinkTargets& targets, TLinkTargets::TPaths& paths) {
  bool asked = false;
  auto done = std::async(std::launch::async, [&] { targets.Paths(paths); });
  while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
    if (targets.Asked()) {
      asked = true;
      targets.Serve();
    }
  return asked;
}

}  // namespace

// The part's targets looked up at once answer a page's rewrite on any
// thread at once: nobody serves its question, and it is never asked.
TEST(LinkTargets, APreparedPartAnswersEveryThreadWithoutAQuestion) {
  qlon::test::TestCapture cap;
  cap.Page("http://s.example/a.htm", "s/a.htm", "<a href=b.htm>");
  cap.Page("http://s.example/b.htm", "s/b.htm", "<a href=a.htm>");
  cap.Add("http://s.example/gone.gif", fsRetrieved, "image/gif", "s/gone.gif", "GIF89a");
  fs::remove(cap.Folder() / "s/gone.gif");
  cap.Add("http://s.example/dir.gif", fsRetrieved, "image/gif", "s/dir.gif", "");
  fs::remove(cap.Folder() / "s/dir.gif");
  fs::create_directory(cap.Folder() / "s/dir.gif");
  cap.Failed("http://s.example/404.htm", fsNotFound, 404);
  cap.Redirect("http://s.example/old.htm", "http://s.example/b.htm");

  TLinkTargets targets(cap.web);
  std::atomic<int> used = 0;
  const std::vector<std::string> urls = {"http://s.example/b.htm", "http://s.example/a.htm", "http://s.example/b.htm",
                                         "http://s.example/gone.gif", "http://s.example/dir.gif",
                                         "http://s.example/404.htm", "http://s.example/old.htm",
                                         "http://other.example/x.htm"};
  targets.Prepare(urls, OnThreads(3, used));
  EXPECT_GE(used.load(), 1);
  TLinkTargets::TPaths paths;
  for (const std::string& url : urls) paths[url];
  EXPECT_FALSE(AskFromAnotherThread(targets, paths));
  const std::string a = (cap.Folder() / "s/a.htm").string(), b = (cap.Folder() / "s/b.htm").string();
  EXPECT_EQ(paths, (TLinkTargets::TPaths{{"http://s.example/a.htm", a},
                                         {"http://s.example/b.htm", b},
                                         {"http://s.example/gone.gif", ""},
                                         {"http://s.example/dir.gif", ""},
                                         {"http://s.example/404.htm", ""},
                                         {"http://s.example/old.htm", b},
                                         {"http://other.example/x.htm", ""}}));
  // What the tree answers one URL at a time.
  TLinkTargets fresh(cap.web);
  for (const auto& [url, path] : paths) EXPECT_EQ(fresh.Path(url), path) << url;

  // The next part's answers replace them; all looked up stay kept.
  targets.Prepare({"http://s.example/a.htm"});
  TLinkTargets::TPaths kept{{"http://s.example/b.htm", ""}, {"http://s.example/404.htm", "x"}};
  EXPECT_FALSE(AskFromAnotherThread(targets, kept));
  EXPECT_EQ(kept.at("http://s.example/b.htm"), b);
  EXPECT_EQ(kept.at("http://s.example/404.htm"), "");

  // Beyond what a table holds, the answers are asked for, and the same.
  TLinkTargets small(cap.web, 4);
  small.Prepare(urls);
  TLinkTargets::TPaths asked;
  for (const std::string& url : urls) asked[url];
  EXPECT_TRUE(AskFromAnotherThread(small, asked));
  EXPECT_EQ(asked, paths);
}
