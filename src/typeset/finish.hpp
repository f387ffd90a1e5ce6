#pragma once
// The last pass over cairo's PDF: qpdf rewrites the file (a clean cross-reference
// table), sets the document information to the title alone, asks viewers to show that
// title and, with an outline, opens the viewer on it. With a structure it makes the file
// a tagged PDF: cairo has marked every piece of content, and its flat list of marks is
// replaced by the document's tree (headings, paragraphs, tables, figures with their
// alternative text, languages), with what no reader reads turned into artifacts.
#include <string>
#include <vector>

#include "typeset/structure.hpp"
#include "typeset/typeset.hpp"

namespace kelvarinth::typeset {

// `marks` are the nodes of cairo's marks in the order they were opened (see
// CairoPainter::Marks). Throws WriteError when qpdf cannot read or write the file, or
// when the marks and cairo's file disagree.
std::string FinishPDF(const std::string& pdf, const Document& document, const StructTree* structure = nullptr,
                      const std::vector<int>& marks = {});

}  // namespace kelvarinth::typeset
