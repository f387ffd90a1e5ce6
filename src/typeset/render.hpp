#pragma once
// The engine's stages end to end, for RenderPDF and for tests that compare the
// laid-out pages as text.
#include <string>
#include <string_view>

#include "typeset/typeset.hpp"

namespace kelvarinth::typeset {

// The pages as the recording painter prints them, one command a line.
std::string RenderRecording(std::string_view html, const Document& document, const Conversion& conversion);

}  // namespace kelvarinth::typeset
