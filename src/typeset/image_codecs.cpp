/*
 * Turns JPEG, PNG, GIF and WebP bytes into premultiplied ARGB rasters at a requested size, and
 * writes rasters back out as JPEG or PNG. Each public decoder first runs the header reader for its
 * format and returns that reader's error, so the pixel budget is applied before the picture is
 * decoded. JPEG, PNG and GIF rows are then premultiplied and summed by AreaShrink, while WebP is
 * scaled by its own library straight into the raster. Errors in libjpeg and libpng come back by
 * longjmp to the setjmp in the function that owns the library struct, with the text kept in a
 * struct on that function's stack. The decoders leave the stored orientation alone; Orient is a
 * separate step that takes the value found by ReadJpegInfo.
 */
#include "typeset/image_codecs.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <stb/stb_image.h>
#include <webp/decode.h>

namespace kelvarinth::typeset {

namespace {

// Formats decoded while streaming (JPEG, non-interlaced PNG, WebP) cost memory for the
// output only, so their budget is about time: a 48-megapixel phone photo passes, a
// 20,000 x 20,000 bomb does not. GIF and interlaced PNG hold the whole picture.
constexpr long long kMaxStreamedPixels = 100'000'000;
// Equal to 4096 x 4096; at four bytes a pixel the buffered picture takes at most 64 MiB.
constexpr long long kMaxBufferedPixels = 16'777'216;
// A progressive JPEG keeps its coefficients for the whole picture; libjpeg refuses
// (rather than swap) when a file asks for more than this.
constexpr long kJpegMemoryLimit = 192L << 20;

std::string tooLarge(long long w, long long h) {
  return "too many pixels (" + std::to_string(w) + "x" + std::to_string(h) + ")";
}

// Adding 127 before the division rounds to nearest: c = 200 with a = 128 gives 25727 / 255 = 100.
// Alpha 255 leaves a channel unchanged, and no channel can come out above a.
uint32_t premultiply(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  auto mul = [a](uint8_t c) { return static_cast<uint32_t>((c * a + 127) / 255); };
  return (static_cast<uint32_t>(a) << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}

// Area average of premultiplied rows into a smaller raster: each source pixel adds to
// exactly one target pixel, so memory is one row of sums and the result.
class AreaShrink {
 public:
  // The target must not be larger than the source, or some target columns would receive no pixels.
  // Shrinking 5 columns to 2 maps x = 0..4 to 0, 0, 0, 1, 1, so colCount_ becomes 3 and 2; the
  // counts differ whenever the sizes do not divide evenly.
  AreaShrink(int srcW, int srcH, int dstW, int dstH) : srcH_(srcH), dstH_(dstH), colOf_(srcW), colCount_(dstW) {
    for (int x = 0; x < srcW; ++x) {
      // The product is formed in 64 bits because two large widths multiplied together can exceed
      // an int.
      colOf_[x] = static_cast<int>(static_cast<long long>(x) * dstW / srcW);
      ++colCount_[colOf_[x]];
    }
    sums_.assign(static_cast<size_t>(dstW) * 4, 0);
    out_.width = dstW;
    out_.height = dstH;
    out_.argb.assign(static_cast<size_t>(dstW) * dstH, 0);
  }

  // Expects one call per source row, from top to bottom and srcH_ in total, since y_ alone decides
  // which target row the pixels go to.
  void Row(const uint32_t* argb) {
    int target = static_cast<int>(static_cast<long long>(y_) * dstH_ / srcH_);
    // A new target row means the previous one is complete, so its sums are written out before they
    // are reused. On the first call current_ is -1 and flush does nothing.
    if (target != current_) flush();
    current_ = target;
    ++rows_;
    ++y_;
    for (size_t x = 0; x < colOf_.size(); ++x) {
      uint32_t p = argb[x];
      uint64_t* s = &sums_[static_cast<size_t>(colOf_[x]) * 4];
      s[0] += p >> 24;
      s[1] += (p >> 16) & 0xff;
      s[2] += (p >> 8) & 0xff;
      s[3] += p & 0xff;
    }
  }

  // The last target row has no following Row call to push it out, so it is flushed here. The
  // raster is moved away, which makes this a one-time call.
  Raster Finish() {
    flush();
    return std::move(out_);
  }

 private:
  void flush() {
    if (rows_ == 0 || current_ < 0) return;
    uint32_t* row = &out_.argb[static_cast<size_t>(current_) * out_.width];
    for (int x = 0; x < out_.width; ++x) {
      // The number of source pixels behind this target pixel: the columns mapped to it times the
      // rows summed since the last flush.
      uint64_t n = static_cast<uint64_t>(colCount_[x]) * rows_;
      uint64_t* s = &sums_[static_cast<size_t>(x) * 4];
      // Rounds to nearest. Averaging premultiplied values weights each colour by its alpha, so
      // fully transparent pixels do not tint the result.
      auto avg = [n](uint64_t v) { return n ? static_cast<uint32_t>((v + n / 2) / n) : 0u; };
      uint32_t a = avg(s[0]);
      // Judged on the rounded average: alphas 255, 255, 255 and 254 sum to 1019, and (1019 + 2) /
      // 4 is 255, so that pixel still counts as opaque.
      if (a != 255) out_.opaque = false;
      row[x] = (a << 24) | (avg(s[1]) << 16) | (avg(s[2]) << 8) | avg(s[3]);
    }
    std::fill(sums_.begin(), sums_.end(), 0);
    rows_ = 0;
  }

  int srcH_, dstH_;
  std::vector<int> colOf_;
  std::vector<int> colCount_;
  std::vector<uint64_t> sums_;
  Raster out_;
  int y_ = 0, current_ = -1, rows_ = 0;
};

// ---- JPEG -------------------------------------------------------------------------

struct JpegErrors {
  // Must stay the first member: libjpeg knows only the address of mgr, and the callbacks cast that
  // address back to JpegErrors.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = "";
  // Set by jpegMessage on the first warning about corrupt data. Warnings do not stop libjpeg, so
  // decodeJpeg has to look at this after the last row.
  bool damaged = false;
};

// Replaces libjpeg's default handler, which ends the process. It must not return, so the caller
// has to run setjmp on jump before making any libjpeg call that can fail. The message is formatted
// first, while the struct is still intact.
void jpegFail(j_common_ptr c) {
  auto* e = reinterpret_cast<JpegErrors*>(c->err);
  (*c->err->format_message)(c, e->message);
  std::longjmp(e->jump, 1);
}

// Warnings are how libjpeg reports a truncated or corrupt stream (it pads the rest with
// grey). Stray bytes between markers are common in camera files and harmless.
void jpegMessage(j_common_ptr c, int level) {
  auto* e = reinterpret_cast<JpegErrors*>(c->err);
  // Negative levels are warnings, the others are trace output. The first warning is kept because
  // later ones are often just consequences of it.
  if (level < 0 && c->err->msg_code != JWRN_EXTRANEOUS_DATA && !e->damaged) {
    e->damaged = true;
    (*c->err->format_message)(c, e->message);
  }
}

// The default would print to stderr.
void jpegSilent(j_common_ptr) {}

// jpeg_std_error fills in the whole table, so the overrides have to follow it. All of this comes
// before jpeg_create_decompress, which already reports its own failures through cinfo.err.
void initErrors(jpeg_decompress_struct& cinfo, JpegErrors& errors) {
  cinfo.err = jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = jpegFail;
  errors.mgr.emit_message = jpegMessage;
  errors.mgr.output_message = jpegSilent;
}

uint16_t read16(const uint8_t* p, bool little) { return little ? p[0] | p[1] << 8 : p[0] << 8 | p[1]; }
uint32_t read32(const uint8_t* p, bool little) {
  // The top byte is widened to unsigned before the shift, because a value of 128 or more shifted
  // by 24 does not fit a signed int.
  return little ? p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24
                : static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// The orientation tag of IFD0 in an APP1 Exif block; 1 when there is none.
int exifOrientation(const jpeg_decompress_struct& cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
    // APP1 is also used for other data such as XMP, so blocks without the Exif signature are
    // skipped. The 14 bytes are the 6-byte signature plus the 8-byte TIFF header.
    if (m->marker != JPEG_APP0 + 1 || m->data_length < 14 || std::memcmp(m->data, "Exif\0\0", 6) != 0) continue;
    const uint8_t* tiff = m->data + 6;
    const size_t size = m->data_length - 6;
    if (size < 8 || (std::memcmp(tiff, "II", 2) != 0 && std::memcmp(tiff, "MM", 2) != 0)) return 1;
    const bool little = tiff[0] == 'I';
    // Offsets in the block count from the TIFF header, not from the start of the marker.
    const uint32_t ifd = read32(tiff + 4, little);
    // size is at least 8 here, so the subtraction cannot wrap, and passing the test leaves two
    // readable bytes for the entry count.
    if (ifd > size - 2) return 1;
    const unsigned count = read16(tiff + ifd, little);
    for (unsigned k = 0; k < count; ++k) {
      // Entries are 12 bytes each and follow the 2-byte count. The count comes from the file, so
      // each entry is checked against the block's end before it is read.
      const size_t at = ifd + 2 + static_cast<size_t>(k) * 12;
      if (at + 12 > size) return 1;
      if (read16(tiff + at, little) == 0x0112) {
        // An entry holds tag (2 bytes), type (2), count (4) and value (4). A 16-bit value sits in
        // the first two bytes of the value field in either byte order, hence offset 8.
        const int value = read16(tiff + at + 8, little);
        return value >= 1 && value <= 8 ? value : 1;
      }
    }
    return 1;
  }
  return 1;
}

}  // namespace

ImageInfo ReadJpegInfo(std::string_view bytes) {
  ImageInfo info;
  jpeg_decompress_struct cinfo;
  JpegErrors errors;
  initErrors(cinfo, errors);
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return {0, 0, 1, std::string("broken JPEG: ") + errors.message};
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // Has to precede jpeg_read_header, since libjpeg throws APP1 data away unless told to keep it;
  // exifOrientation reads the saved list.
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  info.width = static_cast<int>(cinfo.image_width);
  info.height = static_cast<int>(cinfo.image_height);
  info.orientation = exifOrientation(cinfo);
  jpeg_destroy_decompress(&cinfo);
  // The dimensions stay filled in beside the error, unlike the broken-file case, which returns
  // zeros.
  if (static_cast<long long>(info.width) * info.height > kMaxStreamedPixels) info.error = tooLarge(info.width, info.height);
  return info;
}

namespace {

// Decodes at scale n/8 (n chosen by the caller) into an area average of `w` x `h`; with
// w == 0 the pixels are read and dropped, which is the integrity check.
DecodedRaster decodeJpeg(std::string_view bytes, int scaleNum, int w, int h) {
  DecodedRaster result;
  jpeg_decompress_struct cinfo;
  JpegErrors errors;
  // These buffers are declared before setjmp so that an error jump does not skip over their
  // construction or destruction; the return in the handler releases them normally.
  std::vector<uint32_t> row;
  std::vector<uint8_t> cmyk;
  std::unique_ptr<AreaShrink> shrink;
  initErrors(cinfo, errors);
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    result.error = std::string("broken JPEG: ") + errors.message;
    result.raster = {};
    return result;
  }
  jpeg_create_decompress(&cinfo);
  // The memory manager exists only after jpeg_create_decompress, and the limit must be in place
  // before decoding allocates its buffers.
  cinfo.mem->max_memory_to_use = kJpegMemoryLimit;
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  // Repeated here because CheckJpeg arrives without going through ReadJpegInfo.
  if (static_cast<long long>(cinfo.image_width) * cinfo.image_height > kMaxStreamedPixels) {
    jpeg_destroy_decompress(&cinfo);
    result.error = tooLarge(cinfo.image_width, cinfo.image_height);
    return result;
  }
  // libjpeg converts YCCK to CMYK but neither of them to RGB, so these files are read as CMYK and
  // converted in the loop below.
  const bool isCmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = isCmyk ? JCS_CMYK : JCS_EXT_BGRA;
  cinfo.scale_num = static_cast<unsigned>(scaleNum);
  cinfo.scale_denom = 8;
  cinfo.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&cinfo);
  // The output size is known only once jpeg_start_decompress has applied the scale.
  const int ow = static_cast<int>(cinfo.output_width), oh = static_cast<int>(cinfo.output_height);
  row.resize(static_cast<size_t>(ow));
  if (isCmyk) cmyk.resize(static_cast<size_t>(ow) * 4);
  if (w > 0) shrink = std::make_unique<AreaShrink>(ow, oh, std::min(w, ow), std::min(h, oh));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW target = isCmyk ? cmyk.data() : reinterpret_cast<JSAMPROW>(row.data());
    jpeg_read_scanlines(&cinfo, &target, 1);
    // Rows are still read when nothing is kept, because damage shows up only as the data is
    // consumed.
    if (!shrink) continue;
    if (isCmyk) {
      // Adobe writes CMYK inverted: each value is already 255 minus the ink.
      for (int x = 0; x < ow; ++x) {
        const uint8_t* p = &cmyk[static_cast<size_t>(x) * 4];
        // With inverted values 255 means no ink, so multiplying by the black channel darkens: v =
        // 200 with p[3] = 128 gives 25600 / 255 = 100.
        auto channel = [&](uint8_t v) { return static_cast<uint8_t>(v * p[3] / 255); };
        row[x] = premultiply(channel(p[0]), channel(p[1]), channel(p[2]), 255);
      }
    }
    shrink->Row(row.data());
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  // Tested after jpeg_finish_decompress, which reads on to the end marker and can raise warnings
  // of its own.
  if (errors.damaged) {
    result.error = std::string("broken JPEG: ") + errors.message;
    return result;
  }
  if (shrink) result.raster = shrink->Finish();
  return result;
}

}  // namespace

DecodedRaster DecodeJpeg(std::string_view bytes, int width, int height) {
  ImageInfo info = ReadJpegInfo(bytes);
  if (!info.error.empty()) return {{}, info.error};
  if (width <= 0 || height <= 0) return {{}, "nothing to draw"};
  // The smallest DCT scale that still gives at least the wanted size.
  int n = 1;
  // Rounds up as libjpeg does for its scaled size. A 4000 x 3000 photo wanted at 600 x 450 gives
  // 500 x 375 at n = 1, which is too small, and 1000 x 750 at n = 2; AreaShrink covers the rest.
  // Scaling down from a slightly larger picture avoids ever enlarging one.
  auto scaled = [](int size, int num) { return (static_cast<long long>(size) * num + 7) / 8; };
  while (n < 8 && (scaled(info.width, n) < width || scaled(info.height, n) < height)) ++n;
  return decodeJpeg(bytes, n, width, height);
}

// The 1/8 scale saves the cost of the full inverse transform, yet the whole compressed stream is
// still read.
std::string CheckJpeg(std::string_view bytes) { return decodeJpeg(bytes, 1, 0, 0).error; }

std::string EncodeJpeg(const Raster& raster, int quality) {
  jpeg_compress_struct cinfo;
  JpegErrors errors;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  std::string out;
  cinfo.err = jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = jpegFail;
  errors.mgr.output_message = jpegSilent;
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return {};
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(raster.width);
  cinfo.image_height = static_cast<JDIMENSION>(raster.height);
  cinfo.input_components = 4;
  // The fourth byte is ignored, so alpha is lost and a translucent pixel would be stored as its
  // premultiplied colour, as if drawn on black.
  cinfo.in_color_space = JCS_EXT_BGRX;
  // Picks its settings from in_color_space, so that must be set first; it also resets the quality,
  // so jpeg_set_quality comes after.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    auto* row = const_cast<JSAMPROW>(
        reinterpret_cast<const unsigned char*>(&raster.argb[static_cast<size_t>(cinfo.next_scanline) * raster.width]));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  // buffer and size are final only after jpeg_finish_compress. libjpeg allocated the buffer, but
  // destroying the struct does not release it, hence the copy and the free.
  out.assign(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

// ---- PNG --------------------------------------------------------------------------

namespace {

struct PngReader {
  std::string_view bytes;
  // Starts past the signature, which isPng has already checked. It never passes the end of bytes,
  // so the subtraction in pngRead cannot wrap.
  size_t at = 8;
  std::string error;
};

void pngRead(png_structp png, png_bytep out, png_size_t length) {
  auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
  if (length > r->bytes.size() - r->at) png_error(png, "truncated PNG");
  std::memcpy(out, r->bytes.data() + r->at, length);
  r->at += length;
}

// libpng requires that its error handler not return. The text is copied into the reader, which
// belongs to the calling function and so outlives the jump.
void pngFail(png_structp png, png_const_charp message) {
  auto* r = static_cast<PngReader*>(png_get_error_ptr(png));
  r->error = message;
  png_longjmp(png, 1);
}

void pngWarn(png_structp, png_const_charp) {}

bool isPng(std::string_view b) { return b.size() >= 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(b.data()), 0, 8) == 0; }

}  // namespace

ImageInfo ReadPngInfo(std::string_view bytes) {
  if (!isPng(bytes)) return {0, 0, 1, "not a PNG"};
  PngReader reader{bytes};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, pngFail, pngWarn);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // info is null when either allocation failed, so one test covers both.
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return {0, 0, 1, "out of memory"};
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return {0, 0, 1, "broken PNG: " + reader.error};
  }
  png_set_read_fn(png, &reader, pngRead);
  // Tells libpng that the 8 signature bytes are already consumed; this has to agree with the
  // reader's starting position.
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  ImageInfo out{static_cast<int>(png_get_image_width(png, info)), static_cast<int>(png_get_image_height(png, info))};
  const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  png_destroy_read_struct(&png, &info, nullptr);
  const long long pixels = static_cast<long long>(out.width) * out.height;
  // DecodePng must hold an interlaced picture whole, so that kind gets the smaller budget.
  if (pixels > (interlaced ? kMaxBufferedPixels : kMaxStreamedPixels)) out.error = tooLarge(out.width, out.height);
  return out;
}

DecodedRaster DecodePng(std::string_view bytes, int width, int height) {
  ImageInfo header = ReadPngInfo(bytes);
  if (!header.error.empty()) return {{}, header.error};
  if (width <= 0 || height <= 0) return {{}, "nothing to draw"};
  DecodedRaster result;
  PngReader reader{bytes};
  std::vector<uint32_t> pixels;  // a row, or the whole picture when it is interlaced
  std::unique_ptr<AreaShrink> shrink;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, pngFail, pngWarn);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return {{}, "out of memory"};
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    result.raster = {};
    result.error = "broken PNG: " + reader.error;
    return result;
  }
  png_set_read_fn(png, &reader, pngRead);
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  // The transformations up to png_set_bgr bring palette, grey, low-bit and 16-bit pictures to one
  // layout, four bytes B, G, R, A. The 0xff filler goes only to pictures without transparency of
  // their own.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_set_bgr(png);
  // Must come before png_read_update_info, which fixes the row layout that the reads below rely
  // on. It returns 1 for a picture that is not interlaced.
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const int w = header.width, h = header.height;
  shrink = std::make_unique<AreaShrink>(w, h, std::min(width, w), std::min(height, h));
  auto premultiplied = [](uint32_t* row, int n) {
    for (int x = 0; x < n; ++x) {
      const auto* p = reinterpret_cast<const uint8_t*>(&row[x]);  // B G R A
      // Works in place: the four bytes are passed by value before the pixel is overwritten.
      row[x] = premultiply(p[2], p[1], p[0], p[3]);
    }
  };
  // Interlace passes are spread over the whole picture, so rows are not complete until the last
  // pass, and averaging has to wait for it.
  if (passes > 1) {
    pixels.assign(static_cast<size_t>(w) * h, 0);
    std::vector<png_bytep> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) rows[y] = reinterpret_cast<png_bytep>(&pixels[static_cast<size_t>(y) * w]);
    png_read_image(png, rows.data());
    for (int y = 0; y < h; ++y) {
      premultiplied(&pixels[static_cast<size_t>(y) * w], w);
      shrink->Row(&pixels[static_cast<size_t>(y) * w]);
    }
  } else {
    pixels.resize(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
      png_read_row(png, reinterpret_cast<png_bytep>(pixels.data()), nullptr);
      premultiplied(pixels.data(), w);
      shrink->Row(pixels.data());
    }
  }
  // Reads the chunks after the pixels up to the end marker, so a file cut off there is also
  // reported as broken.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  result.raster = shrink->Finish();
  return result;
}

namespace {

void pngWrite(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void pngFlush(png_structp) {}

}  // namespace

std::string EncodePng(const Raster& raster) {
  std::string out;
  // Used here just as the place where pngFail stores its text; the caller sees an empty string on
  // failure.
  PngReader errors{};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, pngFail, pngWarn);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return {};
  }
  std::vector<uint8_t> row(static_cast<size_t>(raster.width) * 4);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, pngWrite, pngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(raster.width), static_cast<png_uint_32>(raster.height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < raster.height; ++y) {
    const uint32_t* src = &raster.argb[static_cast<size_t>(y) * raster.width];
    for (int x = 0; x < raster.width; ++x) {
      const uint32_t p = src[x];
      const uint32_t a = p >> 24;
      // Undoes premultiply with rounding: 100 at alpha 128 gives (25500 + 64) / 128 = 199, so the
      // 200 it came from is not restored exactly. Alpha 0 carries no colour and would divide by
      // zero; the cap covers a channel larger than its alpha.
      auto straight = [a](uint32_t c) { return static_cast<uint8_t>(a == 0 ? 0 : std::min<uint32_t>(255, (c * 255 + a / 2) / a)); };
      uint8_t* d = &row[static_cast<size_t>(x) * 4];
      d[0] = straight((p >> 16) & 0xff);
      d[1] = straight((p >> 8) & 0xff);
      d[2] = straight(p & 0xff);
      d[3] = static_cast<uint8_t>(a);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// ---- GIF (first frame) and WebP ----------------------------------------------------

ImageInfo ReadGifInfo(std::string_view bytes) {
  int w = 0, h = 0, channels = 0;
  // stb takes the length as an int, so longer input is refused before the cast. DecodeGif relies
  // on this check for its own cast.
  if (bytes.size() > static_cast<size_t>(INT32_MAX) ||
      !stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()), &w, &h,
                             &channels)) {
    return {0, 0, 1, "broken GIF"};
  }
  ImageInfo out{w, h};
  // stb unpacks the whole picture in memory, hence the buffered budget.
  if (static_cast<long long>(w) * h > kMaxBufferedPixels) out.error = tooLarge(w, h);
  return out;
}

DecodedRaster DecodeGif(std::string_view bytes, int width, int height) {
  ImageInfo header = ReadGifInfo(bytes);
  if (!header.error.empty()) return {{}, header.error};
  if (width <= 0 || height <= 0) return {{}, "nothing to draw"};
  int w = 0, h = 0, channels = 0;
  // Asking for 4 channels gives R, G, B, A bytes whatever the file holds. The deleter frees stb's
  // buffer on each return path.
  std::unique_ptr<stbi_uc, void (*)(void*)> rgba(
      stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()), &w, &h,
                            &channels, 4),
      stbi_image_free);
  if (!rgba) return {{}, std::string("broken GIF: ") + stbi_failure_reason()};
  AreaShrink shrink(w, h, std::min(width, w), std::min(height, h));
  std::vector<uint32_t> row(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    const stbi_uc* p = rgba.get() + static_cast<size_t>(y) * w * 4;
    for (int x = 0; x < w; ++x, p += 4) row[x] = premultiply(p[0], p[1], p[2], p[3]);
    shrink.Row(row.data());
  }
  return {shrink.Finish(), ""};
}

ImageInfo ReadWebpInfo(std::string_view bytes) {
  int w = 0, h = 0;
  if (!WebPGetInfo(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &w, &h)) return {0, 0, 1, "broken WebP"};
  ImageInfo out{w, h};
  if (static_cast<long long>(w) * h > kMaxStreamedPixels) out.error = tooLarge(w, h);
  return out;
}

DecodedRaster DecodeWebp(std::string_view bytes, int width, int height) {
  ImageInfo header = ReadWebpInfo(bytes);
  if (!header.error.empty()) return {{}, header.error};
  if (width <= 0 || height <= 0) return {{}, "nothing to draw"};
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return {{}, "WebP decoder version mismatch"};
  Raster raster;
  // Clamped to the stored size, so the decoder is never asked to enlarge.
  raster.width = std::min(width, header.width);
  raster.height = std::min(height, header.height);
  raster.argb.resize(static_cast<size_t>(raster.width) * raster.height);
  config.options.use_scaling = 1;
  config.options.scaled_width = raster.width;
  config.options.scaled_height = raster.height;
  // Premultiplied BGRA in memory is cairo's ARGB32 on a little-endian machine.
  config.output.colorspace = MODE_bgrA;
  // The decoder writes directly into raster.argb, so the vector must not be resized until
  // WebPDecode returns. WebPFreeDecBuffer leaves external memory alone.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = reinterpret_cast<uint8_t*>(raster.argb.data());
  config.output.u.RGBA.stride = raster.width * 4;
  config.output.u.RGBA.size = raster.argb.size() * 4;
  const VP8StatusCode status = WebPDecode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return {{}, "broken WebP (status " + std::to_string(status) + ")"};
  // There is no AreaShrink on this path to clear the flag, so the pixels are scanned until the
  // first that is not fully opaque.
  for (uint32_t p : raster.argb) {
    if ((p >> 24) != 255) {
      raster.opaque = false;
      break;
    }
  }
  return {std::move(raster), ""};
}

// ---- orientation ------------------------------------------------------------------

Raster Orient(Raster in, int orientation) {
  // Orientation 1 is already upright, and values outside 1..8 are treated the same way.
  if (orientation <= 1 || orientation > 8) return in;
  const int w = in.width, h = in.height;
  const bool swap = orientation >= 5;
  Raster out;
  out.width = swap ? h : w;
  out.height = swap ? w : h;
  out.opaque = in.opaque;
  out.argb.resize(in.argb.size());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Where the stored pixel (x, y) lands in the upright raster. For a 4 x 3 picture with
      // orientation 6 the result is 3 x 4, and (0, 0) goes to (2, 0), a quarter turn clockwise;
      // with orientation 8 it goes to (0, 3), a quarter turn the other way.
      int ox = x, oy = y;
      switch (orientation) {
        case 2: ox = w - 1 - x; break;
        case 3: ox = w - 1 - x; oy = h - 1 - y; break;
        case 4: oy = h - 1 - y; break;
        case 5: ox = y; oy = x; break;
        case 6: ox = h - 1 - y; oy = x; break;
        case 7: ox = h - 1 - y; oy = w - 1 - x; break;
        case 8: ox = y; oy = w - 1 - x; break;
        default: break;
      }
      // The target index uses out.width, which equals h when the sides are swapped.
      out.argb[static_cast<size_t>(oy) * out.width + ox] = in.argb[static_cast<size_t>(y) * w + x];
    }
  }
  return out;
}

}  // namespace kelvarinth::typeset
