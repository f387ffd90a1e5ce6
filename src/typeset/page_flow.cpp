#include "typeset/page_flow.hpp"

#include <algorithm>
#include <cmath>

namespace kelvarinth::typeset {

namespace {
constexpr double kEpsilon = 0.01;
}

int PageFlow::PageOf(double y) const {
  if (!Enabled()) return 0;
  // Clamped so that an absurd position converts to int; such a document is refused later.
  return static_cast<int>(std::clamp(std::floor((y + kEpsilon) / pageHeight_), -1e9, 1e9));
}

bool PageFlow::AtPageTop(double y) const {
  if (!Enabled()) return false;
  return y - PageOf(y) * pageHeight_ < reserve_ + kEpsilon;
}

double PageFlow::Place(double y, double height) const {
  if (!Enabled() || AtPageTop(y)) return y;
  double pageBottom = (PageOf(y) + 1) * pageHeight_;
  return y + height <= pageBottom - foot_ + kEpsilon ? y : pageBottom + reserve_;
}

double PageFlow::NextPage(double y) const {
  if (!Enabled() || AtPageTop(y)) return y;
  return (PageOf(y) + 1) * pageHeight_ + reserve_;
}

}  // namespace kelvarinth::typeset
