#include "PageLinks.h"

#include <QBuffer>
#include <QByteArray>

#include <algorithm>
#include <tuple>
#include <unordered_set>

#include "HtmlParser.h"
#include "LinkSpans.h"
#include "Types.h"
#include "UtilsText.h"

namespace qlon {

namespace {

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && SameTextAscii(text.substr(text.size() - tail.size()), tail);
}

// The links found, each kept once under a base: two that are the same in
// all but place would file the same record the same way.
class TLinkList {
 public:
  explicit TLinkList(std::vector<TPageLink>& links)
      : links_(links), seen_(64, THash{&links}, TSame{&links}) {}
  void Add(TPageLink link) {
    links_.push_back(std::move(link));
    if (!seen_.insert(links_.size() - 1).second) links_.pop_back();
  }
  void Base(std::string text) {
    seen_.clear();
    TPageLink base;
    base.Text = std::move(text);
    base.Base = true;
    links_.push_back(std::move(base));
  }

 private:
  static auto Fields(const TPageLink& l) {
    return std::tie(l.Text, l.Codebase, l.TagKind, l.LinkType, l.IsMap, l.Frame, l.JavaClass);
  }
  struct THash {
    const std::vector<TPageLink>* Links;
    std::size_t operator()(std::size_t i) const {
      const TPageLink& l = (*Links)[i];
      return std::hash<std::string>()(l.Text) ^ std::hash<std::string>()(l.Codebase) * 31 ^
             (std::size_t(l.TagKind) | std::size_t(l.LinkType) << 8 | std::size_t(l.IsMap) << 16 |
              std::size_t(l.Frame) << 17 | std::size_t(l.JavaClass) << 18);
    }
  };
  struct TSame {
    const std::vector<TPageLink>* Links;
    bool operator()(std::size_t a, std::size_t b) const { return Fields((*Links)[a]) == Fields((*Links)[b]); }
  };
  std::vector<TPageLink>& links_;
  std::unordered_set<std::size_t, THash, TSame> seen_;
};

}  // namespace

TPageLinks ReadPageLinks(std::string_view bytes, bool frameOption) {
  TPageLinks result;
  QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  THtmlParser parser(buffer);
  // The frame option is applied here, so that the walk reads every link a
  // rewrite edits: FRAME tags give no link, NOFRAMES content is skipped.
  parser.FrameOption = false;
  parser.AnchorTexts = false;
  parser.Parse();
  TLinkList list(result.Links);
  bool noframes = false;
  // What a rewrite inserted (script, banner, maps) holds no link of the
  // page: the walk passes it by.
  const TLinkSpans read = ReadLinkSpans(parser, bytes, [&](const TTagLink& link, bool given) {
    if (link.Kind == tkNoframes) {
      if (frameOption) noframes = link.Flags & kTokenStart;
      return;
    }
    if (!given || !(link.Flags & kTokenLinkTag) || !(link.Flags & kTokenStart)) return;
    if (frameOption && (noframes || link.Kind == tkFrame)) return;
    // A rewritten page keeps its real links in OLDREF.
    std::string text = link.HasOldRef() ? link.GetOldUrl() : link.GetUrl();
    if (link.Kind == tkBase) {
      if (!text.empty()) list.Base(std::move(text));
      return;
    }
    TPageLink found;
    found.TagKind = link.Kind;
    found.IsMap = link.IsMap;
    if (link.Kind == tkApplet) {
      found.LinkType = ltEmbedded;
      found.JavaClass = true;
      found.Codebase = link.GetParamValue("CODEBASE");
      if (!found.Codebase.empty() && found.Codebase.back() != '/') found.Codebase += '/';
      if (!text.empty()) {
        // "pkg.Main" names a class: its file is "pkg/Main.class".
        if (!EndsWithNoCase(text, ".class")) {
          std::replace(text.begin(), text.end(), '.', '/');
          text += ".class";
        }
        found.Text = std::move(text);
        list.Add(found);
      }
      for (const std::string& archive : SplitString(link.GetParamValue("ARCHIVE"), ',')) {
        found.Text = std::string(TrimBlanks(archive));
        if (!found.Text.empty()) list.Add(found);
      }
      return;
    }
    if (link.IsMap) result.IsMap = true;
    found.LinkType = link.LinkType;
    found.Frame = link.IsFrame;
    // The link moves into the list unless an image's LOWSRC follows.
    const bool image = link.Kind == tkImg;
    if (!text.empty()) {
      found.Text = std::move(text);
      if (image)
        list.Add(found);
      else
        list.Add(std::move(found));
    }
    if (image) {
      found.Text = link.GetParamValue("LOWSRC");
      found.LinkType = ltEmbedded;
      found.Frame = false;
      if (!found.Text.empty()) list.Add(std::move(found));
    }
  });
  result.Spans = EncodeLinkSpans(read);
  return result;
}

}  // namespace qlon
