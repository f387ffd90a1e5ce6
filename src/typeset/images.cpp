#include "typeset/images.hpp"

#include <stb/stb_image.h>
#include <webp/decode.h>

namespace kelvarinth::typeset {

namespace {

// Photos are at most a few thousand pixels a side; this refuses decompression bombs.
constexpr long kMaxPixels = 40'000'000;

uint32_t premultiply(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  auto mul = [a](uint8_t c) { return static_cast<uint32_t>((c * a + 127) / 255); };
  return (static_cast<uint32_t>(a) << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}

void fromRGBA(Image& img, const uint8_t* rgba, int w, int h) {
  size_t count = static_cast<size_t>(w) * h;
  // Every pixel is written below, so the buffer is not cleared first.
  auto pixels = std::make_shared_for_overwrite<uint32_t[]>(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = rgba + i * 4;
    pixels[i] = premultiply(p[0], p[1], p[2], p[3]);
  }
  img.width = w;
  img.height = h;
  img.pixels = std::move(pixels);
}

bool isJpeg(const std::string& b) {
  return b.size() > 3 && static_cast<uint8_t>(b[0]) == 0xFF && static_cast<uint8_t>(b[1]) == 0xD8 &&
         static_cast<uint8_t>(b[2]) == 0xFF;
}

bool isWebp(const std::string& b) { return b.size() > 12 && b.compare(0, 4, "RIFF") == 0 && b.compare(8, 4, "WEBP") == 0; }

}  // namespace

Image DecodeImage(std::string bytes) {
  Image img;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  if (isWebp(bytes)) {
    int w = 0, h = 0;
    if (!WebPGetInfo(data, bytes.size(), &w, &h) || static_cast<long>(w) * h > kMaxPixels) return img;
    uint8_t* rgba = WebPDecodeRGBA(data, bytes.size(), &w, &h);
    if (!rgba) return img;
    fromRGBA(img, rgba, w, h);
    WebPFree(rgba);
    return img;
  }
  int w = 0, h = 0, channels = 0;
  int len = static_cast<int>(bytes.size());
  if (!stbi_info_from_memory(data, len, &w, &h, &channels) || static_cast<long>(w) * h > kMaxPixels) return img;
  if (isJpeg(bytes)) {
    // The size from the frame header is all layout needs; the PDF carries the file.
    img.width = w;
    img.height = h;
    img.jpeg = std::make_shared<const std::string>(std::move(bytes));
    return img;
  }
  uint8_t* rgba = stbi_load_from_memory(data, len, &w, &h, &channels, 4);
  if (!rgba) return img;
  fromRGBA(img, rgba, w, h);
  stbi_image_free(rgba);
  return img;
}

const Image& ImageCache::Get(const std::string& src) {
  auto it = cache_.find(src);
  if (it != cache_.end()) return *it->second;
  auto bytes = resources_.Load(src);
  auto image = std::make_unique<Image>(bytes ? DecodeImage(std::move(*bytes)) : Image{});
  image->source = src.size() > 40 ? src.substr(0, 37) + "..." : src;
  return *cache_.emplace(src, std::move(image)).first->second;
}

}  // namespace kelvarinth::typeset
