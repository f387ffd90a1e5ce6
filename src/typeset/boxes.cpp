/*
 * Walks the styled DOM and produces the tree of boxes for layout. LinkTargets has to run first,
 * since its ids decide which boxes get an anchor; styles must be computed as well, because each
 * decision rests on a node's display value. Builder recurses through build, which hands tables to
 * buildTable and block containers to buildBlockChildren, and these call back for their contents.
 * Boxes hold plain pointers to nodes and styles, so the DOM and the style store must outlive the
 * tree.
 */
#include "typeset/boxes.hpp"

#include "typeset/typeset.hpp"

#include <algorithm>

namespace kelvarinth::typeset {

namespace {

struct Builder {
  const std::vector<std::string>& targets;
  StyleStore& store;

  bool isTarget(const Node& n) const {
    const std::string* id = n.Attribute("id");
    return id && std::find(targets.begin(), targets.end(), *id) != targets.end();
  }

  // Text and anonymous boxes pass no node and so never carry an anchor. The second lookup of the
  // id can't be null, because isTarget has just found it.
  std::unique_ptr<Box> make(Box::Kind kind, const Node* node, const Style* style) {
    auto box = std::make_unique<Box>();
    box->kind = kind;
    box->node = node;
    box->style = style;
    if (node && isTarget(*node)) box->anchor = *node->Attribute("id");
    return box;
  }

  // The style lives in the store and the box keeps its address, so the store must not move its
  // styles when more are added.
  const Style* anonymous(const Style& parent, Display display) {
    return &store.Add(AnonymousStyle(parent, display));
  }

  // Returns null for an element with display:none, and callers have to skip that. insideInline is
  // true below an inline box and stays true for everything under it.
  std::unique_ptr<Box> build(const Node& n, bool insideInline) {
    if (!n.IsElement()) {
      auto box = make(Box::Kind::Text, nullptr, n.style);
      box->text = n.text;
      return box;
    }
    const Style& s = *n.style;
    if (s.display == Display::None) return nullptr;
    // Tested after display:none, so a hidden image makes no box, but before the switch, so its
    // display value doesn't change the kind of box.
    if (n.tag == "img") {
      auto box = make(Box::Kind::Image, &n, &s);
      if (const std::string* src = n.Attribute("src")) box->text = *src;
      return box;
    }
    if (n.tag == "br") return make(Box::Kind::LineBreak, &n, &s);
    Display d = s.display;
    // Blocks inside inline content flow with it: the documents never need more.
    if (insideInline && d != Display::Inline) d = Display::Inline;
    switch (d) {
      case Display::Inline:
      case Display::InlineBlock: {
        auto box = make(Box::Kind::Inline, &n, &s);
        if (n.tag == "a") {
          const std::string* href = n.Attribute("href");
          // A bare "#" names no target and is left out; "#ch2" gives "ch2". collectTargets applies
          // the same test, which keeps link targets and anchors in step.
          if (href && href->starts_with("#") && href->size() > 1) box->linkTarget = href->substr(1);
        }
        for (const auto& c : n.children) {
          if (auto child = build(*c, true)) box->children.push_back(std::move(child));
        }
        return box;
      }
      case Display::Table:
        return buildTable(n);
      case Display::Column:
      case Display::ColumnGroup:
      case Display::RowGroup:
      case Display::HeaderGroup:
      case Display::FooterGroup:
      case Display::Row:
      case Display::Cell:
        // Table parts outside a table: laid out as plain blocks.
      default: {
        auto box = make(Box::Kind::Block, &n, &s);
        buildBlockChildren(n, *box);
        return box;
      }
    }
  }

  // Builds all children first, because whether the inline ones need wrapping depends on there
  // being a block among them. Text, a paragraph and more text become an anonymous block, the
  // paragraph and a second anonymous block.
  void buildBlockChildren(const Node& n, Box& box) {
    std::vector<std::unique_ptr<Box>> built;
    int ordinal = 0;
    for (const auto& c : n.children) {
      auto child = build(*c, false);
      if (!child) continue;
      // The node test is needed because a text box shares its parent's style and would look like a
      // list item inside one. Hidden items have been skipped already and take no number.
      if (child->node && child->style->display == Display::ListItem) child->listOrdinal = ++ordinal;
      built.push_back(std::move(child));
    }
    bool anyBlock = std::any_of(built.begin(), built.end(), [](const auto& b) { return !b->IsInlineLevel(); });
    // A container with no children at all also ends up here and counts as inline content.
    if (!anyBlock) {
      box.inlineContent = true;
      box.children = std::move(built);
      return;
    }
    std::unique_ptr<Box> pending;
    auto flush = [&] {
      // Drops the line breaks and indentation between two blocks, which would otherwise become
      // empty anonymous blocks. White space beside real inline content stays.
      if (pending && !onlyWhiteSpace(*pending)) box.children.push_back(std::move(pending));
      pending.reset();
    };
    for (auto& child : built) {
      if (child->IsInlineLevel()) {
        if (!pending) {
          pending = make(Box::Kind::Block, nullptr, anonymous(*box.style, Display::Block));
          pending->inlineContent = true;
        }
        pending->children.push_back(std::move(child));
      } else {
        flush();
        box.children.push_back(std::move(child));
      }
    }
    flush();
  }

  // A no-break space isn't in the list and counts as content. So does any box that isn't text,
  // even an empty span.
  static bool onlyWhiteSpace(const Box& b) {
    for (const auto& c : b.children) {
      if (c->kind != Box::Kind::Text) return false;
      if (c->text.find_first_not_of(" \t\n\r\f") != std::string::npos) return false;
    }
    return true;
  }

  void addColumns(const Node& n, Box& table) {
    if (n.style->display == Display::None) return;
    if (n.style->display == Display::Column) {
      table.children.push_back(make(Box::Kind::Column, &n, n.style));
      return;
    }
    // A colgroup that has cols makes no box itself: its cols are added straight to the table.
    bool hasCols = false;
    for (const auto& c : n.children) {
      if (c->IsElement() && c->style->display == Display::Column) {
        addColumns(*c, table);
        hasCols = true;
      }
    }
    // A colgroup without col children stands for its span of columns itself.
    if (!hasCols) table.children.push_back(make(Box::Kind::Column, &n, n.style));
  }

  std::unique_ptr<Box> buildRow(const Node& n) {
    auto row = make(Box::Kind::Row, &n, n.style);
    for (const auto& c : n.children) {
      // Each visible element in a row becomes a cell, whatever its own display value is. Text
      // directly in the row is ignored.
      if (!c->IsElement() || c->style->display == Display::None) continue;
      auto cell = make(Box::Kind::Cell, c.get(), c->style);
      buildBlockChildren(*c, *cell);
      row->children.push_back(std::move(cell));
    }
    return row;
  }

  std::unique_ptr<Box> buildTable(const Node& n) {
    auto table = make(Box::Kind::Table, &n, n.style);
    // Neighbouring rows that stand directly in the table share one anonymous group. The pointer
    // stays good while the list of children grows, because the list holds pointers to the boxes.
    Box* bareRows = nullptr;
    std::vector<std::unique_ptr<Box>> footers;
    for (const auto& c : n.children) {
      if (!c->IsElement()) continue;
      Display d = c->style->display;
      if (d == Display::Column || d == Display::ColumnGroup) {
        addColumns(*c, *table);
      } else if (d == Display::RowGroup || d == Display::HeaderGroup || d == Display::FooterGroup) {
        auto group = make(Box::Kind::RowGroup, c.get(), c->style);
        group->headerGroup = d == Display::HeaderGroup;
        for (const auto& r : c->children) {
          if (r->IsElement() && r->style->display == Display::Row) group->children.push_back(buildRow(*r));
        }
        // Ends the anonymous group, so that rows after this one open a new group. Without it they
        // would land in the earlier group and come before this one.
        bareRows = nullptr;
        (d == Display::FooterGroup ? footers : table->children).push_back(std::move(group));
      } else if (d == Display::Row) {
        if (!bareRows) {
          table->children.push_back(make(Box::Kind::RowGroup, nullptr, anonymous(*n.style, Display::RowGroup)));
          bareRows = table->children.back().get();
        }
        bareRows->children.push_back(buildRow(*c));
      }
    }
    // Footers go last even when the document puts them before the body rows, and keep their order
    // among themselves.
    for (auto& f : footers) table->children.push_back(std::move(f));
    return table;
  }
};

// Visits the document in source order and keeps duplicates, which do no harm as the list is only
// searched.
void collectTargets(const Node& n, std::vector<std::string>& out) {
  if (n.IsElement() && n.tag == "a") {
    const std::string* href = n.Attribute("href");
    if (href && href->starts_with("#") && href->size() > 1) out.push_back(href->substr(1));
  }
  for (const auto& c : n.children) collectTargets(*c, out);
}

}  // namespace

std::vector<std::string> LinkTargets(const Node& document) {
  std::vector<std::string> out;
  collectTargets(document, out);
  return out;
}

std::unique_ptr<Box> BuildBoxTree(const Node& document, const std::vector<std::string>& targets, StyleStore& store) {
  Builder b{targets, store};
  const Node* html = FindElement(document, "html");
  // Throws when there is no html element, since nothing else can serve as the root.
  if (!html) throw ConvertError("html document without an html element");
  auto root = b.make(Box::Kind::Block, html, html->style);
  b.buildBlockChildren(*html, *root);
  return root;
}

}  // namespace kelvarinth::typeset
