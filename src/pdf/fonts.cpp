/*
 * Exposes the embedded font tree by forwarding to fonts::Tree.
 */
#include "pdf/fonts.hpp"

namespace kelvarinth::pdf::fonts {
const embedded::Tree& Tree();
}

namespace kelvarinth::pdf {

const embedded::Tree& FontTree() { return fonts::Tree(); }

}  // namespace kelvarinth::pdf
