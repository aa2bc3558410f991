#include "LinkSpans.h"

#include <string>
#include <vector>

#include <QBuffer>
#include <gtest/gtest.h>

#include "HtmlParser.h"
#include "PageLinks.h"

using namespace qlon;

namespace {

// A parser of the test's own, with anchor texts: they change nothing.
TLinkSpans Read(const std::string& page) {
  QByteArray bytes = QByteArray::fromStdString(page);
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  THtmlParser parser(buffer);
  parser.Parse();
  TLinkSpans spans = ReadLinkSpans(parser, page);
  EXPECT_EQ(spans, ReadLinkSpans(page));
  return spans;
}

// Each span as "type kind text", the text being the page's bytes under it
// (and a link's URL after a "|").
std::vector<std::string> Shown(const TLinkSpans& spans, const std::string& page) {
  std::vector<std::string> out;
  for (const TLinkSpan& s : spans.Spans) {
    std::string line = std::to_string(s.Type) + " " + std::to_string(s.TagKind) + " " +
                       page.substr(size_t(s.Position), size_t(s.Length));
    if (s.Type == TLinkSpan::Link) line += "|" + std::string(s.OldRef ? "old " : "") + s.Url;
    out.push_back(line);
  }
  return out;
}

// The links the link pass gives, as "kind url".
std::vector<std::string> PassLinks(const std::string& page, bool frameOption) {
  std::vector<std::string> out;
  for (const TPageLink& link : ReadPageLinks(page, frameOption).Links)
    out.push_back((link.Base ? std::string("base") : std::to_string(link.TagKind)) + " " + link.Text);
  return out;
}

const std::string kEarlierRewrite =
    "<html><QUILLON BASEURL=\"http://s.example/\"><!--QUILLON=ON-->  \r\n<SCRIPT>x</SCRIPT>\r\n"
    "<!--QUILLON=OFF-->  \r\n<body>\r\n<a href=\"p.htm\" OLDREF=\"[404]http://s.example/p.htm\">p</a>"
    "<a href=\"p.htm\"><img src=\"m.gif\" ismap USEMAP=\"#m\" RORIVODODA=\"TRUE\"></a>\r\n"
    "<!--QUILLON MAP=ON-->\r\n<map name=\"m\"><AREA HREF=\"x.htm\"></map>\r\n<!--QUILLON MAP=OFF-->"
    "<!--QUILLON=ON-->  \r\n<p><hr>banner<hr> <!--QUILLON=OFF-->  \r\n</body></html>";

}  // namespace

TEST(LinkSpansRead, LinksAndWhatAnEarlierRewriteInsertedInPageOrder) {
  const TLinkSpans spans = Read(kEarlierRewrite);
  EXPECT_EQ(Shown(spans, kEarlierRewrite),
            (std::vector<std::string>{
                "3 18 <QUILLON BASEURL=\"http://s.example/\">",
                "1 1 <!--QUILLON=ON-->  \r\n<SCRIPT>x</SCRIPT>\r\n<!--QUILLON=OFF-->",
                "0 0 <a href=\"p.htm\" OLDREF=\"[404]http://s.example/p.htm\">|old http://s.example/p.htm",
                "0 0 <a href=\"p.htm\">|p.htm",
                "0 2 <img src=\"m.gif\" ismap USEMAP=\"#m\" RORIVODODA=\"TRUE\">|m.gif",
                "2 1 <!--QUILLON MAP=ON-->\r\n<map name=\"m\"><AREA HREF=\"x.htm\"></map>\r\n<!--QUILLON MAP=OFF-->",
                "1 1 <!--QUILLON=ON-->  \r\n<p><hr>banner<hr> <!--QUILLON=OFF-->",
            }));
  EXPECT_EQ(spans.BodyEnd, int64_t(kEarlierRewrite.rfind("</body>")));
  EXPECT_TRUE(spans.IsMapImage);
  EXPECT_FALSE(spans.FrameSet);
  EXPECT_EQ(spans.Size, kEarlierRewrite.size());
  EXPECT_EQ(spans.Hash, PageHash(kEarlierRewrite));
}

TEST(LinkSpansRead, ScriptsHideTheirLinksAndABlockWithoutItsEndStays) {
  const std::string page =
      "<frameset><frame src=\"f.htm\"></frameset><script><a href=\"s.htm\"></script>"
      "<!--QUILLON=ON--> <a href=\"kept.htm\"> <base href=\"http://b.example/d/\"><a href=\"\"><meta content=\"x\">"
      "<a href=\"#top\"><body><</body></BODY ";
  const TLinkSpans spans = Read(page);
  // The FRAME is read whatever a capture's frame option says; an empty link,
  // a fragment alone or a META that is no refresh is none.
  EXPECT_EQ(Shown(spans, page), (std::vector<std::string>{
                                    "0 8 <frame src=\"f.htm\">|f.htm",
                                    "0 0 <a href=\"kept.htm\">|kept.htm",
                                    "0 4 <base href=\"http://b.example/d/\">|http://b.example/d/",
                                }));
  EXPECT_TRUE(spans.FrameSet);
  // The last </BODY>, cut short at the end of the page, counts.
  EXPECT_EQ(spans.BodyEnd, int64_t(page.rfind("</BODY")));
}

TEST(LinkSpansCode, TheCompactFormGivesBackWhatWasRead) {
  for (const std::string& page : {kEarlierRewrite, std::string(), std::string("no tag at all"),
                                  std::string("<a href=\"\xC3\xA9t\xC3\xA9.htm\">") + std::string(70000, 'x') +
                                      "<img src=x><body></body>"}) {
    const TLinkSpans spans = Read(page);
    TLinkSpans back;
    ASSERT_TRUE(DecodeLinkSpans(EncodeLinkSpans(spans), back)) << page.substr(0, 40);
    EXPECT_EQ(back, spans) << page.substr(0, 40);
  }
}

// What is read from disk may be damaged: a decoding either fails or gives
// spans that lie within their page, one after the other.
TEST(LinkSpansCode, DamagedTextNeverGivesSpansOutsideThePage) {
  const std::string code = EncodeLinkSpans(Read(kEarlierRewrite));
  TLinkSpans back;
  for (size_t cut = 0; cut < code.size(); ++cut) EXPECT_FALSE(DecodeLinkSpans(code.substr(0, cut), back)) << cut;
  EXPECT_FALSE(DecodeLinkSpans(code + "x", back));
  for (size_t at = 0; at < code.size(); ++at)
    for (const char flip : {'\x01', '\x80', '\xFF'}) {
      std::string damaged = code;
      damaged[at] = char(damaged[at] ^ flip);
      if (!DecodeLinkSpans(damaged, back)) continue;
      int64_t end = 0;
      for (const TLinkSpan& s : back.Spans) {
        EXPECT_GE(s.Position, end) << at;
        EXPECT_GT(s.Length, 0) << at;
        end = s.End();
      }
      EXPECT_LE(uint64_t(end), back.Size) << at;
      EXPECT_LE(back.BodyEnd, int64_t(back.Size)) << at;
    }
}

// The link pass reads the page once for its own links and for the spans:
// its frame option leaves FRAME sources and what NOFRAMES holds out of its
// links, never out of the spans, which a rewrite needs whole.
TEST(PageLinksFrames, TheFrameOptionHoldsBackLinksButNotSpans) {
  const std::string page =
      "<frameset><frame src=\"f.htm\"></frameset><noframes><base href=\"http://n.example/\"><a href=\"n.htm\">"
      "<img src=\"i.gif\" lowsrc=\"l.gif\"></noframes><script><a href=\"s.htm\"></script><a href=\"a.htm\">"
      "<applet code=\"pkg.Main\" archive=\"x.jar\"></applet>";
  EXPECT_EQ(PassLinks(page, false), (std::vector<std::string>{"8 f.htm", "base http://n.example/", "0 n.htm",
                                                              "2 i.gif", "2 l.gif", "0 a.htm", "16 pkg/Main.class",
                                                              "16 x.jar"}));
  EXPECT_EQ(PassLinks(page, true), (std::vector<std::string>{"0 a.htm", "16 pkg/Main.class", "16 x.jar"}));
  EXPECT_EQ(ReadPageLinks(page, true).Spans, ReadPageLinks(page, false).Spans);
  EXPECT_EQ(ReadPageLinks(page, true).Spans, EncodeLinkSpans(Read(page)));
}
