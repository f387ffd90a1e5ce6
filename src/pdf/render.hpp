#pragma once
// From an HTML fragment to a finished PDF: options resolved, fonts fixed, text put into
// visual order, the document built and laid out by the typesetter.
#include <string>
#include <string_view>

#include "pdf/options.hpp"
#include "typeset/typeset.hpp"

namespace kelvarinth::pdf {

// The PDF bytes. Throws Error "pdf: render html: ..." when the layout fails and
// "pdf: write: ..." when the PDF cannot be produced.
std::string Render(std::string_view body, const Options& options);

// Render, then write the file (missing folders created 0755, the file 0644 when new).
// Nothing is written when rendering fails.
void RenderToFile(std::string_view body, const std::string& path, const Options& options);

// Everything Render hands to the typesetter, worked out without laying anything out.
// Photos come as data URLs of megabytes: they are lifted out of the markup before it is
// rewritten, and the job's conversion reads them from `body` itself, which must outlive
// the job.
struct RenderJob {
  Options options;  // as resolved: direction, fonts, face rule in ExtraCSS
  std::string html;
  typeset::Document document;
  typeset::Conversion conversion;
};
RenderJob planRender(std::string_view body, const Options& options);

}  // namespace kelvarinth::pdf
