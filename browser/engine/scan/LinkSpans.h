#pragma once
// What a rewrite for offline reading changes in a page, read in one walk of
// the tag scanner: the link tags it edits, what an earlier rewrite inserted
// (which it takes out), where the banner goes and whether the page is a
// frame set. The rewrite writes the page from these and the page's bytes,
// without cutting the page into tokens again. The run reads every page it
// keeps (ReadPageLinks), so it keeps these for the rewrite, in a compact
// form (Encode), tied to the bytes they were read from by their size and
// hash: a page changed since is read again.
//
// The spans, in page order, never overlap:
//   Link      a start tag whose link the rewrite reads: its kind, and the URL
//             the rewrite resolves, the old URL of its OLDREF when it has one,
//             else as written (a BASE's is the base of the links after it);
//   Block     from a "QUILLON=ON" marker to the end of its "QUILLON=OFF";
//   MapBlock  from a "QUILLON MAP=ON" marker to the end of its closing one;
//   Tag       a QUILLON tag with a BASEURL.
//
// The compact form: numbers as LEB128 (7 bits a byte, low first): the
// page's size and hash, BodyEnd + 1, a byte of flags (1 FrameSet, 2
// IsMapImage), the count of spans; then each span: a byte of its type (4
// for OldRef), a byte of its tag kind, the gap from the end of the span
// before it, its length, and for a Link the length of its URL and the URL.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qlon {

class THtmlParser;
class TTagLink;

struct TLinkSpan {
  enum TType : uint8_t { Link = 0, Block = 1, MapBlock = 2, Tag = 3 };
  TType Type = Link;
  uint8_t TagKind = 0;  // TTagKind of a Link
  bool OldRef = false;  // Url is the old URL of the tag's OLDREF
  int64_t Position = 0, Length = 0;
  std::string Url;
  int64_t End() const { return Position + Length; }
  bool operator==(const TLinkSpan&) const = default;
};

struct TLinkSpans {
  std::vector<TLinkSpan> Spans;
  int64_t BodyEnd = -1;     // where the last </BODY> starts; -1 when none
  bool FrameSet = false;    // a FRAMESET start tag
  bool IsMapImage = false;  // an IMG link with ISMAP: its map is the capture's to give
  uint64_t Size = 0, Hash = 0;  // of the bytes read (PageHash)
  bool operator==(const TLinkSpans&) const = default;
};

// The hash that ties spans to the bytes they were read from.
uint64_t PageHash(std::string_view bytes);

// Walks a page parsed with FrameOption off, whose bytes are `bytes`, as a
// rewrite reads it. `onLink`, when given, sees every token that may give a
// link (THtmlParser::MayGiveLink) outside the inserted blocks, with its
// link as GetTagLink read it and GetTagLink's answer, in page order: the
// link pass reads its own links in the same walk.
using TOnLink = std::function<void(const TTagLink& link, bool given)>;
TLinkSpans ReadLinkSpans(THtmlParser& parser, std::string_view bytes, const TOnLink& onLink = {});
// The same for a page's bytes, which a parser of its own reads.
TLinkSpans ReadLinkSpans(std::string_view bytes);

// The compact form, and back; false when the text does not decode to spans
// that lie within their page, one after the other (what is read from disk
// may be damaged).
std::string EncodeLinkSpans(const TLinkSpans& spans);
bool DecodeLinkSpans(std::string_view text, TLinkSpans& spans);

// A tag the rewrite inserted before the first link it rewrote (it names
// the page's URL); taken out by the next rewrite.
bool IsQuillonTag(const THtmlParser& parser, int index);

}  // namespace qlon
