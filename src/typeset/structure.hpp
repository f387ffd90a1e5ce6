#pragma once
// The logical structure of a document for readers that do not see the page (tagged
// PDF): headings, paragraphs, tables with their header cells, figures with their
// alternative text, in the order of the HTML. Layout tags what it places with the node it
// belongs to; the painter marks the content, and the PDF's finishing pass builds the tree.
#include <string>
#include <vector>

#include "typeset/boxes.hpp"

namespace kelvarinth::typeset {

// What a placed item belongs to: a node, or nothing a reader reads (a background, a
// border, a repeated table header, an element marked aria-hidden).
inline constexpr int kArtifact = -1;

struct StructNode {
  std::string role;  // the PDF structure type: Document, H1, P, Table, TR, TH, TD, Figure, Span...
  int parent = -1;
  std::string alt;    // Figure: what the picture shows
  std::string lang;   // set where it differs from the parent's
  std::string scope;  // TH: Column or Row
};

struct StructTree {
  std::vector<StructNode> nodes;  // nodes[0] is the Document; parents come before children
};

// Gives every box its node (Box::structure) and returns the tree. `lang` is the
// document's language; a left-to-right element with Latin letters in it is marked "en"
// when the document's language is another.
StructTree BuildStructure(Box& root, const std::string& lang);

}  // namespace kelvarinth::typeset
