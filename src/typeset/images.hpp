#pragma once
// Images: decoded once per render from data: URLs or paths. JPEG keeps its original
// bytes so that it is embedded as it is; the rest become premultiplied ARGB pixels.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "typeset/resources.hpp"

namespace kelvarinth::typeset {

struct Image {
  std::string source;  // the src as written, shortened, for the recording painter
  int width = 0, height = 0;
  std::string jpeg;             // the file itself when it is a JPEG
  std::vector<uint32_t> pixels;  // premultiplied ARGB, row by row
  bool Decoded() const { return width > 0 && height > 0; }
};

class ImageCache {
 public:
  explicit ImageCache(const Resources& resources) : resources_(resources) {}
  // Never null; an image that cannot be read or decoded has no size and draws nothing.
  const Image& Get(const std::string& src);

 private:
  const Resources& resources_;
  std::map<std::string, std::unique_ptr<Image>> cache_;
};

// Decodes JPEG, PNG, GIF (first frame) or WebP bytes; an undecodable file gives an
// image without size.
Image DecodeImage(const std::string& bytes);

}  // namespace kelvarinth::typeset
