#pragma once
// The links of a page as the link pass reads them, before any URL is
// resolved: the tag scanner's half of the pass, which needs nothing of the
// capture and so may run on any thread (a run reads its pages on worker
// threads while its own thread serves the connections). The capture's half
// (TWeb::AddPageLinks) resolves each against the page's base and files it.
//
// In page order: a BASE tag's URL (which changes the base of the links
// after it), then the links, each as written (a rewritten page's from its
// OLDREF). A link that repeats one before it under the same base, of the
// same kind and type, is left out: filing it again would change nothing.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qlon {

struct TPageLink {
  std::string Text;      // the URL as written; for a BASE, the new base
  std::string Codebase;  // an applet's CODEBASE (with its final "/"): the base of its classes
  uint8_t TagKind = 0;     // TTagKind of the tag it was read from
  uint8_t LinkType = 0;    // TLinkType
  bool IsMap = false;      // the tag's ISMAP mark (an A's comes from an image inside it)
  bool Frame = false;      // a FRAME's source
  bool JavaClass = false;  // an applet's class or archive
  bool Base = false;       // a BASE tag: Text is the base of the links after it
};

struct TPageLinks {
  std::vector<TPageLink> Links;
  bool IsMap = false;  // an ISMAP image or anchor: the page has a server-side map
  // What a rewrite changes in the page (LinkSpans.h), read in the same
  // walk, whatever the frame option: the run keeps it for the rewrite.
  std::string Spans;
};

// frameOption: FRAME tags give no link and NOFRAMES content is skipped.
TPageLinks ReadPageLinks(std::string_view bytes, bool frameOption);

}  // namespace qlon
