#include "HtmlParser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <fstream>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <QBuffer>
#include <QIODevice>

#include "Utils.h"

namespace qlon {

namespace {

// Tag names in kind order; a name counts only at the start of the tag text.
constexpr std::string_view kTagNames[kTagKindCount] = {
    "A",     "!",      "IMG",   "AREA",    "BASE",  "BODY", "HTML", "FORM",     "FRAME",
    "FRAMESET", "NOFRAMES", "META", "INPUT", "TITLE", "SCRIPT", "EMBED", "APPLET", "PARAM",
    "QUILLON", "LINK", "DD",   "DL",    "DT",      "H1",    "H2",   "H3",   "UNKNOWN"};

constexpr char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// A tag name of up to eight bytes, upper-cased, as one number: names are
// told apart with one comparison each. Byte k of the name is byte k of the
// key from its low end.
constexpr uint64_t NameKey(std::string_view name) {
  uint64_t key = 0;
  for (size_t k = 0; k < name.size(); ++k) key |= uint64_t(uint8_t(Upper(name[k]))) << (8 * k);
  return key;
}

// Each name has a slot of its own in a table of 32, found with one
// multiplication: most tags of a page (DIV, SPAN, P, LI) are of no kind and
// cost one comparison.
constexpr uint64_t kNameHash = 0x9fca493c52307e45;
constexpr size_t NameSlot(uint64_t key) { return size_t((key * kNameHash) >> 59); }

struct TNameSlot {
  uint64_t Key = 0;
  uint8_t Length = 0, Kind = tkUnknown;
};
constexpr auto kNameSlots = [] {
  std::array<TNameSlot, 32> table{};
  for (int k = 0; k < kTagKindCount; ++k) {
    if (k == tkComment || k == tkUnknown) continue;
    const uint64_t key = NameKey(kTagNames[k]);
    table[NameSlot(key)] = TNameSlot{key, uint8_t(kTagNames[k].size()), uint8_t(k)};
  }
  return table;
}();
constexpr bool EachNameInItsSlot() {
  for (int k = 0; k < kTagKindCount; ++k)
    if (k != tkComment && k != tkUnknown && kNameSlots[NameSlot(NameKey(kTagNames[k]))].Kind != k) return false;
  return true;
}
static_assert(EachNameInItsSlot(), "two tag names share a slot: pick another kNameHash");

// The kind of the name a start or end tag's text begins with, which runs to
// the first blank or "/". A name of any kind fits in eight bytes: they are
// read as one number, in which the name's end and its lower-case letters
// are found for all eight at once. `readable`: the bytes that may be read
// from the text's start (at least its size); eight are read at once when
// there are, a shorter text then cut to its size.
uint8_t KindOfName(std::string_view text, size_t readable) {
  constexpr uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  uint64_t key = 0;
  std::memcpy(&key, text.data(), readable >= 8 ? 8 : std::min<size_t>(text.size(), 8));
  // Byte k of the text at the key's low end, as in NameKey.
  if constexpr (std::endian::native == std::endian::big) key = __builtin_bswap64(key);
  if (text.size() < 8) key &= (uint64_t(1) << (8 * text.size())) - 1;  // zeros after a shorter text
  // The lowest byte flagged is the first blank (up to 32, a zero past the
  // text's end included) or "/"; bytes above 127 are never flagged.
  const uint64_t slash = key ^ (kOnes * '/');
  const uint64_t ends = ((key - kOnes * 33) & ~key & kHighs) | ((slash - kOnes) & ~slash & kHighs);
  const size_t length = ends ? size_t(std::countr_zero(ends)) / 8 : 8;
  if (length == 8 && text.size() > 8 && !IsBlank(text[8]) && text[8] != '/') return tkUnknown;
  if (length < 8) key &= (uint64_t(1) << (8 * length)) - 1;
  // "a" to "z" lose 32, as Upper does.
  const uint64_t low7 = key & ~kHighs;
  const uint64_t lower = (low7 + kOnes * (0x80 - 'a')) & ~(low7 + kOnes * (0x80 - 'z' - 1)) & ~key & kHighs;
  key -= lower >> 2;
  const TNameSlot& slot = kNameSlots[NameSlot(key)];
  return length > 0 && slot.Key == key && slot.Length == length ? slot.Kind : uint8_t(tkUnknown);
}

bool IsLinkKind(uint8_t kind) {
  switch (kind) {
    case tkA: case tkImg: case tkArea: case tkBase: case tkBody: case tkForm: case tkFrame:
    case tkMeta: case tkInput: case tkEmbed: case tkApplet: case tkParam: case tkLink:
      return true;
    default:
      return false;
  }
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

size_t FindNoCase(std::string_view text, std::string_view what, size_t from = 0) {
  if (what.empty() || what.size() > text.size()) return std::string_view::npos;
  for (size_t i = from; i + what.size() <= text.size(); ++i)
    if (EqualNoCase(text.substr(i, what.size()), what)) return i;
  return std::string_view::npos;
}

// A value as it goes into a tag: characters that would end the tag for our
// own tokenizer, close the quotes or start a reference are escaped, so that a
// rewritten page always scans back to the same tags.
// The bytes written as they are, looked up one a step: most values (URLs)
// hold none of the others and go in as one run.
constexpr auto kPlainInValue = [] {
  std::array<std::array<bool, 256>, 2> plain{};  // [unquoted][byte]
  for (int c = 0; c < 256; ++c) {
    const bool special = c == '&' || c == '<' || c == '>' || c == '"' || c == '\'';
    plain[0][c] = !special;
    plain[1][c] = !special && c > 32;
  }
  return plain;
}();

void AppendEscapedValue(std::string& out, std::string_view value, bool unquoted) {
  const std::array<bool, 256>& plain = kPlainInValue[unquoted ? 1 : 0];
  size_t run = 0;  // the characters from here on go in as they are
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (plain[static_cast<unsigned char>(c)]) continue;
    out.append(value.substr(run, i - run));
    switch (c) {
      case '&': out.append("&amp;"); break;
      case '<': out.append("&lt;"); break;
      case '>': out.append("&gt;"); break;
      case '"': out.append("&quot;"); break;
      case '\'': out.append("&#39;"); break;
      // Blanks of a bare value escaped as a URL would be, so the link reads back the same.
      default: AppendPercentByte(out, static_cast<unsigned char>(c));
    }
    run = i + 1;
  }
  out.append(value.substr(run));
}

std::string EscapeValue(std::string_view value, bool unquoted) {
  std::string out;
  out.reserve(value.size());
  AppendEscapedValue(out, value, unquoted);
  return out;
}

void AppendUtf8(std::string& out, uint32_t code) {
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xF0 | (code >> 18));
    out += char(0x80 | ((code >> 12) & 0x3F));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
}

// Numeric references 128-159 name Windows-1252 characters on the web.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// quot, amp, lt, gt, then the Latin-1 names of codes 160 to 255 in order.
constexpr std::string_view kLatin1Names[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",
    "uml",    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",
    "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",  "para",   "middot",
    "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest",
    "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
    "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",
    "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",
    "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",
    "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
    "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

int NamedEntity(std::string_view name) {
  if (name == "quot") return '"';
  if (name == "amp") return '&';
  if (name == "lt") return '<';
  if (name == "gt") return '>';
  for (int i = 0; i < 96; ++i)
    if (kLatin1Names[i] == name) return 160 + i;
  return -1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  c = Upper(c);
  return (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
}

// Reads a decimal or hexadecimal number; saturates instead of overflowing.
uint32_t ReadNumber(std::string_view s, size_t& i, bool hex) {
  uint32_t v = 0;
  while (i < s.size()) {
    int d = hex ? HexDigit(s[i]) : (IsDigit(s[i]) ? s[i] - '0' : -1);
    if (d < 0) break;
    v = std::min<uint32_t>(v * (hex ? 16 : 10) + d, 0x110000);
    ++i;
  }
  return v;
}

bool IsBreak(char c) { return c == '\t' || c == '\r' || c == '\n'; }

// The first tab or line break at or after `from`; npos when none. Most bytes
// are told apart from the three with one comparison, sixteen at a time
// where the processor allows.
size_t FindBreak(std::string_view text, size_t from = 0) {
  size_t i = from;
#ifdef __SSE2__
  const __m128i last = _mm_set1_epi8('\r');
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    // Bytes up to '\r' are those the unsigned minimum leaves as they are.
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, last), bytes))) break;
  }
#endif
  for (; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) <= '\r' && IsBreak(text[i])) return i;
  return std::string_view::npos;
}

// The text without its tabs and line breaks, appended a run at a time.
void AppendWithoutBreaks(std::string_view text, std::string& out) {
  size_t run = 0;
  for (size_t at = FindBreak(text); at != std::string_view::npos; at = FindBreak(text, run)) {
    out.append(text.substr(run, at - run));
    run = at + 1;
  }
  out.append(text.substr(run));
}

bool HasBreaks(std::string_view text) { return FindBreak(text) != std::string_view::npos; }

std::string DecodeValue(std::string_view raw) {
  std::string out;
  DecodeHtmlEntities(raw, true, out);
  return out;
}

// A URL as a browser reads it from an attribute: references decoded, then
// tabs and line breaks (written raw or as references) left out, blanks
// trimmed at both ends.
// Written into `url`, whose room is reused.
void AssignUrlText(std::string_view raw, std::string& url) {
  // Most values hold no reference and no break: trimmed as they are.
  if (raw.find('&') == std::string_view::npos && !HasBreaks(raw)) {
    url.assign(TrimmedBlanks(raw));
    return;
  }
  std::string out;
  AppendWithoutBreaks(DecodeValue(raw), out);
  url = TrimBlanks(out);
}

std::string UrlText(std::string_view raw) {
  std::string url;
  AssignUrlText(raw, url);
  return url;
}

// Whether UrlText(raw) is empty, without making it.
bool UrlTextEmpty(std::string_view raw) {
  if (raw.find('&') == std::string_view::npos) return std::all_of(raw.begin(), raw.end(), IsBlank);
  return UrlText(raw).empty();
}

// The URL of a refresh META: the "URL=" part of its CONTENT, as a param whose
// positions lie inside the CONTENT value, so that it can be replaced in place.
bool FindRefreshUrl(const TTag& tag, TTagParam& url) {
  url.Clear();
  TTagParam content;
  if (!tag.FindParam("CONTENT", content) || content.ValueStart < 0) return false;
  std::string_view text = tag.GetText();
  size_t begin = content.ValueStart, end = content.ValueEnd;
  size_t at = begin;
  for (;;) {
    at = FindNoCase(text.substr(0, end), "URL", at);
    if (at == std::string_view::npos) return false;
    if (at == begin || IsBlank(text[at - 1]) || text[at - 1] == ';' || text[at - 1] == ',') break;
    ++at;
  }
  size_t i = at + 3;
  while (i < end && IsBlank(text[i])) ++i;
  if (i >= end || text[i] != '=') return false;
  ++i;
  while (i < end && IsBlank(text[i])) ++i;
  size_t vs = i, ve = end;
  if (i < end && (text[i] == '\'' || text[i] == '"')) {
    vs = i + 1;
    size_t q = text.find(text[i], vs);
    ve = (q == std::string_view::npos || q > end) ? end : q;
  }
  while (ve > vs && IsBlank(text[ve - 1])) --ve;
  url.Name = std::string(text.substr(at, 3));
  url.Start = static_cast<int>(at);
  url.Length = static_cast<int>(ve - at);
  url.ValueStart = static_cast<int>(vs);
  url.ValueLength = static_cast<int>(ve - vs);
  url.ValueEnd = static_cast<int>(ve);
  url.OpenQuote = url.CloseQuote = true;  // quotes never go inside CONTENT
  url.Quote = content.OpenQuote ? content.Quote : 0;
  AppendWithoutBreaks(text.substr(vs, ve - vs), url.Value);
  return true;
}

// The first byte in [from, limit) that is `a` or `b`; `limit` when none.
// Sixteen bytes at a time where the processor allows: a quoted value is
// searched for its quote and for a tag inside it in one pass.
int64_t FindEither(const char* d, int64_t from, int64_t limit, char a, char b) {
#ifdef __SSE2__
  const __m128i wantA = _mm_set1_epi8(a), wantB = _mm_set1_epi8(b);
  for (; from + 16 <= limit; from += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + from));
    const int found = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, wantA), _mm_cmpeq_epi8(bytes, wantB)));
    if (found) return from + __builtin_ctz(unsigned(found));
  }
#endif
  for (; from < limit; ++from)
    if (d[from] == a || d[from] == b) return from;
  return limit;
}

// Where the tag whose text goes on at `from` (after its "<") ends: at the
// first "<" or ">" outside a quoted attribute value, else at `limit`. The
// attributes are read as TTag reads them (a stray quote between them skips
// to its like), so that both agree on where each quoted text ends.
//
// A value in quotes holds "<" and ">" up to its closing quote, as a browser
// reads it (title="<-", alt="a > b", onclick="return a<b"). Its quote opens
// nothing when it does not close before `limit`, or when what it would hold
// starts a tag ("<img ", "</b>", "<!--"): the value then runs to a blank, as
// TTag reads an unclosed one, so that a typo such as href="x.htm> costs no
// more than its tag. The second rule keeps a rewrite stable: every tag that
// link rewriting changes or adds starts so, so the quotes it writes never
// pair with an unclosed quote before them.
int64_t FindTagEnd(const char* d, int64_t from, int64_t limit) {
  const auto ends = [d](int64_t at) { return d[at] == '<' || d[at] == '>'; };
  // "<!", "<?", or "<" (then "/") and a name ended by a blank, "/" or ">".
  const auto startsTag = [d, limit](int64_t at) {
    if (d[at] != '<') return false;
    int64_t k = at + 1;
    if (k < limit && (d[k] == '!' || d[k] == '?')) return true;
    if (k < limit && d[k] == '/') ++k;
    const auto letter = [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
    if (k >= limit || !letter(d[k])) return false;
    while (k < limit && (letter(d[k]) || (d[k] >= '0' && d[k] <= '9'))) ++k;
    return k >= limit || IsBlank(d[k]) || d[k] == '/' || d[k] == '>';
  };
  // The quote that closes the one at `open`; `limit` when a tag starts
  // first or none closes it. The search stops at the first tag, so that an
  // unclosed quote costs no more than the text up to it.
  const auto findClosingQuote = [&](int64_t open) {
    for (int64_t at = open + 1;; ++at) {
      at = FindEither(d, at, limit, d[open], '<');
      if (at == limit || d[at] == d[open]) return at;
      if (startsTag(at)) return limit;
    }
  };
  int64_t i = from;
  if (i < limit && d[i] == '/') ++i;
  while (i < limit && !IsBlank(d[i]) && d[i] != '/' && !ends(i)) ++i;  // the tag's name
  while (i < limit) {
    if (ends(i)) return i;
    if (IsBlank(d[i]) || d[i] == '/') {
      ++i;
      continue;
    }
    if (d[i] == '"' || d[i] == '\'') {  // stray quoted text between attributes
      const int64_t close = findClosingQuote(i);
      i = close < limit ? close + 1 : i + 1;
      continue;
    }
    const int64_t name = i;
    while (i < limit && !IsBlank(d[i]) && d[i] != '=' && d[i] != '/' && !ends(i)) ++i;
    if (i == name) {  // a lone "=" between attributes
      ++i;
      continue;
    }
    int64_t j = i;
    while (j < limit && IsBlank(d[j])) ++j;
    if (j >= limit || d[j] != '=') continue;
    ++j;
    while (j < limit && IsBlank(d[j])) ++j;
    if (j < limit && (d[j] == '"' || d[j] == '\'')) {
      if (const int64_t close = findClosingQuote(j); close < limit) {
        i = close + 1;
        continue;
      }
      ++j;  // opens nothing: read as an unclosed value
      while (j < limit && !IsBlank(d[j]) && !ends(j)) ++j;
    } else {
      while (j < limit && !IsBlank(d[j]) && d[j] != '"' && !ends(j)) ++j;
      if (j < limit && d[j] == '"') ++j;  // a quote right after a bare value closes it
    }
    i = j;
  }
  return limit;
}

void ShiftParam(TTagParam& p, int after, int delta) {
  if (!p.Found() || p.Start <= after) return;
  p.Start += delta;
  if (p.ValueStart >= 0) {
    p.ValueStart += delta;
    p.ValueEnd += delta;
  }
}

}  // namespace

// ---------------------------------------------------------------- TTag

bool TTag::LoadFromStream(QIODevice& stream, int64_t length) {
  if (length < 0 || length > kMaxTagLength) return false;
  QByteArray bytes = stream.read(length);
  text_.assign(bytes.constData(), bytes.size());
  return bytes.size() == length;
}

void TTag::LoadFromText(std::string_view text) { text_.assign(text); }

bool TTag::SaveToStream(QIODevice& stream) const {
  return stream.write(text_.data(), static_cast<qint64>(text_.size())) ==
         static_cast<qint64>(text_.size());
}

// Walks the attributes after the tag name: name, optional "=" and a value
// that is double-quoted, single-quoted or bare. A quoted value is read whole,
// so attribute names inside other attributes' values are never found; a bare
// value ends at a blank or at ">". A quote that is never closed is read as a
// bare value, so a typo such as href="x.htm> still yields x.htm.
bool TTag::FindParam(std::string_view name, TTagParam& param) const {
  param.Clear();
  if (name.empty()) return false;
  return WalkParams([&](const TParamSpan& p) {
    if (!EqualNoCase(std::string_view(text_).substr(p.NameStart, p.NameEnd - p.NameStart), name)) return false;
    FillParam(p, param);
    return true;
  });
}

void TTag::FillParam(const TParamSpan& span, TTagParam& param) const {
  param.Name.assign(text_, span.NameStart, span.NameEnd - span.NameStart);
  param.Start = span.NameStart;
  param.Length = span.End - span.NameStart;
  param.OpenQuote = span.OpenQuote;
  param.CloseQuote = span.CloseQuote;
  param.Quote = span.Quote;
  param.Value.clear();
  if (span.ValueStart < 0) {
    param.ValueStart = param.ValueEnd = -1;
    param.ValueLength = 0;
    return;
  }
  param.ValueStart = span.ValueStart;
  param.ValueLength = span.ValueEnd - span.ValueStart;
  param.ValueEnd = span.ValueEnd;
  AppendWithoutBreaks(std::string_view(text_).substr(span.ValueStart, param.ValueLength), param.Value);
}

template <class Visit>
bool TTag::WalkParams(Visit&& visit) const {
  const std::string& t = text_;
  const size_t n = t.size();
  if (n < 3 || t[1] == '!') return false;
  size_t i = 1;
  if (t[i] == '/') ++i;
  while (i < n && !IsBlank(t[i]) && t[i] != '>' && t[i] != '/') ++i;
  while (i < n) {
    char c = t[i];
    if (IsBlank(c) || c == '/') { ++i; continue; }
    if (c == '>') break;
    if (c == '"' || c == '\'') {  // stray quoted text between attributes
      size_t q = t.find(c, i + 1);
      i = (q == std::string::npos) ? n : q + 1;
      continue;
    }
    size_t nameStart = i;
    while (i < n && !IsBlank(t[i]) && t[i] != '=' && t[i] != '>' && t[i] != '/') ++i;
    if (i == nameStart) { ++i; continue; }  // a lone "=" between attributes
    size_t nameEnd = i;
    size_t j = i;
    while (j < n && IsBlank(t[j])) ++j;
    TParamSpan p;
    p.NameStart = static_cast<int>(nameStart);
    p.NameEnd = static_cast<int>(nameEnd);
    size_t end = nameEnd;
    if (j < n && t[j] == '=') {
      ++j;
      while (j < n && IsBlank(t[j])) ++j;
      size_t vs = j, ve;
      if (j < n && (t[j] == '"' || t[j] == '\'')) {
        p.Quote = t[j];
        p.OpenQuote = true;
        vs = j + 1;
        size_t q = t.find(t[j], vs);
        if (q != std::string::npos) {
          ve = q;
          p.CloseQuote = true;
          end = q + 1;
        } else {
          ve = vs;
          while (ve < n && !IsBlank(t[ve]) && t[ve] != '>') ++ve;
          end = ve;
        }
      } else {
        ve = vs;
        while (ve < n && !IsBlank(t[ve]) && t[ve] != '>' && t[ve] != '"') ++ve;
        end = ve;
        if (ve < n && t[ve] == '"') {
          p.CloseQuote = true;
          end = ve + 1;
        }
      }
      p.ValueStart = static_cast<int>(vs);
      p.ValueEnd = static_cast<int>(ve);
      i = end;
    }
    p.End = static_cast<int>(end);
    if (visit(p)) return true;
  }
  return false;
}

std::string TTag::GetParamValue(std::string_view name) const {
  TTagParam p;
  if (!FindParam(name, p)) return {};
  return DecodeValue(p.Value);
}

bool TTag::ReplaceValue(TTagParam& p, std::string_view value, int& delta) {
  if (!p.Found()) return false;
  // First as written: quotes added where the value had none. When junk in
  // the tag (an unclosed quote before it) would pair with an added quote, the
  // value goes in bare instead, blanks escaped, so the tag scans the same way.
  for (bool bare : {p.Quote == 0, true}) {
    std::string_view pre, post, tail;
    size_t vs, ve, full;
    if (p.ValueStart < 0) {
      vs = ve = full = p.Start + p.Name.size();
      pre = bare ? "=" : "=\"";
      post = bare ? "" : "\"";
      // A bare value would run on into a "/" that ended the name.
      if (bare && full < text_.size() && text_[full] == '/') tail = " ";
    } else {
      vs = p.ValueStart;
      ve = vs + p.ValueLength;
      full = p.ValueEnd;
      if (!bare && !p.OpenQuote) pre = "\"";
      if (!bare && !p.CloseQuote) post = "\"";
    }
    std::string& out = scratch_;
    out.clear();
    out.append(text_, 0, vs).append(pre);
    const size_t valueStart = out.size();
    AppendEscapedValue(out, value, bare);
    const size_t valueLength = out.size() - valueStart;
    out.append(text_, ve, full - ve).append(post);
    out.append(tail).append(text_, full, std::string::npos);
    if (out.size() > size_t(kMaxTagLength) && out.size() > text_.size()) return false;
    const int d = static_cast<int>(out.size()) - static_cast<int>(text_.size());
    const int valueEnd = static_cast<int>(full) + d - static_cast<int>(post.size() + tail.size());
    text_.swap(out);  // `out` keeps the tag as it was, should the check fail
    // A value put back in its own place scans as before; anything added
    // around it is checked by scanning the tag again.
    const bool added = !pre.empty() || !post.empty();
    if (!added || WalkParams([&](const TParamSpan& w) {
          return w.NameStart == p.Start && w.ValueStart == int(valueStart) && w.ValueEnd == valueEnd;
        })) {
      delta = d;
      p.ValueStart = static_cast<int>(valueStart);
      p.ValueLength = static_cast<int>(valueLength);
      p.ValueEnd = valueEnd;
      p.OpenQuote = p.OpenQuote || (!pre.empty() && pre.back() == '"');
      p.CloseQuote = p.CloseQuote || !post.empty();
      if (!post.empty()) p.Quote = '"';
      p.Length = p.ValueEnd + (p.CloseQuote ? 1 : 0) - p.Start;
      p.Value.assign(text_, valueStart, valueLength);
      return true;
    }
    text_.swap(out);
    if (bare) break;
  }
  return false;
}

bool TTag::SetParam(std::string_view name, std::string_view value) {
  TTagParam p;
  if (!FindParam(name, p)) return AddParam(name, value);
  int delta = 0;
  return ReplaceValue(p, value, delta);
}

bool TTag::AddParam(std::string_view name, std::string_view value) {
  int place = 0, size = 0;
  return InsertParam(name, value, place, size);
}

bool TTag::InsertParam(std::string_view name, std::string_view value, int& place, int& size, TParamSpan* span) {
  size_t at = text_.size();
  if (at > 0 && text_[at - 1] == '>') --at;
  // Keep an XHTML "/>" closing the tag: insert before its "/".
  if (at >= 2 && text_[at - 1] == '/' &&
      (IsBlank(text_[at - 2]) || text_[at - 2] == '"' || text_[at - 2] == '\''))
    --at;
  // After junk such as an unclosed quote the end of the tag may lie inside a
  // value; then the attribute goes right after the tag name.
  size_t afterName = 1;
  if (afterName < text_.size() && text_[afterName] == '/') ++afterName;
  while (afterName < text_.size() && !IsBlank(text_[afterName]) && text_[afterName] != '>' &&
         text_[afterName] != '/')
    ++afterName;
  for (size_t where : {at, afterName}) {
    std::string& out = scratch_;
    out.assign(text_, 0, where);
    if (where > 0 && !IsBlank(text_[where - 1])) out += ' ';
    const int start = static_cast<int>(out.size());
    out.append(name).append("=\"");
    AppendEscapedValue(out, value, false);
    const int valueEnd = static_cast<int>(out.size());
    out += '"';
    if (where == afterName && where < text_.size() && !IsBlank(text_[where])) out += ' ';
    const size_t inserted = out.size() - where;
    if (text_.size() + inserted > size_t(kMaxTagLength)) return false;
    out.append(text_, where, std::string::npos);
    text_.swap(out);
    if (WalkParams([&](const TParamSpan& p) {
          if (p.NameStart != start || p.ValueEnd != valueEnd) return false;
          if (span) *span = p;
          return true;
        })) {
      place = static_cast<int>(where);
      size = static_cast<int>(inserted);
      return true;
    }
    text_.swap(out);
  }
  return false;
}

bool TTag::RemoveParam(std::string_view name) {
  TTagParam p;
  if (!FindParam(name, p)) return false;
  size_t from = p.Start;
  if (from > 0 && IsBlank(text_[from - 1])) --from;
  text_.erase(from, p.Start + p.Length - from);
  return true;
}

bool TTag::ContainsText(std::string_view text) const {
  return FindNoCase(text_, text) != std::string_view::npos;
}

// ---------------------------------------------------------------- TTagLink

void TTagLink::Clear() {
  text_.clear();
  Kind = tkUnknown;
  Flags = 0;
  AnchorText.clear();
  IsMap = IsFrame = HasOnClick = false;
  LinkType = ltPage;
  Url.Clear();
  OldRef.Clear();
  Status = 0;
}

std::string TTagLink::GetUrl() const { return UrlText(Url.Value); }

void TTagLink::GetUrl(std::string& url) const { AssignUrlText(Url.Value, url); }

bool TTagLink::SetUrl(std::string_view url) {
  int delta = 0;
  if (!ReplaceValue(Url, url, delta)) return false;
  ShiftParam(OldRef, Url.Start, delta);
  return true;
}

void TTagLink::ReadLinkParams(std::string_view attribute, bool isMap) {
  Url.Clear();
  OldRef.Clear();
  Status = 0;
  const std::string_view text(text_);
  WalkParams([&](const TParamSpan& p) {
    const std::string_view name = text.substr(p.NameStart, p.NameEnd - p.NameStart);
    if (!Url.Found() && EqualNoCase(name, attribute))
      FillParam(p, Url);
    else if (!OldRef.Found() && EqualNoCase(name, "OLDREF"))
      FillParam(p, OldRef);
    else if (isMap && EqualNoCase(name, "ISMAP"))
      IsMap = true;
    else if (EqualNoCase(name, "ONCLICK"))
      HasOnClick = true;
    return false;
  });
  if (OldRef.Found()) ReadStatus();
}

void TTagLink::ReadOldRef() {
  Status = 0;
  if (FindParam("OLDREF", OldRef)) ReadStatus();
}

void TTagLink::ReadStatus() {
  std::string v = UrlText(OldRef.Value);
  size_t close = v.find(']');
  if (!v.empty() && v[0] == '[' && close != std::string::npos) {
    size_t i = 1;
    Status = static_cast<int>(std::min<uint32_t>(ReadNumber(v, i, false), 0x7FFFFFFF));
  }
}

std::string TTagLink::GetOldUrl() const {
  if (!OldRef.Found()) return {};
  std::string v = UrlText(OldRef.Value);
  size_t close = v.find(']');
  if (!v.empty() && v[0] == '[' && close != std::string::npos) v.erase(0, close + 1);
  return TrimBlanks(v);
}

bool TTagLink::WriteOldRef(std::string_view oldUrl, int status) {
  // An old URL that itself begins with "[" gets an explicit "[0]", or it
  // would read back as a status.
  std::string prefixed;
  std::string_view value = oldUrl;
  if (status != 0 || (!oldUrl.empty() && oldUrl[0] == '[')) {
    prefixed = "[" + std::to_string(status) + "]";
    value = prefixed.append(oldUrl);
  }
  if (OldRef.Found()) {
    int delta = 0;
    if (!ReplaceValue(OldRef, value, delta)) return false;
    ShiftParam(Url, OldRef.Start, delta);
  } else {
    // The attribute added is the tag's only OLDREF: what precedes it
    // scans as before, and it was found where it was put.
    int place = 0, size = 0;
    TParamSpan span;
    if (!InsertParam("OLDREF", value, place, size, &span)) return false;
    ShiftParam(Url, place - 1, size);
    FillParam(span, OldRef);
  }
  Status = status;
  return true;
}

bool TTagLink::SetStatus(int status) {
  if (status == Status) return true;
  std::string old = OldRef.Found() ? GetOldUrl() : GetUrl();
  return WriteOldRef(old, status);
}

bool TTagLink::SetOldUrl(std::string_view url) { return WriteOldRef(url, Status); }

// ---------------------------------------------------------------- THtmlParser

namespace {
// Pages hold a tag every few dozen bytes: Parse makes room for about that
// many at once, rather than a copy of the table at each doubling from one;
// a large page of few tags is not given room for a table it never fills.
constexpr int64_t kReservedTokens = int64_t(1) << 16;
// The room of a token table, which each thread keeps from one page to the
// next as long as it is no larger than that.
thread_local std::vector<TToken> tSpareTokens;
constexpr std::size_t kKeptTokens = std::size_t(kReservedTokens) + 2;
}  // namespace

THtmlParser::THtmlParser(QIODevice& stream) : stream_(stream) { tokens_.swap(tSpareTokens); }

THtmlParser::~THtmlParser() {
  if (tokens_.capacity() > kKeptTokens) return;
  tokens_.clear();
  tokens_.swap(tSpareTokens);
}

void THtmlParser::AddToken(uint8_t flags, uint8_t kind, int64_t position, int64_t length) {
  TToken& prev = tokens_.back();
  if (position > prev.End()) prev.Flags |= kTokenTextAfter;
  // Runs of tags the scanner has no use for become one token, as long as no
  // text lies between them (the text after each tag matters for anchors).
  if (kind == tkUnknown && !(flags & kTokenSentinel) && prev.Kind == tkUnknown &&
      !(prev.Flags & kTokenSentinel) && prev.End() == position) {
    prev.Length = position + length - prev.Position;
    return;
  }
  // Made in its place: a token built aside and copied in would be read back
  // whole just after its fields were written one by one.
  TToken& token = tokens_.emplace_back();
  token.Flags = flags;
  token.Kind = kind;
  token.Position = position;
  token.Length = length;
}

// Classifies the tag running from its "<" at `start` to `end` (exclusive).
void THtmlParser::AddTag(int64_t start, int64_t end) {
  const char* d = data_.constData();
  int64_t innerEnd = (end - start >= 2 && d[end - 1] == '>') ? end - 1 : end;
  std::string_view inner(d + start + 1, innerEnd - start - 1);
  uint8_t flags = kTokenStart, kind = tkUnknown;
  if (!inner.empty() && inner[0] == '!') {
    kind = tkComment;
  } else {
    if (!inner.empty() && inner[0] == '/') {
      flags = kTokenEnd;
      inner.remove_prefix(1);
    }
    kind = KindOfName(inner, size_t(d + data_.size() - inner.data()));
    if ((flags & kTokenStart) && IsLinkKind(kind)) flags |= kTokenLinkTag;
  }
  AddToken(flags, kind, start, end - start);
}

// States: 0 between tokens, 1 text, 2 tag, 3 after "<!", 4 comment.
void THtmlParser::Parse() {
  data_.clear();
  tokens_.clear();
  markersRead_ = false;
  insideNoframes_ = insideScript_ = false;
  // In one piece: a buffer's bytes are shared, a file is read in one
  // allocation of its size.
  if (const auto* buffer = qobject_cast<const QBuffer*>(&stream_)) {
    data_ = buffer->data();
  } else {
    stream_.seek(0);
    data_ = stream_.readAll();
  }
  stream_.seek(0);

  const char* d = data_.constData();
  const int64_t n = data_.size();
  tokens_.reserve(std::size_t(std::min(n / 16, kReservedTokens)) + 2);
  tokens_.push_back(TToken{kTokenSentinel, tkUnknown, 0, 0});
  int state = 0;
  int64_t start = 0, i = 0;
  while (i < n) {
    switch (state) {
      case 0:
      case 1: {
        const void* lt = std::memchr(d + i, '<', n - i);
        if (!lt) { i = n; state = 1; break; }
        i = static_cast<const char*>(lt) - d;
        start = i++;
        state = 2;
        break;
      }
      case 2: {
        if (i == start + 1 && d[i] == '!') {
          state = 3;
          ++i;
          break;
        }
        // To the next "<" or ">" outside quotes; a tag that reaches
        // kMaxTagLength bytes before one is text from there on.
        const int64_t limit = std::min(n, start + kMaxTagLength);
        i = FindTagEnd(d, i, limit);
        if (i == n) break;
        if (d[i] == '>') {
          AddTag(start, i + 1);
          state = 0;
          ++i;
        } else if (d[i] == '<') {
          // A stray "<" ends the unterminated tag before it and starts the next.
          AddTag(start, i);
          start = i++;
        } else {
          state = 1;  // too long for a tag: what was read is text
        }
        break;
      }
      case 3: {
        // "<!" then "-" opens a comment that ends at "-->" (or "--!>");
        // anything else ends at the first ">".
        if (i == start + 2 && d[i] == '-') {
          state = 4;
          ++i;
          break;
        }
        const void* gt = std::memchr(d + i, '>', size_t(n - i));
        i = gt ? static_cast<const char*>(gt) - d : n;
        if (i == n) break;
        AddToken(kTokenStart, tkComment, start, i + 1 - start);
        state = 0;
        ++i;
        break;
      }
      case 4: {
        // A ">" closes the comment after two dashes, which a "!" may follow:
        // the dashes are counted over the run of "-" and "!" before it.
        const void* gt = std::memchr(d + i, '>', size_t(n - i));
        i = gt ? static_cast<const char*>(gt) - d : n;
        if (i == n) break;
        const int64_t bodyStart = start + 3;
        int64_t run = i;
        while (run > bodyStart && (d[run - 1] == '-' || d[run - 1] == '!')) --run;
        int dashes = 0;
        for (int64_t k = run; k < i; ++k)
          if (d[k] == '-') ++dashes;
          else if (dashes < 2) dashes = 0;
        if (dashes >= 2) {
          AddToken(kTokenStart, tkComment, start, i + 1 - start);
          state = 0;
        }
        ++i;
        break;
      }
    }
  }
  // An unterminated tag or comment at the end still is a token, so that its
  // bytes are rewritten and its link is found.
  if (state == 2) AddTag(start, n);
  if (state == 3 || state == 4) AddToken(kTokenStart, tkComment, start, n - start);
  AddToken(kTokenSentinel, tkUnknown, n, 0);
}

std::string_view THtmlParser::TokenBytes(int index) const {
  const TToken& t = GetToken(index);
  if (t.Position < 0 || t.Length <= 0) return {};
  return std::string_view(data_.constData() + t.Position, t.Length);
}

std::string_view THtmlParser::TextAfterBytes(int index) const {
  const TToken& t = GetToken(index);
  if (!(t.Flags & kTokenTextAfter) || index + 1 >= GetCount()) return {};
  int64_t from = t.End(), to = tokens_[index + 1].Position;
  if (to <= from) return {};
  return std::string_view(data_.constData() + from, to - from);
}

std::string THtmlParser::GetTokenText(int index) const {
  return std::string(Utf8Prefix(TokenBytes(index), kMaxShortText));
}

std::string THtmlParser::GetTextAfter(int index) const {
  return std::string(Utf8Prefix(TextAfterBytes(index), kMaxShortText));
}

namespace {
bool WriteAll(QIODevice& out, std::string_view bytes) {
  return bytes.empty() ||
         out.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}
}  // namespace

bool THtmlParser::CopyTextAfter(int index, QIODevice& out) const {
  return WriteAll(out, TextAfterBytes(index));
}

bool THtmlParser::CopyToken(int index, QIODevice& out) const {
  if (GetToken(index).Flags & kTokenSentinel) return true;
  return WriteAll(out, TokenBytes(index));
}

bool THtmlParser::CopyTokenAndText(int index, QIODevice& out) const {
  return CopyToken(index, out) && CopyTextAfter(index, out);
}

bool THtmlParser::LoadTag(int index, TTag& tag) const {
  const TToken& t = GetToken(index);
  if (!(t.Flags & kTokenStart)) return false;
  tag.LoadFromText(TokenBytes(index));
  tag.Kind = t.Kind;
  tag.Flags = t.Flags;
  return true;
}

TMarker THtmlParser::GetMarker(int index) const {
  const TToken& t = GetToken(index);
  if (t.Kind != tkComment) return TMarker::None;
  std::string_view s = TokenBytes(index);
  if (s.size() < 7 || s.substr(0, 4) != "<!--" || s.substr(s.size() - 3) != "-->") return TMarker::None;
  const std::string body = TrimBlanks(s.substr(4, s.size() - 7));
  if (EqualNoCase(body, "QUILLON=ON")) return TMarker::On;
  if (EqualNoCase(body, "QUILLON=OFF")) return TMarker::Off;
  if (EqualNoCase(body, "QUILLON MAP=ON")) return TMarker::MapOn;
  if (EqualNoCase(body, "QUILLON MAP=OFF")) return TMarker::MapOff;
  return TMarker::None;
}

int THtmlParser::FindMarker(int from, TMarker marker) const {
  if (!markersRead_) {
    for (auto& list : markers_) list.clear();
    for (int j = 0; j < GetCount(); ++j)
      if (const TMarker found = GetMarker(j); found != TMarker::None) markers_[size_t(found)].push_back(j);
    markersRead_ = true;
  }
  const std::vector<int>& list = markers_[size_t(marker)];
  const auto next = std::upper_bound(list.begin(), list.end(), from);
  return next == list.end() ? -1 : *next;
}

int THtmlParser::InsertedBlockEnd(int index) const {
  const TMarker marker = GetMarker(index);
  if (marker != TMarker::On && marker != TMarker::MapOn) return -1;
  return FindMarker(index, marker == TMarker::On ? TMarker::Off : TMarker::MapOff);
}

// The text of a link: what follows the tag up to the end of the anchor, with
// the ALT text of images inside. It stops at the next anchor (an unclosed A
// must not read the rest of the page) and at kMaxShortText bytes.
void THtmlParser::CollectAnchorText(int index, TTagLink& link) const {
  // Without anchor texts the length of the text is still counted: the walk
  // ends where the text reaches its limit, so the ISMAP mark is the same.
  std::string text;
  size_t length = 0;
  auto add = [&](std::string_view piece) {
    length += piece.size();
    if (AnchorTexts) text.append(piece);
  };
  add(TextAfterBytes(index).substr(0, kMaxShortText + 1));
  TTag inner;
  TTagParam ismap;
  for (int j = index + 1; j < GetCount() && length <= size_t(kMaxShortText); ++j) {
    const TToken& t = tokens_[j];
    if (t.Flags & kTokenSentinel) break;
    if (t.Kind == tkA && (t.Flags & kTokenEnd)) break;
    if ((t.Kind == tkA || t.Kind == tkLink) && (t.Flags & kTokenStart)) break;
    if (t.Kind == tkImg && (t.Flags & kTokenStart)) {
      LoadTag(j, inner);
      if (inner.FindParam("ISMAP", ismap)) link.IsMap = true;
      add(" ");
      add(inner.GetParamValue("ALT"));
    }
    add(TextAfterBytes(j).substr(0, kMaxShortText + 1));
  }
  if (AnchorTexts) link.AnchorText = std::string(Utf8Prefix(TrimBlanks(text), kMaxShortText));
}

bool THtmlParser::GetTagLink(int index, TTagLink& link) {
  link.Clear();
  // A walk from the first token starts outside any script or NOFRAMES,
  // whatever the walk before it ended in.
  if (index == 0) insideNoframes_ = insideScript_ = false;
  const TToken& t = GetToken(index);
  link.Flags = t.Flags;
  link.Kind = t.Kind;
  if (t.Flags & kTokenSentinel) return true;
  const bool start = t.Flags & kTokenStart;
  if (FrameOption && t.Kind == tkNoframes) insideNoframes_ = start;
  if (t.Kind == tkScript) insideScript_ = start;
  if (!(t.Flags & kTokenLinkTag) || insideScript_ || insideNoframes_) return true;

  link.LoadFromText(TokenBytes(index));
  if (!link.ReadLink(FrameOption)) return false;
  if (link.Kind == tkA || link.Kind == tkLink) CollectAnchorText(index, link);
  return true;
}

bool TTagLink::ReadLink(bool frameOption) {
  const char* attribute = nullptr;
  LinkType = ltPage;
  switch (Kind) {
    case tkA: case tkLink: case tkArea: case tkBase: attribute = "HREF"; break;
    case tkImg: case tkEmbed: attribute = "SRC"; LinkType = ltEmbedded; break;
    case tkBody: attribute = "BACKGROUND"; LinkType = ltBackground; break;
    case tkForm: attribute = "ACTION"; break;
    case tkFrame: attribute = "SRC"; IsFrame = true; break;
    case tkInput: attribute = "SRC"; LinkType = ltEmbedded; break;
    case tkApplet: attribute = "CODE"; LinkType = ltEmbedded; break;
    case tkParam: attribute = "VALUE"; LinkType = ltEmbedded; break;
    case tkMeta: break;
    default: return true;
  }
  if (Kind == tkFrame && frameOption) return true;
  const bool isMapTag = Kind == tkImg || Kind == tkEmbed;
  if (Kind == tkMeta) {
    FindRefreshUrl(*this, Url);
    ReadOldRef();
    TTagParam onClick;
    HasOnClick = FindParam("ONCLICK", onClick);
  } else {
    ReadLinkParams(attribute, isMapTag);
  }
  // A fragment names a place in what the server sends, never what is
  // asked for, whatever tag it is in (a FORM's action="#", an SVG
  // sprite's "#id"): the URL stops before it, and the tag keeps it.
  if (Url.ValueStart >= 0) {
    // The "#" of a fragment, not the one of a character reference "&#..;".
    std::string_view raw(text_.data() + Url.ValueStart, Url.ValueLength);
    for (size_t k = 0; k < raw.size(); ++k) {
      if (raw[k] != '#' || (k > 0 && raw[k - 1] == '&')) continue;
      Url.ValueLength = static_cast<int>(k);
      Url.Value.clear();
      AppendWithoutBreaks(raw.substr(0, k), Url.Value);
      break;
    }
  }

  const bool empty = UrlTextEmpty(Url.Value);
  switch (Kind) {
    case tkA:
    case tkLink:
    case tkArea:
    case tkBase:
    case tkInput:
      return !empty;
    case tkMeta:
      return !empty && EqualNoCase(TrimBlanks(GetParamValue("HTTP-EQUIV")), "REFRESH");
    default:
      return true;  // an image's ISMAP was read with the URL
  }
}

// ---------------------------------------------------------------- free routines

std::string EscapeHtmlText(std::string_view text) { return EscapeValue(text, false); }

bool FindTagTextInFile(const std::filesystem::path& file, std::string_view tagName, int longestTag,
                       std::string& text, std::string& tagText) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  char buf[kTagTextWindow];
  in.read(buf, sizeof buf);
  return FindTagText(std::string_view(buf, static_cast<size_t>(in.gcount())), tagName, longestTag, text, tagText);
}

bool FindTagText(std::string_view bytes, std::string_view tagName, int longestTag, std::string& text,
                 std::string& tagText) {
  const std::string_view s = bytes.substr(0, kTagTextWindow);
  size_t i = 0;
  while ((i = s.find('<', i)) != std::string_view::npos) {
    if (s.substr(i + 1, 2) == "--") { ++i; continue; }
    size_t close = s.find('>', i + 1);
    if (close == std::string_view::npos) return false;
    size_t again = s.find('<', i + 1);
    if (again < close) { i = again; continue; }
    std::string_view inner = s.substr(i + 1, close - i - 1);
    if (inner.size() <= size_t(std::max(longestTag, 0)) &&
        FindNoCase(inner, tagName) != std::string_view::npos) {
      tagText = std::string(inner);
      size_t next = s.find('<', close + 1);
      text = std::string(s.substr(close + 1, next == std::string_view::npos ? std::string_view::npos
                                                                          : next - close - 1));
      return true;
    }
    i = close + 1;
  }
  return false;
}

void DecodeHtmlEntities(std::string_view text, bool keepControls, std::string& result) {
  result.clear();
  result.reserve(text.size());
  auto put = [&](char c) { result += (!keepControls && static_cast<unsigned char>(c) < 32) ? ' ' : c; };
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '&') { put(text[i++]); continue; }
    if (i + 2 < text.size() && text[i + 1] == '#') {
      bool hex = text[i + 2] == 'x' || text[i + 2] == 'X';
      size_t j = i + (hex ? 3 : 2);
      size_t digits = j;
      uint32_t code = ReadNumber(text, j, hex);
      if (j > digits) {
        if (code >= 0x80 && code <= 0x9F) code = kCp1252High[code - 0x80];
        if (!keepControls && code < 32) code = ' ';
        AppendUtf8(result, code);
        if (j < text.size() && text[j] == ';') ++j;
        i = j;
        continue;
      }
    } else {
      size_t j = i + 1;
      while (j < text.size() && j - i <= 8 &&
             ((text[j] >= 'a' && text[j] <= 'z') || (text[j] >= 'A' && text[j] <= 'Z') || IsDigit(text[j])))
        ++j;
      if (j < text.size() && text[j] == ';') {
        int code = NamedEntity(text.substr(i + 1, j - i - 1));
        if (code >= 0) {
          AppendUtf8(result, static_cast<uint32_t>(code));
          i = j + 1;
          continue;
        }
      }
    }
    put(text[i++]);
  }
}

}  // namespace qlon
