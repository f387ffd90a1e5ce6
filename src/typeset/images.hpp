#pragma once
// Images, read once per render from data: URLs or paths. A JPEG is never decoded: its
// bytes are embedded as they are and only its header is read for the size. PNG, GIF
// and WebP become premultiplied ARGB pixels.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "typeset/resources.hpp"

namespace kelvarinth::typeset {

struct Image {
  std::string source;  // the src as written, shortened, for the recording painter
  int width = 0, height = 0;
  // Shared, not copied, with whatever a painter builds on them, which may outlive the cache.
  std::shared_ptr<const std::string> jpeg;  // the file itself when it is a JPEG
  std::shared_ptr<const uint32_t[]> pixels;  // otherwise premultiplied ARGB, row by row
  bool Decoded() const { return width > 0 && height > 0; }
};

class ImageCache {
 public:
  explicit ImageCache(const Resources& resources) : resources_(resources) {}
  // Never null; an image that cannot be read or decoded has no size and draws nothing.
  const Image& Get(const std::string& src);

 private:
  const Resources& resources_;
  std::map<std::string, std::unique_ptr<Image>, std::less<>> cache_;
};

// Reads a JPEG's size, or decodes PNG, GIF (first frame) or WebP bytes; a file that is
// none of these, or is broken, gives an image without size.
Image DecodeImage(std::string bytes);

}  // namespace kelvarinth::typeset
