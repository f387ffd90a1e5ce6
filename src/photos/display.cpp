/*
 * Makes a reduced, upright copy of a stored photo: read the header, choose a scale, decode at that
 * size, turn by the orientation, then encode as PNG or JPEG. Failures along the way leave as an
 * Error with one common prefix. The size names and their parser must stay in step with each other.
 */
#include "photos/display.hpp"

#include <algorithm>
#include <cmath>

#include "error/error.hpp"
#include "typeset/image_codecs.hpp"
#include "typeset/images.hpp"

namespace kelvarinth::photos {

namespace {

constexpr int kJpegQuality = 85;

}  // namespace

int LongEdge(DisplaySize size) { return size == DisplaySize::Tile ? 320 : 1600; }

std::string_view NameOf(DisplaySize size) { return size == DisplaySize::Tile ? "tile" : "viewer"; }

std::optional<DisplaySize> DisplaySizeNamed(std::string_view name) {
  if (name == "tile") return DisplaySize::Tile;
  if (name == "viewer") return DisplaySize::Viewer;
  return std::nullopt;
}

EncodedImage MakeDisplayCopy(std::string_view original, int longEdge) {
  using namespace typeset;
  const Image image = DecodeImage(std::string(original));
  if (!image.error.empty()) throw Error("photo cannot be shown: " + image.error);
  // Capped at 1 so small photos are not enlarged; 2000x1000 for an edge of 320 gives 0.16, hence
  // 320x160.
  const double scale = std::min(1.0, static_cast<double>(longEdge) / std::max(image.width, image.height));
  // Stored sides are scaled because decoding comes before turning. At least one pixel remains:
  // 4000x1 at 0.08 would otherwise round to a height of 0.
  const int w = std::max(1, static_cast<int>(std::lround(image.storedWidth * scale)));
  const int h = std::max(1, static_cast<int>(std::lround(image.storedHeight * scale)));
  const std::string& bytes = *image.bytes;
  DecodedRaster decoded;
  switch (image.format) {
    case ImageFormat::Jpeg: decoded = DecodeJpeg(bytes, w, h); break;
    case ImageFormat::Png: decoded = DecodePng(bytes, w, h); break;
    case ImageFormat::Gif: decoded = DecodeGif(bytes, w, h); break;
    case ImageFormat::Webp: decoded = DecodeWebp(bytes, w, h); break;
    case ImageFormat::Unknown: decoded.error = "unknown format"; break;
  }
  if (!decoded.error.empty()) throw Error("photo cannot be shown: " + decoded.error);
  const Raster upright = Orient(std::move(decoded.raster), image.orientation);
  EncodedImage out;
  // Taken after turning, so a quarter turn has already swapped the sides.
  out.width = upright.width;
  out.height = upright.height;
  out.png = !upright.opaque;
  out.bytes = out.png ? EncodePng(upright) : EncodeJpeg(upright, kJpegQuality);
  if (out.bytes.empty()) throw Error("photo cannot be shown: the copy cannot be encoded");
  return out;
}

std::optional<PixelSize> DisplayCopySize(std::string_view copy) {
  // Whatever lacks the PNG signature goes to the JPEG reader, whose error then becomes nullopt.
  const typeset::ImageInfo info = copy.starts_with("\x89PNG") ? typeset::ReadPngInfo(copy) : typeset::ReadJpegInfo(copy);
  if (!info.error.empty() || info.width <= 0) return std::nullopt;
  return PixelSize{info.width, info.height};
}

}  // namespace kelvarinth::photos
