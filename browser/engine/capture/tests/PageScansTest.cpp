// The workers that read a run's pages, handing them back to the run's thread.
#include "PageScans.h"

#include <QCoreApplication>
#include <chrono>
#include <unordered_map>
#include <gtest/gtest.h>

#include "TestApp.h"

using namespace qlon;

// Pages read at once by several workers wake the run's thread once for all
// that wait: none may be left waiting without a wake-up to come.
TEST(PageScans, EveryPageReadTogetherIsDelivered) {
  QCoreApplication& app = test::TestApp<QCoreApplication>();
  for (int threads : {1, 7}) {
    std::size_t delivered = 0, links = 0;
    std::unordered_map<const TPageScan*, std::shared_ptr<TPageScan>> started;
    TPageScans* pool = nullptr;
    TPageScans scans(threads, [&](const TPageScan* scan) {
      const auto page = started.find(scan);
      ASSERT_NE(page, started.end());
      ++delivered;
      links += pool->Take(*page->second).Links.size();
      started.erase(page);
    });
    pool = &scans;
    ASSERT_TRUE(scans.Working());
    const std::size_t pages = 3000;
    for (std::size_t i = 0; i < pages; ++i) {
      std::shared_ptr<TPageScan> scan = scans.Start("<a href=\"p" + std::to_string(i) + ".htm\">p</a><img src=x.gif>", false);
      started.emplace(scan.get(), std::move(scan));
      // The run's thread goes on between pages, as it does between replies.
      if (i % 64 == 0) app.processEvents();
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (delivered < pages && std::chrono::steady_clock::now() < until) app.processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(delivered, pages) << threads << " threads";
    EXPECT_EQ(links, 2 * pages);
  }
}
