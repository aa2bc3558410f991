#include "LinkSpans.h"

#include <QBuffer>
#include <QByteArray>

#include <functional>

#include "HtmlParser.h"

namespace qlon {

namespace {

void PutNumber(std::string& out, uint64_t n) {
  while (n >= 0x80) {
    out += char(uint8_t(n) | 0x80);
    n >>= 7;
  }
  out += char(n);
}

// Reads what PutNumber wrote, from `at` on; false past the end or for a
// number longer than 64 bits.
bool TakeNumber(std::string_view text, size_t& at, uint64_t& n) {
  n = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (at >= text.size()) return false;
    const auto byte = uint8_t(text[at++]);
    n |= uint64_t(byte & 0x7F) << shift;
    if (!(byte & 0x80)) return true;
  }
  return false;
}

bool TakeByte(std::string_view text, size_t& at, uint8_t& byte) {
  if (at >= text.size()) return false;
  byte = uint8_t(text[at++]);
  return true;
}

constexpr uint8_t kFrameSetBit = 1, kIsMapImageBit = 2;
constexpr uint8_t kOldRefBit = 4;

}  // namespace

uint64_t PageHash(std::string_view bytes) { return std::hash<std::string_view>()(bytes); }

bool IsQuillonTag(const THtmlParser& parser, int index) {
  const TToken& t = parser.GetToken(index);
  if (t.Kind != tkQuillon || !(t.Flags & kTokenStart)) return false;
  TTag tag;
  parser.LoadTag(index, tag);
  TTagParam p;
  return tag.FindParam("BASEURL", p);
}

TLinkSpans ReadLinkSpans(THtmlParser& parser, std::string_view bytes, const TOnLink& onLink) {
  TLinkSpans spans;
  spans.Size = bytes.size();
  spans.Hash = PageHash(bytes);
  TTagLink link;
  std::string written;
  for (int i = 0; i < parser.GetCount(); ++i) {
    const TToken& t = parser.GetToken(i);
    // What an earlier rewrite inserted goes; a block without its closing
    // marker (a damaged page) stays as it is.
    if (const int end = parser.InsertedBlockEnd(i); end >= 0) {
      const TLinkSpan::TType type =
          parser.GetMarker(i) == TMarker::On ? TLinkSpan::Block : TLinkSpan::MapBlock;
      spans.Spans.push_back({type, tkComment, false, t.Position, parser.GetToken(end).End() - t.Position, {}});
      i = end;
      continue;
    }
    if (IsQuillonTag(parser, i)) {
      spans.Spans.push_back({TLinkSpan::Tag, tkQuillon, false, t.Position, t.Length, {}});
      continue;
    }
    if (t.Kind == tkBody && (t.Flags & kTokenEnd)) spans.BodyEnd = t.Position;
    if (t.Kind == tkFrameset && (t.Flags & kTokenStart)) spans.FrameSet = true;
    if (!parser.MayGiveLink(i)) continue;
    const bool given = parser.GetTagLink(i, link);
    if (onLink) onLink(link, given);
    if (!given || !(link.Flags & kTokenLinkTag) || !(link.Flags & kTokenStart)) continue;
    link.GetUrl(written);
    if (written.empty() && !link.HasOldRef()) continue;
    if (link.Kind == tkImg && link.IsMap) spans.IsMapImage = true;
    TLinkSpan& span = spans.Spans.emplace_back();
    span.TagKind = link.Kind;
    span.Position = t.Position;
    span.Length = t.Length;
    span.OldRef = link.HasOldRef();
    span.Url = span.OldRef ? link.GetOldUrl() : written;
  }
  return spans;
}

TLinkSpans ReadLinkSpans(std::string_view bytes) {
  // The parser reads the bytes where they are.
  QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  THtmlParser parser(buffer);
  parser.AnchorTexts = false;
  parser.Parse();
  return ReadLinkSpans(parser, bytes);
}

std::string EncodeLinkSpans(const TLinkSpans& spans) {
  std::string out;
  out.reserve(16 + spans.Spans.size() * 24);
  PutNumber(out, spans.Size);
  PutNumber(out, spans.Hash);
  PutNumber(out, uint64_t(spans.BodyEnd + 1));
  out += char((spans.FrameSet ? kFrameSetBit : 0) | (spans.IsMapImage ? kIsMapImageBit : 0));
  PutNumber(out, spans.Spans.size());
  int64_t end = 0;
  for (const TLinkSpan& span : spans.Spans) {
    out += char(span.Type | (span.OldRef ? kOldRefBit : 0));
    out += char(span.TagKind);
    PutNumber(out, uint64_t(span.Position - end));
    PutNumber(out, uint64_t(span.Length));
    end = span.End();
    if (span.Type != TLinkSpan::Link) continue;
    PutNumber(out, span.Url.size());
    out += span.Url;
  }
  return out;
}

bool DecodeLinkSpans(std::string_view text, TLinkSpans& spans) {
  spans = {};
  size_t at = 0;
  uint64_t bodyEnd = 0, count = 0;
  uint8_t flags = 0;
  if (!TakeNumber(text, at, spans.Size) || !TakeNumber(text, at, spans.Hash) || !TakeNumber(text, at, bodyEnd) ||
      !TakeByte(text, at, flags) || !TakeNumber(text, at, count))
    return false;
  // Every span takes at least four bytes: a count beyond that is damage.
  if (bodyEnd > spans.Size || count > (text.size() - at) / 4) return false;
  spans.BodyEnd = int64_t(bodyEnd) - 1;
  spans.FrameSet = flags & kFrameSetBit;
  spans.IsMapImage = flags & kIsMapImageBit;
  spans.Spans.resize(count);
  uint64_t end = 0;
  for (TLinkSpan& span : spans.Spans) {
    uint8_t type = 0;
    uint64_t gap = 0, length = 0;
    if (!TakeByte(text, at, type) || !TakeByte(text, at, span.TagKind) || !TakeNumber(text, at, gap) ||
        !TakeNumber(text, at, length))
      return false;
    span.Type = TLinkSpan::TType(type & 3);
    span.OldRef = type & kOldRefBit;
    // Within the page, after the span before it.
    if (gap > spans.Size - end || length == 0 || length > spans.Size - end - gap) return false;
    span.Position = int64_t(end + gap);
    span.Length = int64_t(length);
    end += gap + length;
    if (span.Type != TLinkSpan::Link) continue;
    uint64_t size = 0;
    if (!TakeNumber(text, at, size) || size > text.size() - at) return false;
    span.Url.assign(text.substr(at, size));
    at += size;
  }
  return at == text.size();
}

}  // namespace qlon
