#pragma once
// Writing the two documents to a PDF file the user picks.
#include <string>
#include <string_view>

#include "candidate/candidate.hpp"
#include "pdf/options.hpp"
#include "shell/shell.hpp"

namespace kelvarinth::app {

// The text without control characters (tabs and line breaks among them) and without the
// marks and embeddings that change the direction of what follows.
std::string withoutControls(std::string_view text);

// A file name that no file system refuses: control and direction characters go, the ten
// characters that some system forbids or that split a path, and the plain space, become
// "_"; an empty name becomes "export".
std::string sanitizePDFName(std::string_view text);
// sanitizePDFName of the stem, cut to fit 255 bytes with ".pdf" added.
std::string pdfFileName(std::string_view stem);

// "First_Last.pdf", or "card_<id>.pdf" for a card with no name.
std::string cardPDFName(const candidate::Candidate& c);
// "compare_<A's first name>_<B's first name>.pdf".
std::string comparePDFName(const candidate::Candidate& a, const candidate::Candidate& b);
// "כרטיס — First Last".
std::string cardPDFTitle(const candidate::Candidate& c);

// The document settings of both exports: A4 portrait, right to left, 10 mm margins.
pdf::Options exportOptions(const std::string& title);

// Asks the shell where to save, then renders there. Returns the path written (".pdf" added
// when the chosen name lacks it), or "" when the user cancelled and nothing was written.
// Throws "app not ready" before the window exists.
std::string savePDFDialog(shell::Shell& shell, const std::string& suggestedName, const std::string& html,
                          const std::string& title);

}  // namespace kelvarinth::app
