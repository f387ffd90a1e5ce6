#pragma once
// The complete HTML document handed to the layout engine: the base style sheet, the
// heading filter, the contents styles and the caller's body.
#include <string>
#include <string_view>

#include "pdf/options.hpp"

namespace kelvarinth::pdf {

std::string BuildDocumentHTML(std::string_view body, const Options& options);

// Headings decorated and the contents put in front when bookmarks or contents are asked
// for; the body unchanged otherwise.
std::string PrepareBodyHTML(std::string_view body, const Options& options);

}  // namespace kelvarinth::pdf
