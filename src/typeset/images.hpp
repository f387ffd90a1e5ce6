#pragma once
// Images, read once per render from data: URLs or paths. Layout only needs an image's
// size, so reading one looks at its header; the pixels are worked out when the image is
// painted, at the size it is drawn (see image_pixels.hpp).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "typeset/resources.hpp"

namespace kelvarinth::typeset {

enum class ImageFormat { Unknown, Jpeg, Png, Gif, Webp };

struct Image {
  std::string source;  // the src as written, shortened, for the recording painter and the log
  ImageFormat format = ImageFormat::Unknown;
  int width = 0, height = 0;              // upright, as it is shown
  int storedWidth = 0, storedHeight = 0;  // as the file stores its pixels
  int orientation = 1;                    // EXIF orientation of a JPEG, 1 to 8
  // The file, shared with whatever a painter builds on it, which may outlive the cache.
  std::shared_ptr<const std::string> bytes;
  // Why the image cannot be drawn; empty while nothing is known to be wrong with it.
  std::string error;
  bool Decoded() const { return width > 0 && height > 0; }
};

class ImageCache {
 public:
  explicit ImageCache(const Resources& resources) : resources_(resources) {}
  // Never null; an image that cannot be read has no size and carries its error. The
  // same bytes under two URLs give the same image, so it is embedded once.
  const Image& Get(const std::string& src);

 private:
  const Resources& resources_;
  std::map<std::string, const Image*, std::less<>> bySource_;
  std::unordered_map<std::string_view, std::unique_ptr<Image>> byContent_;
  std::vector<std::unique_ptr<Image>> unreadable_;
};

// Reads an image's format, size and orientation from its header: JPEG, PNG, GIF (first
// frame) or WebP. Anything else, a header that does not parse, or a picture with more
// pixels than a photo has, gives an image without size and with its error set.
Image DecodeImage(std::string bytes);

// Reads the header and then every pixel of the image, at the smallest size the format
// allows: empty when it decodes cleanly within the pixel limits, else why not. A file
// that only starts like an image (cut short, or another file behind a borrowed header)
// fails here.
std::string CheckImage(std::string bytes);

}  // namespace kelvarinth::typeset

namespace kelvarinth::typeset {

// What the PDF carries for an image: a JPEG (the file itself when it is already small
// enough and upright, else the pixels re-encoded), or pixels with transparency.
struct Embedding {
  int width = 0, height = 0;
  std::shared_ptr<const std::string> jpeg;
  std::shared_ptr<const std::vector<uint32_t>> argb;  // premultiplied, when not a JPEG
  std::string error;                                  // set when nothing can be drawn
};

// The image for a largest drawn size in points: at most twice the pixels a 300 dpi
// device shows there, upright, decoded and checked.
Embedding PrepareEmbedding(const Image& image, double drawnWidth, double drawnHeight);

}  // namespace kelvarinth::typeset
