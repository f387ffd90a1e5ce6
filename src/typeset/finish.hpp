#pragma once
// The last pass over cairo's PDF: qpdf rewrites the file (a clean cross-reference
// table), sets the document information to the title alone and, with an outline,
// opens the viewer on it.
#include <string>

#include "typeset/typeset.hpp"

namespace kelvarinth::typeset {

// Throws WriteError when qpdf cannot read or write the file.
std::string FinishPDF(const std::string& pdf, const Document& document);

}  // namespace kelvarinth::typeset
