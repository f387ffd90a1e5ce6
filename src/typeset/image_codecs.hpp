#pragma once
// Decoding photos straight to the size they are drawn at. A phone photo has tens of
// millions of pixels and is drawn a few centimetres wide, so nothing here ever holds a
// whole picture at full size when the format lets us avoid it: JPEG is decoded at a
// reduced DCT scale, WebP scaled by its decoder, PNG row by row into an area average.
// Every decoder refuses pictures over a pixel budget (decompression bombs).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarinth::typeset {

struct ImageInfo {
  int width = 0, height = 0;  // as stored
  int orientation = 1;        // EXIF, 1..8 (JPEG only)
  std::string error;          // empty when the header is sound
};

// Premultiplied ARGB (cairo's layout), row by row.
struct Raster {
  int width = 0, height = 0;
  std::vector<uint32_t> argb;
  bool opaque = true;
};

struct DecodedRaster {
  Raster raster;
  std::string error;  // empty on success
};

ImageInfo ReadJpegInfo(std::string_view bytes);
ImageInfo ReadPngInfo(std::string_view bytes);
ImageInfo ReadGifInfo(std::string_view bytes);
ImageInfo ReadWebpInfo(std::string_view bytes);

// Decodes to exactly `width` x `height` (no larger than the stored size), in the
// stored orientation. A file that turns out broken anywhere (a truncated JPEG
// included) is an error, not a half-grey picture.
DecodedRaster DecodeJpeg(std::string_view bytes, int width, int height);
DecodedRaster DecodePng(std::string_view bytes, int width, int height);
DecodedRaster DecodeGif(std::string_view bytes, int width, int height);
DecodedRaster DecodeWebp(std::string_view bytes, int width, int height);

// Reads a whole JPEG at the smallest scale: empty when it decodes cleanly, else why not.
std::string CheckJpeg(std::string_view bytes);

// Baseline JPEG of an opaque raster; empty when libjpeg fails (out of memory).
std::string EncodeJpeg(const Raster& raster, int quality);

// PNG of a raster with its transparency (the alpha taken back out of the premultiplied
// colours); empty when libpng fails.
std::string EncodePng(const Raster& raster);

// The raster turned upright for an EXIF orientation (5 to 8 swap width and height).
Raster Orient(Raster raster, int orientation);

}  // namespace kelvarinth::typeset
