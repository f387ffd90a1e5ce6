/*
 * Reads a finished PDF from memory, changes its catalog and document information with qpdf and
 * writes it out to a string. Given a structure and marks, buildStructure pairs the leaves of
 * cairo's structure tree with the marks by position, builds new elements from the StructTree and
 * puts them in place of the old tree; markArtifacts then edits the page contents. The pairing
 * rests on order alone, so marks and leaves must come in the same sequence.
 */
#include "typeset/finish.hpp"

// The qpdf headers read this macro, so it has to stand before the first of them.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <exception>
#include <limits>
#include <map>

namespace kelvarinth::typeset {

namespace {

using Handle = QPDFObjectHandle;

// One of cairo's marks: its page and the marked-content ids it put there.
struct Leaf {
  Handle page;
  std::vector<int> mcids;
};

// cairo's structure elements in the order their tags were opened. Its link elements
// come from link tags, not from marks, and are left out.
void collectLeaves(Handle elem, std::vector<Leaf>& out) {
  // Flattens the tree depth first. A /K that is a dictionary, or an array that does not begin with
  // an integer, leads to further elements; whatever else is left counts as one mark.
  if (elem.isArray()) {
    for (int i = 0; i < elem.getArrayNItems(); ++i) collectLeaves(elem.getArrayItem(i), out);
    return;
  }
  if (!elem.isDictionary() || elem.getKey("/S").isNameAndEquals("/Link")) return;
  Handle k = elem.getKey("/K");
  if (k.isDictionary()) return collectLeaves(k, out);
  if (k.isArray() && k.getArrayNItems() > 0 && !k.getArrayItem(0).isInteger()) return collectLeaves(k, out);
  // A mark: its marked-content id, or ids, or none when nothing was drawn under it.
  Leaf leaf{elem.getKey("/Pg"), {}};
  if (k.isInteger()) leaf.mcids.push_back(k.getIntValueAsInt());
  for (int i = 0; k.isArray() && i < k.getArrayNItems(); ++i) {
    if (k.getArrayItem(i).isInteger()) leaf.mcids.push_back(k.getArrayItem(i).getIntValueAsInt());
  }
  // A mark without ids is added as well: buildStructure matches leaf i with marks[i], and a gap
  // would shift all the later ones.
  out.push_back(std::move(leaf));
}

// cairo's marks for what no reader reads become artifacts in the page content.
void markArtifacts(QPDF& q) {
  // "/NonStruct << /MCID 12 >> BDC" becomes "/Artifact BMC". Both operators are closed by EMC, so
  // the closing operators can stay as they are.
  static const std::string kMark = "/NonStruct << /MCID ";
  static const std::string kEnd = " >> BDC";
  for (Handle page : q.getAllPages()) {
    for (Handle stream : page.getPageContents()) {
      auto buffer = stream.getStreamData(qpdf_dl_generalized);
      const std::string data(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
      std::string out;
      // End of the input that has been copied or replaced so far.
      size_t at = 0;
      for (size_t found; (found = data.find(kMark, at)) != std::string::npos;) {
        size_t digits = found + kMark.size();
        while (digits < data.size() && data[digits] >= '0' && data[digits] <= '9') ++digits;
        // Something other than a plain id follows the digits: the text is copied unchanged and the
        // search goes on behind it.
        if (data.compare(digits, kEnd.size(), kEnd) != 0) {
          out.append(data, at, digits - at);
          at = digits;
          continue;
        }
        out.append(data, at, found - at).append("/Artifact BMC");
        at = digits + kEnd.size();
      }
      // No match moved the position, so the stream keeps its data.
      if (at == 0) continue;
      out.append(data, at, std::string::npos);
      // The data is now unfiltered, hence the null filter and null decode parameters.
      stream.replaceStreamData(out, Handle::newNull(), Handle::newNull());
    }
  }
}

Handle textString(const std::string& s) { return Handle::newUnicodeString(s); }

void buildStructure(QPDF& q, const StructTree& tree, const std::vector<int>& marks) {
  Handle root = q.getRoot();
  std::vector<Leaf> leaves;
  collectLeaves(root.getKey("/StructTreeRoot").getKey("/K"), leaves);
  // Checked before any pairing, since with unequal counts content could land under the wrong node.
  if (leaves.size() != marks.size()) {
    throw std::runtime_error("tagging: " + std::to_string(marks.size()) + " marks made, " +
                             std::to_string(leaves.size()) + " found");
  }
  const size_t n = tree.nodes.size();
  constexpr size_t kNever = std::numeric_limits<size_t>::max();
  // Each node's kids with the place where they first come in the content: marked content
  // of its own, and its child elements. The content comes in the order of the text.
  std::vector<std::vector<std::pair<size_t, Handle>>> kids(n);
  // Index of the first leaf in each node's subtree, or kNever.
  std::vector<size_t> first(n, kNever);
  std::map<QPDFObjGen, std::map<int, int>> owners;  // page -> marked-content id -> node
  for (size_t i = 0; i < leaves.size(); ++i) {
    const int node = marks[i];
    // Marks that name no node of the tree, such as -1, get no element.
    if (node < 0 || static_cast<size_t>(node) >= n) continue;
    for (int mcid : leaves[i].mcids) {
      Handle mcr = Handle::newDictionary();
      mcr.replaceKey("/Type", Handle::newName("/MCR"));
      mcr.replaceKey("/Pg", leaves[i].page);
      mcr.replaceKey("/MCID", Handle::newInteger(mcid));
      kids[node].push_back({i, mcr});
      owners[leaves[i].page.getObjGen()][mcid] = node;
    }
    // Carries the leaf index up to the ancestors. The walk may stop at the first one already set:
    // leaves come in rising order, so its value is smaller, and those above it were set in the
    // same earlier walk.
    for (int k = node; k >= 0 && first[k] == kNever; k = tree.nodes[k].parent) first[k] = i;
  }
  Handle treeRoot = q.makeIndirectObject(Handle::newDictionary());
  treeRoot.replaceKey("/Type", Handle::newName("/StructTreeRoot"));
  std::vector<Handle> elems(n);
  for (size_t k = 0; k < n; ++k) {
    if (first[k] == kNever) continue;  // nothing of it was drawn
    const StructNode& node = tree.nodes[k];
    Handle e = q.makeIndirectObject(Handle::newDictionary());
    e.replaceKey("/Type", Handle::newName("/StructElem"));
    e.replaceKey("/S", Handle::newName("/" + node.role));
    // Parents must stand before their children in tree.nodes, or the parent's element would not
    // exist yet. It cannot have been skipped either, because the walk above marks every ancestor
    // of a drawn node.
    e.replaceKey("/P", node.parent >= 0 ? elems[node.parent] : treeRoot);
    if (!node.alt.empty()) e.replaceKey("/Alt", textString(node.alt));
    if (!node.lang.empty()) e.replaceKey("/Lang", textString(node.lang));
    if (!node.scope.empty()) {
      Handle a = Handle::newDictionary();
      a.replaceKey("/O", Handle::newName("/Table"));
      a.replaceKey("/Scope", Handle::newName("/" + node.scope));
      e.replaceKey("/A", a);
    }
    elems[k] = e;
    if (node.parent >= 0) kids[node.parent].push_back({first[k], e});
  }
  for (size_t k = 0; k < n; ++k) {
    if (!elems[k].isInitialized()) continue;
    // Puts a node's own content and its child elements in reading order: text from leaves 3 and 7
    // with a child first drawn at leaf 5 gives text, child, text. Only ids of one leaf share a
    // position, and the stable sort keeps their order.
    std::stable_sort(kids[k].begin(), kids[k].end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Handle array = Handle::newArray();
    for (auto& [order, kid] : kids[k]) array.appendItem(kid);
    elems[k].replaceKey("/K", array);
  }
  // Node 0 is the single top element; if nothing under it was drawn, the tree is empty.
  treeRoot.replaceKey("/K", elems.empty() || !elems[0].isInitialized() ? Handle::newArray() : Handle::newArray({elems[0]}));
  // Which element each marked content belongs to, page by page.
  Handle nums = Handle::newArray();
  // Ties the two sides together: a page's /StructParents number is the key of its array in the
  // parent tree. Pages without marks get an empty array.
  int key = 0;
  for (Handle page : q.getAllPages()) {
    Handle parents = Handle::newArray();
    auto found = owners.find(page.getObjGen());
    if (found != owners.end()) {
      int next = 0;
      for (auto& [mcid, node] : found->second) {
        // The place in the array is the marked-content id, so gaps are filled with null: ids 0, 1
        // and 3 give element, element, null, element. The map yields the ids in rising order,
        // which this loop needs.
        for (; next < mcid; ++next) parents.appendItem(Handle::newNull());
        parents.appendItem(elems[node]);
        ++next;
      }
    }
    page.replaceKey("/StructParents", Handle::newInteger(key));
    nums.appendItem(Handle::newInteger(key++));
    nums.appendItem(parents);
  }
  Handle parentTree = Handle::newDictionary();
  parentTree.replaceKey("/Nums", nums);
  treeRoot.replaceKey("/ParentTree", q.makeIndirectObject(parentTree));
  treeRoot.replaceKey("/ParentTreeNextKey", Handle::newInteger(key));
  // Cairo's own tree is dropped from the catalog only now, after its leaves have been read.
  root.replaceKey("/StructTreeRoot", treeRoot);
  Handle markInfo = Handle::newDictionary();
  markInfo.replaceKey("/Marked", Handle::newBool(true));
  root.replaceKey("/MarkInfo", markInfo);
  markArtifacts(q);
}

}  // namespace

std::string FinishPDF(const std::string& pdf, const Document& document, const StructTree* structure,
                      const std::vector<int>& marks) {
  try {
    QPDF q;
    q.setSuppressWarnings(true);
    // qpdf reads from this memory while it works, so pdf must stay unchanged until the writer is
    // done.
    q.processMemoryFile("document", pdf.data(), pdf.size());
    QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
    if (!document.title.empty()) {
      info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(document.title));
      QPDFObjectHandle preferences = QPDFObjectHandle::newDictionary();
      preferences.replaceKey("/DisplayDocTitle", QPDFObjectHandle::newBool(true));
      q.getRoot().replaceKey("/ViewerPreferences", preferences);
    }
    // Set even without a title; the new dictionary then is empty and still takes the place of the
    // one in the input.
    q.getTrailer().replaceKey("/Info", q.makeIndirectObject(info));
    if (!document.lang.empty()) q.getRoot().replaceKey("/Lang", QPDFObjectHandle::newUnicodeString(document.lang));
    if (document.outline) q.getRoot().replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
    if (structure && !marks.empty()) buildStructure(q, *structure, marks);
    QPDFWriter writer(q);
    writer.setOutputMemory();
    // The file id is derived from the content instead of the time, so equal input does not differ
    // by it.
    writer.setDeterministicID(true);
    // The structure is thousands of small dictionaries: compressed together, not one by one.
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  } catch (const std::exception& e) {
    // Also turns the mark count error from buildStructure into a WriteError.
    throw WriteError(e.what());
  }
}

}  // namespace kelvarinth::typeset
