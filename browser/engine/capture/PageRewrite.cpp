#include "PageRewrite.h"

#include <QBuffer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "HtmlParser.h"
#include "LinkSpans.h"
#include "LinkTargets.h"
#include "LocalPath.h"
#include "Options.h"
#include "ReplaceBatch.h"
#include "Types.h"
#include "Urlutil.h"
#include "Utils.h"
#include "VrmlParser.h"
#include "Web.h"

namespace qlon {

namespace {

constexpr std::string_view kOnMarker = "<!--QUILLON=ON-->  \r\n";
constexpr std::string_view kOffMarker = "<!--QUILLON=OFF-->  \r\n";
constexpr std::string_view kScriptBody =
    "<SCRIPT LANGUAGE=\"JavaScript\">\r\n"
    "function QuillonLU(url)\r\n"
    "{\r\n"
    "document.cookie = 'url='+url+';PATH=/';\r\n"
    "}\r\n"
    "</SCRIPT>\r\n";

// The bytes a link text keeps as they are: not a control byte, a blank nor
// one of `special`.
using TPlainBytes = std::array<bool, 256>;
constexpr TPlainBytes PlainBytes(std::string_view special) {
  TPlainBytes plain{};
  for (int c = 0x21; c < 0x7F; ++c) plain[c] = special.find(char(c)) == std::string_view::npos;
  for (int c = 0x80; c < 0x100; ++c) plain[c] = true;
  return plain;
}
constexpr TPlainBytes kPlainInScript = PlainBytes("\"'\\<>&%`");
constexpr TPlainBytes kPlainInLocalLink = PlainBytes("\"'<>#%?\\`");

// The other bytes as %XX; the plain ones go in a run at a time.
std::string PercentEncode(std::string_view text, const TPlainBytes& plain) {
  std::string out;
  out.reserve(text.size());
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (plain[c]) continue;
    out.append(text.substr(run, i - run));
    AppendPercentByte(out, c);
    run = i + 1;
  }
  out.append(text.substr(run));
  return out;
}

// Read straight into the string: a QFile asks the file system three times
// for the file's kind and size, and its bytes are copied once more.
bool ReadWhole(const std::string& path, std::string& bytes) {
  if (path.empty()) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  bool ok = ::fstat(fd, &status) == 0 && !S_ISDIR(status.st_mode);
  // The room kept from the page before is read over as it is: only what
  // it grows by is filled first.
  bytes.resize(ok && status.st_size > 0 ? std::size_t(status.st_size) : 0);
  std::size_t have = 0;
  // The end is found with a read into a small buffer: growing the string
  // for it would copy the whole page once more.
  char probe[4096];
  while (ok) {
    const bool full = have == bytes.size();
    const ssize_t got = full ? ::read(fd, probe, sizeof probe) : ::read(fd, bytes.data() + have, bytes.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    // A file that grew since its fstat is read to its end all the same.
    if (full) bytes.append(probe, std::size_t(got));
    have += std::size_t(got);
  }
  ::close(fd);
  bytes.resize(have);
  return ok;
}

// A page's bytes and its rewrite, in strings each thread keeps from one page
// to the next (up to a megabyte each), as the parser keeps its token table:
// two large allocations a page, and the first writes into their fresh room,
// are saved. A rewrite started inside another takes empty strings.
thread_local std::string tSpareBytes, tSpareOut;

struct TPageBuffers {
  TPageBuffers() {
    Bytes.swap(tSpareBytes);
    Out.swap(tSpareOut);
  }
  ~TPageBuffers() {
    Keep(Bytes, tSpareBytes);
    Keep(Out, tSpareOut);
  }
  TPageBuffers(const TPageBuffers&) = delete;
  TPageBuffers& operator=(const TPageBuffers&) = delete;
  static void Keep(std::string& text, std::string& spare) {
    if (text.capacity() <= (std::size_t(1) << 20)) text.swap(spare);
  }
  std::string Bytes, Out;
};

// A page's resolved links as Targets hands them to Write: each written URL,
// then what it resolved to, each with its size before it, then the target's
// scheme (kNoScheme when it is not looked up).
constexpr uint8_t kNoScheme = 0xFF;
void AppendSized(std::string& out, std::string_view text) {
  const auto size = uint32_t(text.size());
  out.append(reinterpret_cast<const char*>(&size), sizeof size).append(text);
}
bool ReadSized(std::string_view& in, std::string_view& text) {
  uint32_t size = 0;
  if (in.size() < sizeof size) return false;
  std::memcpy(&size, in.data(), sizeof size);
  in.remove_prefix(sizeof size);
  if (in.size() < size) return false;
  text = in.substr(0, size);
  in.remove_prefix(size);
  return true;
}

// Where a link of the page should point, from its real URL.
struct TLinkTarget {
  bool Captured = false;
  std::string Local;  // relative to the page, escaped as a URL
};

class TPageRewriter {
 public:
  // ownerThread: on the capture's thread, which may read its tree and map
  // list; elsewhere an ISMAP image stops the rewrite (Write gives false).
  TPageRewriter(TWeb& web, const TWebFile& page, std::string pagePath, const TRewriteOptions& options,
                TLinkTargets* targets, bool ownerThread = true)
      : web_(web), page_(page), options_(options), targets_(targets), pagePath_(std::move(pagePath)),
        ownerThread_(ownerThread) {}

  // The page rewritten into `out`, read by the tag scanner first; false off
  // the capture's thread when an ISMAP image needs the capture's map list.
  bool Run(std::string_view bytes, std::string& out, bool* frameSet = nullptr);
  // The same from the page's spans (read from these very bytes): the
  // targets are asked for at once, then the page is written. False as Run,
  // and for spans that do not fit the bytes.
  bool Write(std::string_view bytes, const TLinkSpans& spans, std::string& out, bool* frameSet = nullptr);
  // The URLs whose targets Write looks up, each once; `resolved`, when
  // given, gets what the page's links resolved to (LoadResolved).
  std::vector<std::string> Targets(const TLinkSpans& spans, std::string* resolved = nullptr);
  // The links resolved by Targets for this page: Write does not resolve
  // them again.
  void LoadResolved(std::string_view resolved);
  // The link's target in the capture, when it has a local copy.
  const TLinkTarget& Target(const std::string& url);
  // Off the capture's thread, the targets to be asked for are asked in one
  // question (Target then finds them at hand).
  void Expect(const std::string& url) { asked_.try_emplace(url); }
  void AskExpected() { targets_->Paths(asked_); }

 private:
  struct TReal {
    std::string Url;  // the document a link leads to (its "#..." part stays in the tag)
    // The scheme of the target when Target is asked for it: not for a
    // relative URL nor one of another scheme.
    std::optional<TIProtocol> Scheme;
  };
  // The real URL of a link that reads `url` (OLDREF's old URL when
  // `oldRef`, else the URL as written) against `base`; a page names the
  // same targets many times over, so each written URL is resolved once a
  // base. Valid until the next call.
  const TReal& RealUrl(const std::string& url, bool oldRef, const std::string& base);
  // Class names are not URLs.
  static std::optional<TIProtocol> LookedUpScheme(uint8_t kind, const TReal& real) {
    return kind == tkApplet || kind == tkParam ? std::nullopt : real.Scheme;
  }
  // The URL of each link of the spans whose target is looked up, in page
  // order, each time it is met.
  template <class Visit>
  void ForEachTarget(const TLinkSpans& spans, Visit&& visit);
  // The spans' targets, not known yet, for AskExpected.
  void ExpectSpans(const TLinkSpans& spans);
  // `written`: the link's URL as the tag gives it (GetUrl).
  bool RewriteLink(TTagLink& link, const std::string& written, std::string& base);
  void RewriteImage(TTagLink& link, std::string& after);
  std::string MapBlock(const std::string& name, const std::string& mapPath, std::string& base);
  std::string NotFoundLink() const;

  TWeb& web_;
  const TWebFile& page_;
  const TRewriteOptions& options_;
  TLinkTargets* targets_;  // none when only Targets is asked
  std::string pagePath_;
  bool ownerThread_;
  TUrlResolver resolver_;
  TLinkTargets::TPaths asked_;
  std::string realBase_;  // what reals_ were resolved against
  std::unordered_map<std::string, TReal> reals_;
  TReal oldRef_;
  std::unordered_map<std::string, TLinkTarget> targetsMade_;
  bool needScript_ = false;
};

bool IsOurOnClick(const TTag& tag) { return tag.GetParamValue("ONCLICK").find("QuillonLU(") != std::string::npos; }

bool HasForeignOnClick(const TTagLink& link) { return link.HasOnClick && !IsOurOnClick(link); }

// The text after a closing marker without what the rewrite wrote after it.
std::string_view AfterRegion(std::string_view text) {
  if (text.substr(0, 2) == "  ") text.remove_prefix(2);
  if (text.substr(0, 2) == "\r\n") text.remove_prefix(2);
  return text;
}

// "scheme:" before any "/", "?" or "#" (a one-letter scheme is a drive).
bool HasScheme(std::string_view url) {
  size_t i = 0;
  while (i < url.size() && (std::isalnum(static_cast<unsigned char>(url[i])) || url[i] == '+' || url[i] == '-' ||
                            url[i] == '.'))
    ++i;
  return i >= 2 && i < url.size() && url[i] == ':' && std::isalpha(static_cast<unsigned char>(url[0]));
}

const TLinkTarget& TPageRewriter::Target(const std::string& url) {
  static const TLinkTarget kNone;
  if (pagePath_.empty()) return kNone;
  // The map's nodes stay put: what is handed out stays valid.
  const auto [made, fresh] = targetsMade_.try_emplace(url);
  TLinkTarget& target = made->second;
  if (!fresh) return target;
  const auto asked = asked_.find(url);
  const std::string& path = asked != asked_.end() ? asked->second : targets_->Path(url);
  if (path.empty()) return target;
  target.Captured = true;
  target.Local = EscapeLocalLink(RelativePath(pagePath_, path));
  return target;
}

std::string TPageRewriter::NotFoundLink() const {
  return EscapeLocalLink(RelativePath(pagePath_, (std::filesystem::path(web_.GetFolder()) / kNotFoundPage).string()));
}

std::optional<TIProtocol> TargetScheme(const TUrl& parsed) {
  if (!IsAbsoluteUrl(parsed)) return std::nullopt;
  const TIProtocol scheme = parsed.Protocol;
  if (scheme != ipHttp && scheme != ipFtp && scheme != ipFile) return std::nullopt;
  return scheme;
}

const TPageRewriter::TReal& TPageRewriter::RealUrl(const std::string& url, bool oldRef, const std::string& base) {
  if (oldRef) {
    oldRef_.Url = WithoutFragment(url);
    oldRef_.Scheme = oldRef_.Url.empty() ? std::nullopt : TargetScheme(TUrl(oldRef_.Url));
    return oldRef_;
  }
  if (base != realBase_) {
    reals_.clear();
    realBase_ = base;
  }
  const auto [known, fresh] = reals_.try_emplace(url);
  TReal& real = known->second;
  if (fresh) {
    real.Url = resolver_.ResolveTarget(known->first, base);
    // What the resolver gave is parsed already.
    if (!real.Url.empty()) real.Scheme = TargetScheme(resolver_.Resolved());
  }
  return real;
}

template <class Visit>
void TPageRewriter::ForEachTarget(const TLinkSpans& spans, Visit&& visit) {
  std::string base = page_.FullUrl;
  for (const TLinkSpan& span : spans.Spans) {
    if (span.Type != TLinkSpan::Link) continue;
    const TReal& real = RealUrl(span.Url, span.OldRef, base);
    if (span.TagKind == tkBase) {
      if (!real.Url.empty()) base = real.Url;
    } else if (LookedUpScheme(span.TagKind, real)) {
      visit(real.Url);
    }
  }
}

std::vector<std::string> TPageRewriter::Targets(const TLinkSpans& spans, std::string* resolved) {
  std::unordered_set<std::string> urls;
  ForEachTarget(spans, [&](const std::string& url) { urls.insert(url); });
  std::vector<std::string> list;
  list.reserve(urls.size());
  while (!urls.empty()) list.push_back(std::move(urls.extract(urls.begin()).value()));
  // Only what was resolved against the page's own URL: a <BASE> changes
  // what a written URL means.
  if (resolved && realBase_ == page_.FullUrl) {
    resolved->clear();
    for (const auto& [written, real] : reals_) {
      AppendSized(*resolved, written);
      AppendSized(*resolved, real.Url);
      resolved->push_back(char(real.Scheme ? uint8_t(*real.Scheme) : kNoScheme));
    }
  }
  return list;
}

void TPageRewriter::LoadResolved(std::string_view resolved) {
  reals_.clear();
  realBase_ = page_.FullUrl;
  std::string_view written, url;
  while (ReadSized(resolved, written) && ReadSized(resolved, url) && !resolved.empty()) {
    const auto scheme = uint8_t(resolved.front());
    resolved.remove_prefix(1);
    TReal& real = reals_[std::string(written)];
    real.Url = url;
    if (scheme != kNoScheme) real.Scheme = TIProtocol(scheme);
  }
}

void TPageRewriter::ExpectSpans(const TLinkSpans& spans) {
  asked_.clear();
  ForEachTarget(spans, [&](const std::string& url) {
    if (!targetsMade_.count(url)) Expect(url);
  });
}

// True when the tag was rewritten (it now carries OLDREF).
bool TPageRewriter::RewriteLink(TTagLink& link, const std::string& written, std::string& base) {
  const bool hadOldRef = link.HasOldRef();
  const TReal& resolved = hadOldRef ? RealUrl(link.GetOldUrl(), true, base) : RealUrl(written, false, base);
  const std::string& real = resolved.Url;
  if (link.Kind == tkBase) {
    if (real.empty()) return false;
    base = real;
    // Relative links of the page now name local files beside the page.
    const std::string self = EscapeLocalLink(std::filesystem::path(pagePath_).filename().string());
    return link.SetUrl(self) && link.SetOldUrl(real);
  }
  const std::optional<TIProtocol> looked = LookedUpScheme(link.Kind, resolved);
  if (!looked) return false;
  const TIProtocol scheme = *looked;

  const TLinkTarget& target = Target(real);
  const bool pageLink = link.Kind == tkA || link.Kind == tkArea;
  // Our OnClick is taken out last: removing an attribute leaves the link's
  // URL and OLDREF positions behind.
  const bool dropClick = link.HasOnClick && IsOurOnClick(link);
  auto done = [&](bool rewritten) {
    if (dropClick) link.RemoveParam("ONCLICK");
    return rewritten;
  };
  if (target.Captured) return done(link.SetUrl(target.Local) && link.SetOldUrl(real));
  if (options_.SuppressLinks && pageLink) {
    if (!HasForeignOnClick(link)) {
      link.SetParam("OnClick", "QuillonLU('" + EscapeUrlForScript(real) + "');");
      needScript_ = true;
    }
    return link.SetUrl(NotFoundLink()) && link.SetOldUrl(real);
  }
  // A file: target that was not captured is never linked: the local page
  // would reach outside the capture folder.
  if (scheme == ipFile) return done(link.SetUrl(NotFoundLink()) && link.SetOldUrl(real));
  if (options_.RealLinks) return done(link.SetUrl(real) && link.SetOldUrl(real));
  // Put back as before, as the absolute URL: a relative reference kept as
  // written would name a file around the page's local copy.
  if (hadOldRef || !HasScheme(written)) {
    link.SetUrl(real);
    if (hadOldRef) link.RemoveParam("OLDREF");
  }
  return done(false);
}

std::string TPageRewriter::MapBlock(const std::string& name, const std::string& mapPath, std::string& base) {
  std::string bytes;
  if (!ReadWhole(mapPath, bytes)) return {};
  QByteArray data = QByteArray::fromStdString(bytes);
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  THtmlParser parser(buffer);
  parser.Parse();
  std::string areas;
  TTagLink link;
  for (int i = 0; i < parser.GetCount(); ++i) {
    if (parser.GetToken(i).Kind != tkArea || !(parser.GetToken(i).Flags & kTokenStart)) continue;
    parser.GetTagLink(i, link);
    RewriteLink(link, link.GetUrl(), base);
    areas.append(link.GetText()).append("\r\n");
  }
  if (areas.empty()) return {};
  return "\r\n<!--QUILLON MAP=ON-->\r\n<map name=\"" + EscapeHtmlText(name) + "\">" + areas +
         "</map>\r\n<!--QUILLON MAP=OFF-->";
}

// An ISMAP image whose map was drawn in the editor gets the map inline.
void TPageRewriter::RewriteImage(TTagLink& link, std::string& after) {
  const std::string real = link.HasOldRef() ? link.GetOldUrl() : ResolveUrl(link.GetUrl(), page_.FullUrl);
  TWebFile image(&web_);
  const int map = web_.FindUrl(real, image) ? web_.Maps.IndexOfName(image.GetLocalName()) : -1;
  std::string mapPath;
  if (map >= 0) {
    if (auto p = LocalNameToPath(web_.GetFolder(), web_.Maps[map].MapFile)) mapPath = p->string();
  }
  const std::string name = CleanNamePart(std::filesystem::path(image.GetLocalName()).stem().string());
  std::string base = page_.FullUrl;
  std::string block = mapPath.empty() || name.empty() ? std::string() : MapBlock(name, mapPath, base);
  TTagParam p;
  if (block.empty()) {
    if (link.FindParam("RORIVODODA", p)) {
      link.RemoveParam("USEMAP");
      link.RemoveParam("RORIVODODA");
    }
    return;
  }
  link.SetParam("USEMAP", "#" + name);
  link.SetParam("RORIVODODA", "TRUE");
  after = std::move(block);
}

bool TPageRewriter::Run(std::string_view bytes, std::string& out, bool* frameSet) {
  return Write(bytes, ReadLinkSpans(bytes), out, frameSet);
}

bool TPageRewriter::Write(std::string_view bytes, const TLinkSpans& spans, std::string& out, bool* frameSet) {
  if (spans.IsMapImage && !ownerThread_) return false;
  if (frameSet && spans.FrameSet) *frameSet = true;
  ExpectSpans(spans);
  AskExpected();

  // Each rewritten link gains its OLDREF: room for that at once.
  out.clear();
  out.reserve(bytes.size() + bytes.size() / 2 + 1024);
  std::string base = page_.FullUrl;
  size_t firstLink = std::string::npos, bodyEnd = std::string::npos;
  // The bytes between the spans are written as they stand; the banner goes
  // where the last </BODY> starts.
  int64_t from = 0;
  const auto copyTo = [&](int64_t to) {
    if (spans.BodyEnd >= from && spans.BodyEnd < to) bodyEnd = out.size() + size_t(spans.BodyEnd - from);
    out.append(bytes.substr(size_t(from), size_t(to - from)));
    from = to;
  };
  TTagLink link;
  std::string written;
  for (const TLinkSpan& span : spans.Spans) {
    if (span.End() > int64_t(bytes.size()) || span.Position < from) return false;
    copyTo(span.Position);
    from = span.End();
    switch (span.Type) {
      case TLinkSpan::Block:
        // With the blanks and line break written after its closing marker.
        from += int64_t(bytes.size() - size_t(from) - AfterRegion(bytes.substr(size_t(from))).size());
        continue;
      case TLinkSpan::MapBlock:
        // With the line break written before it.
        if (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0) out.resize(out.size() - 2);
        continue;
      case TLinkSpan::Tag:
        continue;
      case TLinkSpan::Link:
        break;
    }
    link.Clear();
    link.LoadFromText(bytes.substr(size_t(span.Position), size_t(span.Length)));
    link.Kind = span.TagKind;
    link.Flags = kTokenStart | kTokenLinkTag;
    if (!link.ReadLink()) return false;
    link.GetUrl(written);
    const size_t at = out.size();
    const bool rewritten = RewriteLink(link, written, base);
    std::string after;
    if (link.Kind == tkImg && link.IsMap) RewriteImage(link, after);
    if (rewritten && firstLink == std::string::npos) firstLink = at;
    out.append(link.GetText());
    out.append(after);
  }
  copyTo(int64_t(bytes.size()));

  // Insert from the end so that the earlier offset stays right.
  std::string banner;
  if (options_.Banner) {
    const std::string url = EscapeHtmlText(page_.FullUrl);
    banner = std::string(kOnMarker) + "<p><hr><b></i></s></u><var><center>  " +
             "Capturé par Quillon à partir de <A HREF=\"" + url + "\" > " + url + " </a> le " +
             EscapeHtmlText(options_.DateText ? *options_.DateText : DateTimeText(web_.CaptureDate)) + "<hr> " +
             std::string(kOffMarker);
  }
  std::string head;
  if (firstLink != std::string::npos) {
    head = "<QUILLON BASEURL=\"" + EscapeHtmlText(page_.FullUrl) + "\">";
    if (needScript_) head += std::string(kOnMarker) + std::string(kScriptBody) + std::string(kOffMarker);
  }
  const size_t bannerAt = bodyEnd == std::string::npos ? out.size() : bodyEnd;
  if (firstLink != std::string::npos && firstLink > bannerAt) {
    out.insert(firstLink, head);
    out.insert(bannerAt, banner);
  } else {
    out.insert(bannerAt, banner);
    if (!head.empty()) out.insert(firstLink, head);
  }
  return true;
}

// The links of a VRML world that lead to captured files, rewritten.
std::string VrmlBytes(TWeb& web, const TWebFile& world, const std::string& path, std::string_view bytes,
                      TLinkTargets& targets) {
  QByteArray data(bytes.data(), qsizetype(bytes.size()));
  QBuffer in(&data);
  in.open(QIODevice::ReadOnly);
  TVRMLParser parser(in);
  TRewriteOptions options;
  TPageRewriter rewriter(web, world, path, options, &targets);
  QByteArray outBytes;
  QBuffer out(&outBytes);
  out.open(QIODevice::WriteOnly);
  // The documents are looked up (all at once); their "#..." parts follow
  // the local names.
  std::vector<std::string> reals(std::size_t(std::max(parser.Count(), 0)));
  for (int i = 0; i < parser.Count(); ++i) {
    std::string url, old;
    if (!parser.GetLink(i, url, old)) continue;
    reals[std::size_t(i)] = old.empty() ? ResolveUrl(url, world.FullUrl) : old;
    if (const std::string_view document = WithoutFragment(reals[std::size_t(i)]); !document.empty())
      rewriter.Expect(std::string(document));
  }
  rewriter.AskExpected();
  int64_t copied = 0;
  for (int i = 0; i < parser.Count(); ++i) {
    int64_t position = 0;
    int length = 0;
    std::string url, old;
    if (!parser.GetLinkPosition(i, position, length) || !parser.GetLink(i, url, old) || position < copied) continue;
    const std::string& real = reals[std::size_t(i)];
    const std::size_t document = WithoutFragment(real).size();
    const TLinkTarget& target = rewriter.Target(real.substr(0, document));
    if (!target.Captured) continue;
    out.write(data.constData() + copied, position - copied);
    TVRMLParser::WriteLink(out, target.Local + real.substr(document), real);
    copied = position + length;
    // The link is written with its own line end: drop the one it replaces.
    if (copied < data.size() && data.at(qsizetype(copied)) == '\r') ++copied;
    if (copied < data.size() && data.at(qsizetype(copied)) == '\n') ++copied;
  }
  out.write(data.constData() + copied, data.size() - copied);
  return outBytes.toStdString();
}

}  // namespace

TRewriteOptions TRewriteOptions::FromOptions(const TOptions& options) {
  TRewriteOptions r;
  r.RealLinks = options.RealLinkFlag;
  r.SuppressLinks = options.SuppressLinkFlag;
  r.Banner = true;
  return r;
}

std::string EscapeUrlForScript(std::string_view url) { return PercentEncode(url, kPlainInScript); }

std::string EscapeLocalLink(std::string_view path) { return PercentEncode(path, kPlainInLocalLink); }

std::string RewritePageBytes(TWeb& web, const TWebFile& page, std::string_view bytes, const TRewriteOptions& options,
                             bool* frameSet, TLinkTargets* targets) {
  if (frameSet) *frameSet = false;
  TLinkTargets own(web);
  std::string out;
  TPageRewriter(web, page, page.GetLocalPath(), options, targets ? targets : &own).Run(bytes, out, frameSet);
  return out;
}

bool ReadPageSpans(const std::string& path, std::string& bytes, TLinkSpans& spans) {
  if (!ReadWhole(path, bytes)) return false;
  spans = ReadLinkSpans(bytes);
  return true;
}

std::vector<std::string> RewriteTargets(TWeb& web, const TWebFile& page, const std::string& path,
                                        const TLinkSpans& spans, std::string* resolved) {
  if (path.empty()) return {};
  return TPageRewriter(web, page, path, TRewriteOptions(), nullptr, false).Targets(spans, resolved);
}

TStagedRewrite StageRewrite(TWeb& web, const TWebFile& file, const std::string& path, bool world,
                            const TRewriteOptions& options, TReplaceBatch& batch, TLinkTargets* targets, int lane,
                            std::string_view spans, std::string_view resolved) {
  TStagedRewrite staged;
  TPageBuffers buffers;
  std::string& bytes = buffers.Bytes;
  std::string& out = buffers.Out;
  errno = 0;
  if (!ReadWhole(path, bytes)) {
    staged.Error = errno ? errno : EIO;
    return staged;
  }
  // A lookup of its own only for a page rewritten alone (on the capture's thread).
  std::optional<TLinkTargets> own;
  if (!targets) own.emplace(web);
  TLinkTargets& lookup = targets ? *targets : *own;
  if (world) {
    out = VrmlBytes(web, file, path, bytes, lookup);
  } else {
    // The spans read before serve only the bytes they were read from.
    TLinkSpans read;
    const bool fit = !spans.empty() && DecodeLinkSpans(spans, read) && read.Size == bytes.size() &&
                     read.Hash == PageHash(bytes);
    const bool owner = lane == 0;
    bool written = false;
    if (fit) {
      TPageRewriter rewriter(web, file, path, options, &lookup, owner);
      if (!resolved.empty()) rewriter.LoadResolved(resolved);
      written = rewriter.Write(bytes, read, out, &staged.FrameSet);
    }
    staged.FromSpans = written;
    // Spans that do not fit the page after all: it is read afresh.
    if (!written && !(fit && read.IsMapImage && !owner)) {
      staged.FrameSet = false;
      written = TPageRewriter(web, file, path, options, &lookup, owner).Run(bytes, out, &staged.FrameSet);
    }
    if (!written) {
      staged.NeedsOwner = true;
      return staged;
    }
  }
  staged.Read = true;
  staged.Growth = int64_t(out.size()) - int64_t(bytes.size());
  staged.Unchanged = out == bytes;
  if (!world) staged.RawTitle = TWebFile::RawTitleOf(out);
  if (!staged.Unchanged) {
    staged.Size = out.size();
    staged.Staged = batch.WriteStaged(path, out, lane, &staged.Error);
  }
  return staged;
}

bool ApplyRewrite(TWeb& web, TWebFile& file, const std::string& path, bool world, const TRewriteOptions& options,
                  TReplaceBatch& batch, TStagedRewrite& staged) {
  if (!staged.Read) return false;
  if (world) {
    if (staged.Unchanged) return true;
    if (staged.Staged.empty()) return false;
    batch.Adopt(std::move(staged.Staged), path, staged.Size);
    return true;
  }
  file.SetFrameSet(staged.FrameSet);
  const uint8_t mark = options.Mark();
  if (staged.Unchanged) {
    if (file.GetRewriteMark() != mark) file.SetRewriteMark(mark);
    file.SaveChanges();
    return true;
  }
  file.SaveChanges();
  if (staged.Staged.empty()) return false;
  // The mark tells that the file is rewritten: set only once it is, in the
  // record as stored now (nothing else changes it before the commit), found
  // by its keys.
  std::string record(reinterpret_cast<const char*>(file.Record()), file.Length());
  batch.Adopt(std::move(staged.Staged), path, staged.Size, [&web, record = std::move(record), mark] {
    TWebFile stored(&web);
    stored.LoadRecord(reinterpret_cast<const uint8_t*>(record.data()), record.size());
    stored.SetRewriteMark(mark);
    stored.SaveChanges();
  });
  return true;
}

bool RewritePage(TWeb& web, TWebFile& page, const TRewriteOptions& options, TReplaceBatch& batch, int64_t* growth) {
  const std::string path = page.GetLocalPath();
  TStagedRewrite staged = StageRewrite(web, page, path, false, options, batch, nullptr);
  if (growth) *growth = staged.Growth;
  return ApplyRewrite(web, page, path, false, options, batch, staged);
}

bool RewritePage(TWeb& web, TWebFile& page, const TRewriteOptions& options) {
  TReplaceBatch batch(web.GetFolder());
  if (!RewritePage(web, page, options, batch) || !batch.Commit()) return false;
  page.SetRewriteMark(options.Mark());
  return true;
}

std::string RewriteVrmlBytes(TWeb& web, const TWebFile& world, std::string_view bytes, TLinkTargets* targets) {
  TLinkTargets own(web);
  return VrmlBytes(web, world, world.GetLocalPath(), bytes, targets ? *targets : own);
}

}  // namespace qlon
