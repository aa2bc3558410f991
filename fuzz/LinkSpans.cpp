// Any bytes as a page and as its compact spans: the spans read from a page
// lie within it, in order, each a tag or block of it, and come back whole
// from their compact form; any bytes decoded as spans either are refused
// or give spans that lie within their page, one after the other.
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "LinkSpans.h"

using namespace qlon;

namespace {

void CheckWithin(const TLinkSpans& spans) {
  int64_t end = 0;
  for (const TLinkSpan& s : spans.Spans) {
    Check(s.Position >= end && s.Length > 0);
    end = s.End();
  }
  Check(uint64_t(end) <= spans.Size);
  Check(spans.BodyEnd >= -1 && spans.BodyEnd < int64_t(spans.Size) + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const TLinkSpans spans = ReadLinkSpans(bytes);
  CheckWithin(spans);
  Check(spans.Size == size && spans.Hash == PageHash(bytes));
  for (const TLinkSpan& s : spans.Spans) {
    const std::string_view text = bytes.substr(size_t(s.Position), size_t(s.Length));
    Check(text[0] == '<');
    if (s.Type == TLinkSpan::Block || s.Type == TLinkSpan::MapBlock) Check(text.substr(0, 4) == "<!--");
  }
  TLinkSpans back;
  Check(DecodeLinkSpans(EncodeLinkSpans(spans), back) && back == spans);

  TLinkSpans decoded;
  if (DecodeLinkSpans(bytes, decoded)) CheckWithin(decoded);
  return 0;
}
