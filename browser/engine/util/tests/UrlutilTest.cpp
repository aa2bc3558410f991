#include "Urlutil.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "DoubleList.h"

namespace qlon {
namespace {

struct Row {
  std::string_view input;
  std::string_view expected;
};

// ---------------------------------------------------------------------------
// Parse: which field each part of a URL lands in.

TEST(Parse, FieldsOfAFullUrl) {
  const TUrl u("HTTP://Ann:Secret@WWW.Example.ORG:8080/Dir/Sub/Page.HTM?a=1&b=//x#frag");
  EXPECT_EQ(u.Protocol, ipHttp);
  EXPECT_EQ(u.UserInfo, "Ann:Secret");
  EXPECT_EQ(u.Host, "www.example.org");
  EXPECT_EQ(u.Port, 8080);
  EXPECT_EQ(u.Path, "/Dir/Sub/");
  EXPECT_EQ(u.FileName, "Page.HTM");
  EXPECT_EQ(u.Query, "?a=1&b=//x#frag");
  EXPECT_EQ(u.Segments, (std::vector<std::string>{"/", "Dir/", "Sub/"}));
  EXPECT_EQ(u.GetFullUrl(), "http://www.example.org:8080/Dir/Sub/Page.HTM?a=1&b=//x#frag");
  EXPECT_EQ(u.GetDirectoryUrl(), "http://www.example.org:8080/Dir/Sub/");
  EXPECT_EQ(u.GetSiteUrl(), "http://www.example.org:8080/");
  EXPECT_EQ(u.GetUrlToLevel(1), "http://www.example.org:8080/Dir/");
  EXPECT_EQ(u.GetUrlToLevel(9), "http://www.example.org:8080/Dir/Sub/");
  EXPECT_EQ(u.GetServerPath(), "/Dir/Sub/Page.HTM?a=1&b=//x#frag");
  EXPECT_EQ(u.GetDocument(), "Page.HTM?a=1&b=//x#frag");
  EXPECT_EQ(u.GetExtension(), "HTM");
  EXPECT_EQ(u.GetDisplayHost(), "WWW.EXAMPLE.ORG");
  EXPECT_EQ(u.GetDomain(), "example.org");
  EXPECT_EQ(u.GetMachineName(), "www");
}

TEST(Parse, SchemesAndDefaultPorts) {
  const struct {
    std::string_view url;
    TIProtocol protocol;
    int port;
  } rows[] = {
      {"http://h/", ipHttp, 80},       {"FTP://h/", ipFtp, 21},       {"telnet://h", ipTelnet, 23},
      {"news://h/", ipNews, 119},      {"gopher://h/", ipGopher, 0},  {"wais://h/", ipWais, 0},
      {"mailto:a@b.org", ipMailto, 0}, {"file:///x", ipFile, 0},      {"ftp://h:2121/", ipFtp, 2121},
  };
  for (const auto& r : rows) {
    const TUrl u(r.url);
    EXPECT_EQ(u.Protocol, r.protocol) << r.url;
    EXPECT_EQ(u.Port, r.port) << r.url;
  }
}

TEST(Parse, SchemeGuessedFromTheText) {
  EXPECT_EQ(GetUrlProtocol("www.example.org/a"), ipHttp);
  EXPECT_EQ(GetUrlProtocol("ftp.example.org/pub/"), ipFtp);
  EXPECT_EQ(GetUrlProtocol("news.example.org"), ipNews);
  EXPECT_EQ(GetUrlProtocol("example.org"), ipHttp);
  EXPECT_EQ(GetUrlProtocol("FTP.EXAMPLE.ORG"), ipHttp);  // the guess is case-sensitive
  EXPECT_EQ(GetUrlProtocol("/home/ann/site/index.htm"), ipFile);  // an absolute local path
  EXPECT_EQ(ResolveUrl("", "www.example.org"), "http://www.example.org/");
  EXPECT_EQ(TUrl("/home/ann/a.htm").GetFullUrl(), "file:///home/ann/a.htm");
}

TEST(Parse, NothingAfterTheHost) {
  const TUrl u("http://example.org");
  EXPECT_EQ(u.Path, "/");
  EXPECT_EQ(u.FileName, "");
  EXPECT_EQ(u.GetFullUrl(), "http://example.org/");
}

// An authority with nothing after it is read as with a final "/": user info
// and port do not stay inside the host (they would break the name lookup).
TEST(Parse, AuthorityWithoutPathStillSplitsUserInfoAndPort) {
  const TUrl u("http://ann:pw@Example.org:8080");
  EXPECT_EQ(u.Host, "example.org");
  EXPECT_EQ(u.UserInfo, "ann:pw");
  EXPECT_EQ(u.Port, 8080);
  EXPECT_EQ(u.GetFullUrl(), "http://example.org:8080/");
  EXPECT_EQ(TUrl("http://h?x=1").GetFullUrl(), "http://h/?x=1");
  EXPECT_EQ(TUrl("http://h#top").GetFullUrl(), "http://h/#top");
}

TEST(Parse, UserInfoIsNeverWrittenBack) {
  const TUrl u("ftp://anonymous:me@example.org@ftp.example.org/pub/");
  EXPECT_EQ(u.UserInfo, "anonymous:me@example.org");  // the host follows the last "@"
  EXPECT_EQ(u.Host, "ftp.example.org");
  EXPECT_EQ(u.GetFullUrl(), "ftp://ftp.example.org/pub/");
}

TEST(Parse, PortTextThatIsNotAPortKeepsTheDefault) {
  const Row rows[] = {
      {"http://h:abc/", "http://h/"},
      {"http://h:/", "http://h/"},
      {"http://h:0/", "http://h/"},
      {"http://h:-81/", "http://h/"},
      {"http://h:+81/", "http://h/"},
      {"http://h:65536/", "http://h/"},
      {"http://h:99999999999999999999999/", "http://h/"},
      {"http://h:81x/", "http://h/"},
      {"http://h:65535/", "http://h:65535/"},
      {"http://h:0081/", "http://h:81/"},
      {"http://h:80/", "http://h/"},
      {"ftp://h:80/", "ftp://h:80/"},
  };
  for (const Row& r : rows) EXPECT_EQ(TUrl(r.input).GetFullUrl(), r.expected) << r.input;
}

TEST(Parse, MailtoKeepsTheWholeAddress) {
  const TUrl u("MAILTO:Ann.Smith@Example.org?subject=Hi/there");
  EXPECT_EQ(u.Host, "ann.smith@example.org?subject=hi/there");
  EXPECT_EQ(u.GetFullUrl(), "mailto:ann.smith@example.org?subject=hi/there");
  EXPECT_EQ(u.GetSiteUrl(), u.GetFullUrl());
  EXPECT_EQ(u.GetDirectoryUrl(), u.GetFullUrl());
}

TEST(Parse, FragmentStaysInFileNameOrQuery) {
  EXPECT_EQ(TUrl("http://h/a/p.htm#sec").FileName, "p.htm#sec");
  EXPECT_EQ(TUrl("http://h/a/p.htm?q#sec").Query, "?q#sec");
  // A "/" after the "#" does not start directories.
  const TUrl u("http://h/a/p.htm#x/../y");
  EXPECT_EQ(u.Path, "/a/");
  EXPECT_EQ(u.FileName, "p.htm#x/../y");
  EXPECT_EQ(u.GetExtension(), "htm");
}

TEST(Parse, ReusedUrlForgetsItsPreviousFields) {
  TUrl u("ftp://ann@h:2121/a/b?x");
  u.Parse("http://other/");
  EXPECT_EQ(u.GetFullUrl(), "http://other/");
  EXPECT_EQ(u.UserInfo, "");
  EXPECT_EQ(u.Query, "");
  EXPECT_EQ(u.Port, 80);
  u.Clear();
  EXPECT_EQ(u.Protocol, ipHttp);
  EXPECT_EQ(u.Port, 0);
  EXPECT_TRUE(u.Segments.empty());
}

// ---------------------------------------------------------------------------
// Normalise: the stored text. Changing any row changes which URLs are the
// same record in existing captures.

TEST(Normalise, PinnedNormalForms) {
  const Row rows[] = {
      // Scheme and host lower case, default port dropped, path case kept, query kept.
      {"HTTP://WWW.Example.COM:80/A/./B/../C/Page.Htm?X=Y", "http://www.example.com/A/C/Page.Htm?X=Y"},
      {"http://h/../", "http://h/"},
      {"http://h/../../a", "http://h/a"},
      {"http://h/a/b/..", "http://h/a/"},
      {"http://h/a/b/.", "http://h/a/b/"},
      // "./" before "../" is removed first, as RFC 3986 does (the reading that
      // resolves "../" first gave /a/b/c/).
      {"http://h/a/b/./../c/", "http://h/a/c/"},
      // Doubled slashes collapse to one instead of vanishing.
      {"http://h/a//b/", "http://h/a/b/"},
      {"http://h//a///b//c.htm", "http://h/a/b/c.htm"},
      // ... but never inside the query.
      {"http://h/r?u=http://x//y", "http://h/r?u=http://x//y"},
      // Dots written as escapes are dot segments too.
      {"http://h/a/%2e%2e/b", "http://h/b"},
      {"http://h/a/%2E./%2e/b", "http://h/b"},
      {"http://h/a/%2e%2e", "http://h/"},
      {"http://h/a/.../b", "http://h/a/.../b"},
      {"http://h/a/..b/", "http://h/a/..b/"},
      // "\" is a path separator before the query.
      {"http://h/a\\b\\c.htm", "http://h/a/b/c.htm"},
      {"http:\\\\h\\a\\..\\..\\x.exe", "http://h/x.exe"},
      {"http://h/q?a\\b", "http://h/q?a\\b"},
      // Unsafe characters, blanks and control bytes escaped; others kept.
      {"http://h/~ann/{a}|b^[c]`", "http://h/%7Eann/%7Ba%7D%7Cb%5E%5Bc%5D%60"},
      {"http://h/a b.htm", "http://h/a%20b.htm"},
      {"http://h/caf\xC3\xA9.htm", "http://h/caf\xC3\xA9.htm"},
      {"http://h/%7e%41", "http://h/%7e%41"},
      // Tabs and line breaks from wrapped attributes are dropped, ends trimmed.
      {"  http://h/a\r\n/b\t.htm \n", "http://h/a/b.htm"},
      {"http://h/a\x01" "b\x7F", "http://h/a%01b%7F"},
  };
  for (const Row& r : rows) EXPECT_EQ(TUrl(r.input).GetFullUrl(), r.expected) << r.input;
}

TEST(Normalise, NulBytesAreEscaped) {
  const std::string url("http://h/a\0b.htm", 16);
  EXPECT_EQ(TUrl(url).GetFullUrl(), "http://h/a%00b.htm");
}

TEST(Normalise, NothingIsCutFromLongUrls) {
  std::string path;
  for (int i = 0; i < 2000; ++i) path += "dir" + std::to_string(i) + "/";
  const std::string query = "?" + std::string(100000, 'q');
  const std::string url = "http://h/" + path + "f.htm" + query;
  const TUrl u(url);
  EXPECT_EQ(u.GetFullUrl(), url);
  EXPECT_EQ(u.Segments.size(), 2001u);
  EXPECT_EQ(u.Query.size(), query.size());
  // Two long URLs that differ only at their end stay two records.
  EXPECT_NE(TUrl(url + "1").GetFullUrl(), TUrl(url + "2").GetFullUrl());
}

// The stored text is idempotent and keeps its invariants for any input:
// random texts built from the pieces that hostile URLs are made of.
TEST(Normalise, AnyTextGivesAStableWellFormedUrl) {
  const std::vector<std::string> pieces = {
      "http:", "HTTP:", "ftp:", "file:", "mailto:", "https:", "news:", "javascript:",
      "//", "/", "\\", "\\\\", "..", ".", "%2e", "%2E%2e", "../", "./", "?", "#", "@", ":",
      ":80", ":8080", ":99999999", "www.", "h", "Example.ORG", "a", "%", "%4", "%41", "%00",
      " ", "\t", "\n", std::string(1, '\0'), "\x7F", "{", "|", "~", "\xC3\xA9", "\xFF", "%c3", "%A9", "\xE6",
      "localhost", "10.0.0.1", ";", "=", "&"};
  std::mt19937 random(1234);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1), length(0, 12);
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    for (std::size_t k = length(random); k > 0; --k) text += pieces[pick(random)];
    const std::string base = n % 2 ? "http://b.org/x/y/z.htm?q" : "file:///srv/site/a.htm";
    for (const TUrl& u : {TUrl(text), TUrl::CreateRelative(text, base)}) {
      const std::string full = u.GetFullUrl();
      SCOPED_TRACE("input: " + text + "  full: " + full);
      EXPECT_EQ(TUrl(full).GetFullUrl(), full);
      EXPECT_EQ(full.find('\0'), std::string::npos);
      EXPECT_EQ(full.find_first_of(" \t\r\n"), std::string::npos);
      if (u.Protocol == ipMailto) continue;
      ASSERT_FALSE(u.Path.empty());
      EXPECT_EQ(u.Path.front(), '/');
      EXPECT_EQ(u.Path.back(), '/');
      EXPECT_EQ(u.Path.find("//"), std::string::npos);
      EXPECT_EQ(u.Path, JoinPathSegments(u.Segments));
      for (std::size_t i = 1; i < u.Segments.size(); ++i) {
        EXPECT_NE(u.Segments[i], "../");
        EXPECT_NE(u.Segments[i], "./");
      }
      EXPECT_EQ(full, u.GetDirectoryUrl() + u.GetDocument());
      EXPECT_TRUE(u.GetDirectoryUrl().starts_with(u.GetSiteUrl()));
      EXPECT_EQ(u.Host.find_first_of(u.Protocol == ipFile ? "/#" : "/?#@"), std::string::npos);
    }
  }
}

TEST(Normalise, BytesAbove127HaveOneForm) {
  const std::string cafe = "http://h/caf\xC3\xA9.html";
  for (const char* written : {"http://h/caf%C3%A9.html", "http://h/caf%c3%a9.html", "http://h/caf\xC3\xA9.html",
                              "http://h/caf\xC3%A9.html"})
    EXPECT_EQ(TUrl(written).GetFullUrl(), cafe) << written;
  EXPECT_EQ(ResolveUrl("caf%C3%A9.html", "http://h/x.htm"), cafe);
  // Bytes that make no character are escaped, however written; so is a
  // character cut short. Escapes below 128 stay as written.
  EXPECT_EQ(TUrl("http://h/d%e9j\xE0.html?q=%E9").GetFullUrl(), "http://h/d%E9j%E0.html?q=%E9");
  EXPECT_EQ(TUrl("http://h/\xE6\x97x%41%2f").GetFullUrl(), "http://h/%E6%97x%41%2f");
}

// ---------------------------------------------------------------------------
// Resolve: RFC 3986 section 5.4 against its base, except where noted.

TEST(Resolve, Rfc3986NormalExamples) {
  const std::string_view base = "http://a/b/c/d;p?q";
  const Row rows[] = {
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g/"},  // the normal form always has a path: "http://g" in the RFC
      {"?y", "http://a/b/c/d;p?y"},  // the base page, not its directory
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"},  // the base page itself, not its directory
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../", "http://a/"},
      {"../../g", "http://a/g"},
  };
  for (const Row& r : rows) EXPECT_EQ(ResolveUrl(r.input, base), r.expected) << r.input;
  // One resolver over these and other bases in turn, empty ones too: each
  // answer as ResolveUrl gives it.
  TUrlResolver resolver;
  for (const Row& r : rows)
    for (std::string_view other : {base, std::string_view("ftp://h:21/x/y.htm"), std::string_view(""), base})
      EXPECT_EQ(resolver.Resolve(r.input, other), ResolveUrl(r.input, other)) << r.input << " against " << other;
}

TEST(Resolve, Rfc3986AbnormalExamples) {
  const std::string_view base = "http://a/b/c/d;p?q";
  const Row rows[] = {
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g#s/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
      // The RFC's backward-compatible reading: the base's own scheme without
      // "//" is a relative reference.
      {"http:g", "http://a/b/c/g"},
  };
  for (const Row& r : rows) EXPECT_EQ(ResolveUrl(r.input, base), r.expected) << r.input;
}

// Schemes outside the table are not recognised: the reference is read as a
// path, whose ":" makes it refused as a link (RFC: "g:h" stays "g:h").
TEST(Resolve, UnknownSchemesEndAsRefusedLinks) {
  const std::string_view base = "http://a/b/c/d;p?q";
  EXPECT_EQ(ResolveUrl("g:h", base), "http://a/b/c/g:h");
  for (std::string_view ref : {"g:h", "https://x.org/", "javascript:go()", "HTTPS://x/y"})
    EXPECT_FALSE(IsAbsoluteUrl(ResolveUrl(ref, base))) << ref;
  EXPECT_TRUE(IsAbsoluteUrl(ResolveUrl("g", base)));
  for (std::string_view url : {"https://x.org/a", "javascript:go()", "svn+ssh://h/r"})
    EXPECT_FALSE(IsAbsoluteUrl(url)) << url;
  EXPECT_EQ(TUrl("https://x.org/a").GetFullUrl(), "http:///https:/x.org/a");
  // A host with its port is not taken for a scheme.
  EXPECT_EQ(TUrl("localhost:8080/a").GetFullUrl(), "http://localhost:8080/a");
  EXPECT_EQ(TUrl("www.x.org:/a").GetFullUrl(), "http://www.x.org/a");
}

TEST(Resolve, ReferenceWithItsOwnSchemeOrHost) {
  const std::string_view base = "http://a.org:81/b/c/d.htm?q";
  EXPECT_EQ(ResolveUrl("ftp://f.org/pub/x.zip", base), "ftp://f.org/pub/x.zip");
  EXPECT_EQ(ResolveUrl("mailto:Ann@x.org", base), "mailto:ann@x.org");
  EXPECT_EQ(ResolveUrl("../img/p.gif", base), "http://a.org:81/b/img/p.gif");
  // A network-path reference takes its scheme's default port, not the base's
  // (the base's port would point at another service of the other host).
  EXPECT_EQ(ResolveUrl("//o.org/z", base), "http://o.org/z");
  EXPECT_EQ(ResolveUrl("//o.org:82/z", base), "http://o.org:82/z");
  EXPECT_EQ(ResolveUrl("\\\\o.org\\z", base), "http://o.org/z");
}

TEST(Resolve, ReferenceKeepsTheBaseHostAndPort) {
  const TUrl u = TUrl::CreateRelative("../img/p.gif", "http://ann@h.org:8080/a/b/index.htm");
  EXPECT_EQ(u.Host, "h.org");
  EXPECT_EQ(u.Port, 8080);
  EXPECT_EQ(u.Path, "/a/img/");
  EXPECT_EQ(u.FileName, "p.gif");
  EXPECT_EQ(u.UserInfo, "");  // not carried over
}

// The reference is escaped like any URL text, so that a link resolved here
// and the same URL parsed later give one record.
TEST(Resolve, ReferenceIsNormalisedLikeAFullUrl) {
  const std::string_view base = "http://h/a/";
  EXPECT_EQ(ResolveUrl("x y|{z}.htm", base), "http://h/a/x%20y%7C%7Bz%7D.htm");
  EXPECT_EQ(ResolveUrl("x y|{z}.htm", base), TUrl("http://h/a/x y|{z}.htm").GetFullUrl());
  EXPECT_EQ(ResolveUrl(" ..\\b//c.htm\n", base), "http://h/b/c.htm");
  EXPECT_EQ(ResolveUrl("x.htm", ""), "http://x.htm/");  // no base: a URL of its own
}

TEST(Resolve, BaseFragmentIsNotCarriedOver) {
  EXPECT_EQ(ResolveUrl("", "http://h/a/p.htm#old"), "http://h/a/p.htm");
  EXPECT_EQ(ResolveUrl("#new", "http://h/a/p.htm#old"), "http://h/a/p.htm#new");
  EXPECT_EQ(ResolveUrl("?y", "http://h/a/p.htm#old"), "http://h/a/p.htm?y");
  EXPECT_EQ(ResolveUrl("#new", "http://h/a/p.htm?q#old"), "http://h/a/p.htm?q#new");
}

TEST(Resolve, AgainstAFileBase) {
  const std::string_view base = "file:///srv/site/a/index.htm";
  EXPECT_EQ(ResolveUrl("../img/p.gif", base), "file:///srv/site/img/p.gif");
  EXPECT_EQ(ResolveUrl("/etc/x", base), "file:///etc/x");
  EXPECT_EQ(ResolveUrl("p.htm?x", base), "file:///srv/site/a/p.htm?x");  // no query in file URLs
  EXPECT_EQ(ResolveUrl("file:q.htm", base), "file:///srv/site/a/q.htm");
  EXPECT_EQ(ResolveUrl("http://h/x", base), "http://h/x");
}

// A name in the base's folder takes the base's path as it stands; it must
// come out as the same name written with "./" does, which walks the path.
TEST(Resolve, ANameInTheBasesFolderIsResolvedAsAWalkedPathIs) {
  const TUrl parsed("http://h/a/./b/../c//d/p.htm?q#f");
  const TUrl bases[] = {parsed,
                        TUrl::CreateRelative("../e/%2e/x.htm", parsed),
                        TUrl::CreateRelative("?only", parsed),
                        TUrl::CreateRelative("#only", parsed),
                        TUrl("http://h"),
                        TUrl("file:///srv/a%20b/i.htm"),
                        TUrl("ftp://f/d/e")};
  const std::string_view names[] = {"p.htm", "p.htm?x=1", "p.htm#frag", "%2e%2e", "..", ".", "x;y", "p.htm?a=/b",
                                    "%2e", "..x", "p%2f.htm"};
  for (const TUrl& base : bases) {
    for (std::string_view name : names) {
      const TUrl direct = TUrl::CreateRelative(name, base);
      const TUrl walked = TUrl::CreateRelative("./" + std::string(name), base);
      const std::string what = base.GetFullUrl() + " + " + std::string(name);
      EXPECT_EQ(direct.GetFullUrl(), walked.GetFullUrl()) << what;
      EXPECT_EQ(direct.Path, walked.Path) << what;
      EXPECT_EQ(direct.Segments, walked.Segments) << what;
      EXPECT_EQ(direct.FileName, walked.FileName) << what;
      EXPECT_EQ(direct.GetUrlToLevel(1), walked.GetUrlToLevel(1)) << what;
    }
  }
}

// ---------------------------------------------------------------------------
// SiteCompare

TEST(SiteCompare, SitesDomainsAndMachines) {
  const struct {
    std::string_view a, b;
    int expected;
  } rows[] = {
      {"http://www.x.com/a", "http://WWW.X.COM/b", scSameSite},
      {"http://www.x.com/", "ftp://www.x.com:21/", scSameSite},  // schemes and ports not compared
      {"http://www.x.com/", "http://ftp.x.com/", scSameDomainOtherMachine},
      {"http://x.com/", "http://www.x.com/", scSameDomainOtherMachine},
      {"http://www.x.com/", "http://www.y.com/", scOtherSite},
      {"http://a.b.x.com/", "http://c.b.x.com/", scSameDomainOtherMachine},
      {"http://10.0.0.1/", "http://10.0.0.1/x", scSameSite},
      {"http://10.0.0.1/", "http://10.0.0.2/", scOtherSite},
      {"http://10.0.0.1/", "http://www.x.com/", scOtherSite},
      {"file:///srv/a.htm", "file:///home/b.htm", scSameSite},
      {"file:///srv/a.htm", "http://www.y.com/", scOtherSite},
      {"http://www.y.com/", "file:///srv/a.htm", scOtherSite},
  };
  for (const auto& r : rows) EXPECT_EQ(CompareSites(r.a, r.b), r.expected) << r.a << " " << r.b;
}

TEST(SiteCompare, DomainAndMachineOfAHost) {
  EXPECT_EQ(TUrl("http://www.x.com/").GetDomain(), "x.com");
  EXPECT_EQ(TUrl("http://x.com/").GetDomain(), "x.com");
  EXPECT_EQ(TUrl("http://localhost/").GetDomain(), "localhost");
  EXPECT_EQ(TUrl("http://192.168.1.20/").GetDomain(), "192.168.1.20");
  EXPECT_EQ(TUrl("http://localhost/").GetMachineName(), "localhost");
  EXPECT_TRUE(IsNumericAddress("192.168.1.20"));
  EXPECT_FALSE(IsNumericAddress("192.168.1"));
  EXPECT_FALSE(IsNumericAddress("1.2.3.4.5"));
  EXPECT_FALSE(IsNumericAddress("1.2.3.a"));
}

TEST(SiteCompare, AbsoluteUrlNeedsAHostAndNoColon) {
  EXPECT_TRUE(IsAbsoluteUrl("http://h/a.htm"));
  EXPECT_TRUE(IsAbsoluteUrl("file:///srv/a.htm"));
  EXPECT_FALSE(IsAbsoluteUrl("http:///a.htm"));
  EXPECT_FALSE(IsAbsoluteUrl("http://h/a:b/c"));
  EXPECT_FALSE(IsAbsoluteUrl("http://h/c:d"));
}

// ---------------------------------------------------------------------------
// Components and names

TEST(Components, CookieKeyPath) {
  EXPECT_EQ(GetUrlComponents("http://H.org:8080/a/b/p.htm?x"),
            (std::vector<std::string>{"http:", "//h.org:8080", "/", "a/", "b/", "p.htm?x"}));
  // A directory URL has no empty last component.
  EXPECT_EQ(GetUrlComponents("http://h.org/dir/"),
            (std::vector<std::string>{"http:", "//h.org", "/", "dir/"}));
  EXPECT_EQ(GetUrlComponents("file:///srv/a.htm"),
            (std::vector<std::string>{"file:", "//", "/", "srv/", "a.htm"}));
}

TEST(Components, ShortWebName) {
  EXPECT_EQ(ShortWebName("http://www.example.org/docs/manual/"), "manual");
  EXPECT_EQ(ShortWebName("http://www.example.org/docs/index.htm"), "docs");
  EXPECT_EQ(ShortWebName("http://www.example.org/"), "EXAMPLE");
  EXPECT_EQ(ShortWebName("http://example.org/"), "EXAMPLE");
  EXPECT_EQ(ShortWebName("http://localhost/"), "LOCALHOST");
  EXPECT_EQ(ShortWebName("http://192.168.1.20:8080/index.html"), "192.168.1.20");
}

TEST(Components, SegmentsSplitAndJoin) {
  EXPECT_EQ(SplitPathSegments("/a/b/"), (std::vector<std::string>{"/", "a/", "b/"}));
  EXPECT_EQ(SplitPathSegments("/a/b"), (std::vector<std::string>{"/", "a/", "b/"}));
  EXPECT_TRUE(SplitPathSegments("").empty());
  EXPECT_EQ(JoinPathSegments(SplitPathSegments("/x/y/")), "/x/y/");
  std::string text = "a//b//c";
  ReplaceAll(text, "//", "/");
  EXPECT_EQ(text, "a/b/c");
  ReplaceAll(text, "", "x");
  EXPECT_EQ(text, "a/b/c");
  ReplaceAll(text, "/", "//");
  EXPECT_EQ(text, "a//b//c");
}

// ---------------------------------------------------------------------------
// Escape

TEST(Escape, UnsafeCharactersOnly) {
  EXPECT_EQ(EscapeUnsafe("a{b}"), "a%7Bb%7D");
  EXPECT_EQ(EscapeUnsafe("|^~[]`"), "%7C%5E%7E%5B%5D%60");
  EXPECT_EQ(EscapeUnsafe("a b\xC3\xA9%?"), "a b\xC3\xA9%?");
}

TEST(Escape, UnescapeDecodesOnceLeftToRight) {
  const Row rows[] = {
      {"a%20b%zz", "a b%zz"},
      {"a%2", "a"},
      {"a%", "a"},
      {"%41", "A"},
      {"%2541", "%41"},
      {"%c3%A9", "\xC3\xA9"},
      {"%4g%41", "%4gA"},
      // Escapes of separators and of NUL stay as written: a decoded name
      // never gains a "/" or "\" or an end of string.
      {"..%2F..%2fetc", "..%2F..%2fetc"},
      {"a%5Cb", "a%5Cb"},
      {"a%00b", "a%00b"},
  };
  for (const Row& r : rows) EXPECT_EQ(UnescapeUrl(r.input), r.expected) << r.input;
}

// ---------------------------------------------------------------------------
// FilePath: file URLs are "file://" + an absolute POSIX path.

TEST(FilePath, PathsAndUrlsConvertBothWays) {
  const Row rows[] = {
      {"/data/site/x.htm", "file:///data/site/x.htm"},
      {"/home/ann/My Site/~draft#1?.htm", "file:///home/ann/My%20Site/%7Edraft%231%3F.htm"},
      {"/srv/100%/a\\b|c{d}.htm", "file:///srv/100%25/a%5Cb%7Cc%7Bd%7D.htm"},
      {"/srv/caf\xC3\xA9/", "file:///srv/caf\xC3\xA9/"},
      {"/", "file:///"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(PathToFileUrl(r.input), r.expected) << r.input;
    EXPECT_EQ(FileUrlToPath(r.expected), r.input) << r.expected;
    // The converted URL is already in normal form: it is the record's key.
    EXPECT_EQ(TUrl(r.expected).GetFullUrl(), r.expected) << r.expected;
  }
}

TEST(FilePath, FileUrlForms) {
  EXPECT_EQ(FileUrlToPath("FILE:///srv/a.htm"), "/srv/a.htm");
  EXPECT_EQ(FileUrlToPath("file://localhost/srv/a.htm"), "/srv/a.htm");
  EXPECT_EQ(FileUrlToPath("file:/srv/a.htm"), "/srv/a.htm");
  EXPECT_EQ(FileUrlToPath("file:///srv/a.htm#top"), "/srv/a.htm");
  // A page's "style.css?v2" asks for the file; only an escaped "?" is one of a name.
  EXPECT_EQ(FileUrlToPath("file:///srv/_static/style.css?2022.1"), "/srv/_static/style.css");
  EXPECT_EQ(FileUrlToPath("file:///srv/a?b/c.htm#x"), "/srv/a");
  EXPECT_EQ(FileUrlToPath("file:///srv/./x/../a%20b.htm"), "/srv/a b.htm");
  EXPECT_EQ(FileUrlToPath("file:///srv/../../etc/passwd"), "/etc/passwd");
  EXPECT_EQ(TUrl("file://LOCALHOST/srv/").GetFullUrl(), "file:///srv/");
  EXPECT_EQ(TUrl("file:///srv/a.htm").GetSiteUrl(), "file:///");
}

TEST(FilePath, WhatIsNoLocalPath) {
  EXPECT_EQ(FileUrlToPath("http://h/a.htm"), "http://h/a.htm");  // not a file URL: unchanged
  EXPECT_EQ(FileUrlToPath("file://server/share/a.htm"), "");    // another host
  EXPECT_EQ(FileUrlToPath("file:///srv/a%00.htm"), "");         // would end the name early
  EXPECT_EQ(FileUrlToPath("file:///srv/%2e%2e%2fetc/passwd"), "");  // an escaped separator
  EXPECT_EQ(PathToFileUrl("relative/a.htm"), "relative/a.htm");
  EXPECT_TRUE(IsDrivePath("/srv"));
  EXPECT_FALSE(IsDrivePath("srv/a"));
  EXPECT_FALSE(IsDrivePath(""));
}

TEST(FilePath, LocalDirectoryIsUnescaped) {
  EXPECT_EQ(TUrl("file:///srv/My%20Site/a.htm").GetLocalDirectory(), "/srv/My Site/");
  EXPECT_EQ(TUrl("file:///srv/My%20Site/a.htm").GetServerPath(), "/srv/My%20Site/a.htm");
  EXPECT_EQ(TUrl("http://h/My%20Site/a.htm").GetLocalDirectory(), "/My%20Site/");
}

TEST(FilePath, RelativePathBetweenSavedFiles) {
  const struct {
    std::string_view from, to, expected;
  } rows[] = {
      {"/web/a/x.htm", "/web/b/y.htm", "../b/y.htm"},
      {"/web/x.htm", "/web/img/p.gif", "img/p.gif"},
      {"/web/x.htm", "/web/x.htm", "x.htm"},
      {"/web/a/x.htm", "/web/y.htm", "../y.htm"},
      {"/web/a/b/c/x.htm", "/other/y.htm", "../../../../other/y.htm"},
      {"x.htm", "img/p.gif", "img/p.gif"},
      // Names differing in case are different folders on this file system.
      {"/web/A/x.htm", "/web/a/y.htm", "../a/y.htm"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(RelativePath(r.from, r.to, true), r.expected) << r.from << " -> " << r.to;
}

TEST(FilePath, RelativePathHasNoDepthLimit) {
  std::string deep = "/w";
  for (int i = 0; i < 60; ++i) deep += "/d" + std::to_string(i);
  std::string expected;
  for (int i = 0; i < 60; ++i) expected += "../";
  EXPECT_EQ(RelativePath(deep + "/x.htm", "/w/y.htm"), expected + "y.htm");
  EXPECT_EQ(RelativePath("/w/y.htm", deep + "/x.htm"), deep.substr(3) + "/x.htm");
}

// ---------------------------------------------------------------------------
// HostAlias

class HostAlias : public ::testing::Test {
 protected:
  void SetUp() override { ClearHostAliases(); }
  void TearDown() override { ClearHostAliases(); }
  TDoubleList captureList_;
};

TEST_F(HostAlias, NumericHostIsFiledUnderTheNameInsideACapture) {
  AddHostAlias("www.example.org", "10.1.2.3");
  EXPECT_EQ(TUrl("http://10.1.2.3/a.htm").Host, "10.1.2.3");  // no capture open
  SetHostAddressList(&captureList_);
  EXPECT_EQ(TUrl("http://10.1.2.3/a.htm").GetFullUrl(), "http://www.example.org/a.htm");
  EXPECT_EQ(captureList_.IndexOfKey("10.1.2.3"), 0);
  EXPECT_EQ(captureList_.GetValue(0), "www.example.org");
}

// Only an address that names a scheme of its own is refused by it: a
// host and port, a drive or a bare name name none.
TEST(UncapturedScheme, NamesOnlyTheSchemesAnAddressReallyNames) {
  const std::pair<const char*, const char*> rows[] = {
      {"https://example.org/", "https:"},   {" HTTPS://example.org/", "https:"}, {"gopher://g.org/", "gopher:"},
      {"mailto:a@b.org", "mailto:"},        {"news:comp.lang", "news:"},         {"svn+ssh://h/r", "svn+ssh:"},
      {"http://example.org/", ""},          {"FTP://f.org/", ""},                {"file:///tmp/a.htm", ""},
      {"localhost:8080/", ""},              {"www.site.org:80/a", ""},           {"c:\\web\\a.htm", ""},
      {"www.site.org", ""},                 {"", ""},                            {"javascript:void(0)", ""},
  };
  for (const auto& [url, scheme] : rows) EXPECT_EQ(UncapturedScheme(url), scheme) << url;
  EXPECT_EQ(UncapturedSchemeText("https://example.org/"),
            "Quillon ne capture pas le protocole https: ; il ne capture que http:, ftp: et file:");
  EXPECT_EQ(UncapturedSchemeText("http://example.org/"), "");
}

TEST_F(HostAlias, UnknownAddressIsRememberedWithoutAName) {
  SetHostAddressList(&captureList_);
  EXPECT_EQ(TUrl("http://10.9.9.9/").Host, "10.9.9.9");
  ASSERT_EQ(captureList_.PairCount(), 1);
  EXPECT_EQ(captureList_.GetKey(0), "10.9.9.9");
  EXPECT_EQ(captureList_.GetValue(0), "");
  // Once the request client meets the name, the capture's list learns it.
  AddHostAlias("late.example.org", "10.9.9.9");
  EXPECT_EQ(captureList_.GetValue(0), "late.example.org");
  EXPECT_EQ(LookupHostAlias("10.9.9.9"), "late.example.org");
  EXPECT_EQ(captureList_.PairCount(), 1);
}

TEST_F(HostAlias, FirstAddressOfANameStays) {
  AddHostAlias("a.org", "10.0.0.1");
  AddHostAlias("a.org", "10.0.0.2");
  SetHostAddressList(&captureList_);
  EXPECT_EQ(LookupHostAlias("10.0.0.1"), "a.org");
  EXPECT_EQ(LookupHostAlias("10.0.0.2"), "10.0.0.2");
  SetHostAddressList(nullptr);
  EXPECT_EQ(LookupHostAlias("10.0.0.1"), "10.0.0.1");
}

TEST_F(HostAlias, ACaptureOpenedOverAnotherLendsTheListBackWhenClosed) {
  TDoubleList other;
  SetHostAddressList(&captureList_);
  SetHostAddressList(&other);
  TUrl("http://10.0.0.7/");
  ReleaseHostAddressList(&other);
  TUrl("http://10.0.0.8/");
  EXPECT_EQ(other.Lines(), (std::vector<std::string>{"10.0.0.7", ""}));
  EXPECT_EQ(captureList_.Lines(), (std::vector<std::string>{"10.0.0.8", ""}));
  ReleaseHostAddressList(&captureList_);
  TUrl("http://10.0.0.9/");
  EXPECT_EQ(captureList_.PairCount(), 1);
}

TEST_F(HostAlias, TheNameOfAnAddressFindsIt) {
  SetHostAddressList(&captureList_);
  AddHostAlias("a.org", "10.0.0.1");
  EXPECT_EQ(HostAddressOf("a.org"), "");  // not met in this capture yet
  TUrl("http://10.0.0.1/");
  EXPECT_EQ(HostAddressOf("a.org"), "10.0.0.1");
  EXPECT_EQ(HostAddressOf("A.ORG"), "10.0.0.1");
  EXPECT_EQ(HostAddressOf("10.0.0.1"), "");
  EXPECT_EQ(HostAddressOf("b.org"), "");
}

// Lookups made under a recorder, on a snapshot, then the addresses noted in
// order, leave the list as the same lookups made directly, and answer the same.
TEST_F(HostAlias, ARecorderAnswersAsTheListWouldAndDefersItsAdditions) {
  const std::vector<std::string> urls = {"http://10.0.0.2/", "http://10.0.0.3/x", "http://10.0.0.1/",
                                         "http://10.0.0.3/y", "http://named.org/", "http://10.0.0.4/"};
  auto start = [](TDoubleList& list) {
    list.AddPair("10.0.0.1", "one.org");
    list.AddPair("10.0.0.9", "");
    AddHostAlias("two.org", "10.0.0.2");
    SetHostAddressList(&list);
    RefreshHostAddressList();
  };
  std::vector<std::string> direct;
  start(captureList_);
  for (const auto& url : urls) direct.push_back(TUrl(url).GetFullUrl());
  const TDoubleList expected = captureList_;
  ClearHostAliases();

  TDoubleList list;
  start(list);
  std::vector<std::string> recorded, noted;
  const THostAliasSnapshot snapshot = TakeHostAliasSnapshot();
  std::thread worker([&] {
    THostAddressRecorder recorder(snapshot);
    for (const auto& url : urls) recorded.push_back(TUrl(url).GetFullUrl());
    noted = recorder.Take();
  });
  worker.join();
  EXPECT_EQ(recorded, direct);
  EXPECT_EQ(list.PairCount(), 2);  // untouched until noted
  EXPECT_EQ(noted, (std::vector<std::string>{"10.0.0.2", "10.0.0.3", "10.0.0.4"}));
  NoteHostAddresses(noted);
  EXPECT_EQ(list, expected);
  EXPECT_EQ(direct[0], "http://two.org/");
}

}  // namespace
}  // namespace qlon
