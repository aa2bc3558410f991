#include "SpanFile.h"

#include <gtest/gtest.h>

#include <string>

#include "TempRoot.h"

using namespace qlon;
using namespace qlon::test;
namespace fs = std::filesystem;

namespace {

// A capture folder whose span file each test writes as runs do and reads as
// a resolution does.
class SpanFileTest : public ::testing::Test {
 protected:
  fs::path File() const { return dir_.path() / kSpanFile; }
  // A file written by one capture, read by the next resolution.
  void Write(const std::vector<std::pair<std::string, std::string>>& entries) {
    TSpanFile file;
    file.SetFolder(dir_.path());
    for (const auto& [url, spans] : entries) file.Append(url, spans);
  }
  std::optional<std::string> Find(const std::string& url, std::size_t* count = nullptr) {
    TSpanFile file;
    file.SetFolder(dir_.path());
    const std::size_t loaded = file.Load();
    if (count) *count = loaded;
    return file.Find(url);
  }

  TempDir dir_;
};

}  // namespace

TEST_F(SpanFileTest, TheLastEntryOfAPageCountsAcrossRuns) {
  Write({{"http://a/1", "one"}, {"http://a/2", "two"}, {"http://a/1", "one again"}});
  Write({{"http://a/3", std::string(300000, 's')}, {"http://a/2", "two again"}});
  std::size_t count = 0;
  EXPECT_EQ(Find("http://a/1", &count), "one again");
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(Find("http://a/2"), "two again");
  EXPECT_EQ(Find("http://a/3"), std::string(300000, 's'));
  EXPECT_EQ(Find("http://a/4"), std::nullopt);
  EXPECT_EQ(Find(""), std::nullopt);
}

// Appends wait in memory until a flush, a save of the capture or the end;
// a reader sees what was written out.
TEST_F(SpanFileTest, AppendsAreWrittenOutByFlushAndLoad) {
  TSpanFile writer;
  writer.SetFolder(dir_.path());
  writer.Append("http://a/1", "one");
  EXPECT_EQ(Find("http://a/1"), std::nullopt);
  writer.Flush();
  EXPECT_EQ(Find("http://a/1"), "one");
  writer.Append("http://a/2", "two");
  EXPECT_EQ(writer.Load(), 2u);
  EXPECT_EQ(writer.Find("http://a/2"), "two");
  writer.Remove();
  EXPECT_FALSE(fs::exists(File()));
  EXPECT_EQ(writer.Find("http://a/1"), std::nullopt);
}

// A kill in the middle of an append, or any damage, costs the entries it
// touched, never the ones after it, and never gives bytes that were not
// appended for the page.
TEST_F(SpanFileTest, DamageCostsOnlyTheEntriesItTouches) {
  Write({{"http://a/1", "one"}, {"http://a/2", "two"}, {"http://a/3", "three"}});
  const std::string whole = ReadFileBytes(File());
  const size_t second = whole.find("QSPN", whole.find("QSPN") + 1), third = whole.rfind("QSPN");
  // A torn second entry: cut inside it, then a later run appends.
  WriteFileBytes(File(), whole.substr(0, second + 17));
  Write({{"http://a/4", "four"}});
  std::size_t count = 0;
  EXPECT_EQ(Find("http://a/1", &count), "one");
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(Find("http://a/2"), std::nullopt);
  EXPECT_EQ(Find("http://a/4"), "four");
  // Every byte of the file changed in turn.
  for (size_t at = 0; at < whole.size(); ++at) {
    std::string damaged = whole;
    damaged[at] = char(damaged[at] ^ 0x20);
    WriteFileBytes(File(), damaged);
    for (const auto& [url, spans] : {std::pair{"http://a/1", "one"}, {"http://a/2", "two"}, {"http://a/3", "three"}}) {
      const std::optional<std::string> found = Find(url);
      EXPECT_TRUE(!found || *found == spans) << at;
    }
    // Those the change did not touch are all found.
    if (at >= size_t(third)) {
      EXPECT_EQ(Find("http://a/2"), "two") << at;
    }
    if (at >= 8 && at < size_t(second)) {
      EXPECT_EQ(Find("http://a/3"), "three") << at;
    }
  }
}

TEST_F(SpanFileTest, AFileThatIsNotOneIsNeitherReadNorAppendedTo) {
  WriteFileBytes(File(), "QSPN something else entirely");
  std::size_t count = 1;
  EXPECT_EQ(Find("http://a/1", &count), std::nullopt);
  EXPECT_EQ(count, 0u);
  Write({{"http://a/1", "one"}});
  EXPECT_EQ(Find("http://a/1", &count), "one");
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(ReadFileBytes(File()).find("something"), std::string::npos);
  // A link in its place is never followed.
  fs::remove(File());
  WriteFileBytes(dir_.path() / "elsewhere", "untouched");
  fs::create_symlink(dir_.path() / "elsewhere", File());
  Write({{"http://a/1", "one"}});
  EXPECT_EQ(ReadFileBytes(dir_.path() / "elsewhere"), "untouched");
  EXPECT_EQ(Find("http://a/1"), std::nullopt);
}
