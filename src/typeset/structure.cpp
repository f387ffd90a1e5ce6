/*
 * Walks the box tree in document order and builds a flat list of structure nodes that refer to
 * their parents by index. roleOf decides whether a box earns a node; a box that does not takes the
 * index of its nearest ancestor that has one. Boxes under an aria-hidden element are marked as
 * artifacts instead.
 */
#include "typeset/structure.hpp"

#include <algorithm>

namespace kelvarinth::typeset {

namespace {

bool hidden(const Box& b) {
  const std::string* aria = b.node ? b.node->Attribute("aria-hidden") : nullptr;
  return aria && *aria == "true";
}

// An empty result means the box adds no node of its own.
std::string roleOf(const Box& b) {
  if (!b.node) return "";
  const std::string& tag = b.node->tag;
  if (b.kind == Box::Kind::Image) return "Figure";
  if (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6') return "H" + tag.substr(1);
  switch (b.kind) {
    case Box::Kind::Table: return "Table";
    case Box::Kind::RowGroup: return tag == "thead" ? "THead" : tag == "tfoot" ? "TFoot" : tag == "tbody" ? "TBody" : "";
    case Box::Kind::Row: return "TR";
    case Box::Kind::Cell: return tag == "th" ? "TH" : "TD";
    case Box::Kind::Inline: return b.style->bidiIsolate ? "Span" : "";
    case Box::Kind::Block:
      // A div that directly holds text becomes a P, while one that holds only blocks adds nothing.
      if (tag == "p" || (b.inlineContent && tag != "html" && tag != "body")) return tag == "li" ? "LI" : "P";
      if (tag == "ul" || tag == "ol") return "L";
      if (tag == "li") return "LI";
      return "";
    default: return "";
  }
}

bool textRole(const std::string& role) {
  return role == "P" || role == "Span" || role == "TD" || role == "TH" || role == "LI" ||
         (role.size() == 2 && role[0] == 'H');
}

bool hasLatinLetter(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

struct Builder {
  StructTree& tree;
  const std::string& lang;

  void artifact(Box& b) {
    b.structure = kArtifact;
    for (auto& c : b.children) artifact(*c);
  }

  void walk(Box& b, int parent, const std::string& parentLang, bool inHead) {
    if (hidden(b)) return artifact(b);
    const std::string role = roleOf(b);
    int id = parent;
    std::string effective = parentLang;
    if (!role.empty()) {
      StructNode n{role, parent, "", "", ""};
      if (role == "Figure") {
        if (const std::string* alt = b.node->Attribute("alt")) n.alt = *alt;
      }
      // A header cell inside the header group labels its column; anywhere else it labels its row.
      if (role == "TH") n.scope = inHead ? "Column" : "Row";
      // In a "he" document, a left-to-right cell with "PDF" in it is marked "en", and a paragraph
      // inside it needs no mark because its language equals the inherited one. Text with digits
      // alone keeps the inherited language.
      if (textRole(role) && !lang.empty() && lang != "en") {
        const std::string text = b.node->TextContent();
        if (b.style->rtl) effective = lang;
        else if (hasLatinLetter(text)) effective = "en";
        if (effective != parentLang) n.lang = effective;
      }
      // The index is taken before the push, and children are walked afterwards, so parents precede
      // them in the list.
      id = static_cast<int>(tree.nodes.size());
      tree.nodes.push_back(std::move(n));
    }
    b.structure = id;
    const bool head = inHead || (b.kind == Box::Kind::RowGroup && b.headerGroup);
    for (auto& c : b.children) walk(*c, id, effective, head);
  }
};

}  // namespace

StructTree BuildStructure(Box& root, const std::string& lang) {
  StructTree tree;
  // Node 0 must exist before the walk, which hands index 0 to boxes that have no role.
  tree.nodes.push_back({"Document", -1, "", "", ""});
  Builder{tree, lang}.walk(root, 0, lang, false);
  return tree;
}

}  // namespace kelvarinth::typeset
