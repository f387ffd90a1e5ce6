#pragma once
// Display copies: what the page shows instead of the stored photo. A phone photo is
// megabytes and tens of millions of pixels; a tile or the viewer shows a few hundred
// thousand, so each size is made once from the original and kept beside it.
#include <optional>
#include <string>
#include <string_view>

namespace kelvarinth::photos {

enum class DisplaySize { Tile, Viewer };

// Pixels on the long edge: a tile in a card's strip, and the photo viewer's full window.
int LongEdge(DisplaySize size);
// "tile" and "viewer", as the page names them in a photo's address.
std::string_view NameOf(DisplaySize size);
std::optional<DisplaySize> DisplaySizeNamed(std::string_view name);

struct EncodedImage {
  std::string bytes;
  bool png = false;  // kept lossless because it has transparency
  int width = 0, height = 0;
};

// The picture turned upright and no larger than `longEdge` on its long side (never
// enlarged): JPEG at quality 85, PNG when it has transparency. Throws Error when the
// original cannot be decoded.
EncodedImage MakeDisplayCopy(std::string_view original, int longEdge);

// The size of a JPEG or PNG display copy from its header; nullopt for anything else.
struct PixelSize {
  int width = 0, height = 0;
};
std::optional<PixelSize> DisplayCopySize(std::string_view copy);

}  // namespace kelvarinth::photos
