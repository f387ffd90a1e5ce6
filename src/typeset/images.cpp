/*
 * Turns image files into data a PDF can carry, in two stages. ImageCache::Get loads a source and
 * DecodeImage reads just its signature and header, which gives layout a size without touching
 * pixels. PrepareEmbedding decodes the pixels later, once the drawn size is known, and hands back
 * either a JPEG or an ARGB raster. Failures are not thrown here but travel as text in the error
 * fields, so callers must look there first.
 */
#include "typeset/images.hpp"

#include <algorithm>
#include <cmath>

#include "typeset/image_codecs.hpp"

namespace kelvarinth::typeset {

namespace {

// Together with the oversampling factor this gives 600 pixels per drawn inch, so an image 72
// points wide keeps at most 600 pixels across.
constexpr double kDeviceDpi = 300;
constexpr double kOversampling = 2;
constexpr int kJpegQuality = 85;
// Below this many pixels an opaque image stays lossless: an icon or a flat drawing
// gains nothing from JPEG and would show its artefacts.
constexpr long kLosslessPixels = 128 * 128;

// The size tests come first because byte() and substr() index without one of their own. RIFF is a
// container other formats share, so the tag at offset 8 decides, after the four length bytes.
ImageFormat sniff(std::string_view b) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(b[i]); };
  if (b.size() > 3 && byte(0) == 0xFF && byte(1) == 0xD8 && byte(2) == 0xFF) return ImageFormat::Jpeg;
  if (b.size() >= 8 && b.starts_with("\x89PNG\r\n\x1a\n")) return ImageFormat::Png;
  if (b.size() >= 6 && (b.starts_with("GIF87a") || b.starts_with("GIF89a"))) return ImageFormat::Gif;
  if (b.size() > 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP") return ImageFormat::Webp;
  return ImageFormat::Unknown;
}

}  // namespace

Image DecodeImage(std::string bytes) {
  Image img;
  img.format = sniff(bytes);
  ImageInfo info;
  switch (img.format) {
    case ImageFormat::Jpeg: info = ReadJpegInfo(bytes); break;
    case ImageFormat::Png: info = ReadPngInfo(bytes); break;
    case ImageFormat::Gif: info = ReadGifInfo(bytes); break;
    case ImageFormat::Webp: info = ReadWebpInfo(bytes); break;
    case ImageFormat::Unknown: info.error = "not a JPEG, PNG, GIF or WebP image"; break;
  }
  // A header can parse and still give a zero size; turning that into an error here means an image
  // without an error has positive dimensions.
  if (info.error.empty() && (info.width <= 0 || info.height <= 0)) info.error = "image has no pixels";
  if (!info.error.empty()) {
    img.error = std::move(info.error);
    return img;
  }
  img.storedWidth = info.width;
  img.storedHeight = info.height;
  img.orientation = info.orientation;
  // Orientations 5 to 8 include a quarter turn, so the sides trade places: 4000x3000 stored with
  // orientation 6 is shown as 3000x4000.
  const bool swap = info.orientation >= 5;
  img.width = swap ? info.height : info.width;
  img.height = swap ? info.width : info.height;
  // Set on success alone; ImageCache::Get tells a good image from a failed one by this pointer.
  img.bytes = std::make_shared<const std::string>(std::move(bytes));
  return img;
}

std::string CheckImage(std::string bytes) {
  const Image img = DecodeImage(std::move(bytes));
  if (!img.error.empty()) return img.error;
  const std::string& b = *img.bytes;
  switch (img.format) {
    case ImageFormat::Jpeg: return CheckJpeg(b);
    case ImageFormat::Png: return DecodePng(b, 1, 1).error;
    case ImageFormat::Gif: return DecodeGif(b, 1, 1).error;
    case ImageFormat::Webp: return DecodeWebp(b, 1, 1).error;
    case ImageFormat::Unknown: break;
  }
  return "not a JPEG, PNG, GIF or WebP image";
}

const Image& ImageCache::Get(const std::string& src) {
  auto it = bySource_.find(src);
  // Failures are remembered too, so a source that could not be read is not loaded again.
  if (it != bySource_.end()) return *it->second;
  // A data URL is cut to its start; a path stays whole, since it names the photo in the log.
  const std::string shortName = src.starts_with("data:") && src.size() > 40 ? src.substr(0, 37) + "..." : src;
  auto bytes = resources_.Load(src);
  const Image* found = nullptr;
  if (!bytes) {
    auto image = std::make_unique<Image>();
    image->error = "cannot be read";
    // Without bytes there is no content key, so failed images are owned here. The vector holds
    // pointers, so growing it leaves the addresses in bySource_ valid.
    found = unreadable_.emplace_back(std::move(image)).get();
  } else if (auto same = byContent_.find(std::string_view(*bytes)); same != byContent_.end()) {
    found = same->second.get();
  } else {
    auto image = std::make_unique<Image>(DecodeImage(std::move(*bytes)));
    if (image->bytes) {
      // The key views the string the image itself owns, so it must not be taken from the local
      // bytes, which end with this call. Entry and key live equally long.
      std::string_view key(*image->bytes);
      found = byContent_.emplace(key, std::move(image)).first->second.get();
    } else {
      found = unreadable_.emplace_back(std::move(image)).get();
    }
  }
  // When two sources have the same bytes, the shared image keeps the name of the one seen first.
  if (found->source.empty()) const_cast<Image*>(found)->source = shortName;
  bySource_.emplace(src, found);
  return *found;
}

Embedding PrepareEmbedding(const Image& image, double drawnWidth, double drawnHeight) {
  Embedding out;
  if (!image.error.empty() || !image.Decoded() || !image.bytes) {
    out.error = image.error.empty() ? "no image" : image.error;
    return out;
  }
  // (Less a hair, so that 48pt makes 400 pixels and not 401.)
  const double maxW = std::ceil(drawnWidth / 72 * kDeviceDpi * kOversampling - 1e-6);
  const double maxH = std::ceil(drawnHeight / 72 * kDeviceDpi * kOversampling - 1e-6);
  // The larger ratio wins so that neither side falls short, and 1.0 stops enlargement. A 4000x3000
  // image drawn at 144x108 points wants 1200x900 pixels, a scale of 0.3.
  const double scale = std::min(1.0, std::max(maxW / image.width, maxH / image.height));
  const bool swap = image.orientation >= 5;
  // The wanted size in the file's own orientation.
  const int w = std::max(1, static_cast<int>(std::lround((swap ? image.height : image.width) * scale)));
  const int h = std::max(1, static_cast<int>(std::lround((swap ? image.width : image.height) * scale)));
  const std::string& bytes = *image.bytes;

  DecodedRaster decoded;
  switch (image.format) {
    case ImageFormat::Jpeg:
      // An upright JPEG that needs no shrinking is passed on as it is, sharing the bytes and
      // avoiding a second lossy encoding. The header is all that was read so far, so the pixel
      // data is checked first.
      if (w == image.storedWidth && h == image.storedHeight && image.orientation == 1) {
        out.error = CheckJpeg(bytes);
        if (out.error.empty()) {
          out.width = image.storedWidth;
          out.height = image.storedHeight;
          out.jpeg = image.bytes;
        }
        return out;
      }
      decoded = DecodeJpeg(bytes, w, h);
      break;
    case ImageFormat::Png: decoded = DecodePng(bytes, w, h); break;
    case ImageFormat::Gif: decoded = DecodeGif(bytes, w, h); break;
    case ImageFormat::Webp: decoded = DecodeWebp(bytes, w, h); break;
    case ImageFormat::Unknown: decoded.error = "unknown format"; break;
  }
  if (!decoded.error.empty()) {
    out.error = std::move(decoded.error);
    return out;
  }
  // The size is read after turning, because w and h above are in the stored orientation.
  Raster raster = Orient(std::move(decoded.raster), image.orientation);
  out.width = raster.width;
  out.height = raster.height;
  const bool photo = image.format == ImageFormat::Jpeg || static_cast<long>(raster.width) * raster.height > kLosslessPixels;
  // JPEG has no alpha channel, so a raster with transparency stays ARGB whatever its size. On
  // success exactly one of jpeg and argb is set.
  if (raster.opaque && photo) {
    std::string jpeg = EncodeJpeg(raster, kJpegQuality);
    if (jpeg.empty()) {
      out.error = "cannot encode JPEG";
      return out;
    }
    out.jpeg = std::make_shared<const std::string>(std::move(jpeg));
  } else {
    out.argb = std::make_shared<const std::vector<uint32_t>>(std::move(raster.argb));
  }
  return out;
}

}  // namespace kelvarinth::typeset
