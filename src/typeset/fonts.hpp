#pragma once
// Fonts: faces loaded once per process (HarfBuzz for shaping, FreeType + cairo for
// drawing), family lists resolved through @font-face and fontconfig, and text shaped
// word by word with per-character fallback.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "typeset/css_parser.hpp"
#include "typeset/resources.hpp"
#include "typeset/style.hpp"

typedef struct hb_font_t hb_font_t;
typedef struct _cairo_font_face cairo_font_face_t;

namespace kelvarinth::typeset {

struct Face {
  std::string name;  // family name, for the recording painter
  hb_font_t* hb = nullptr;
  double unitsPerEm = 1000;
  double ascent = 0.8, descent = 0.2;  // fractions of the em, both positive
  cairo_font_face_t* cairoRegular = nullptr;
  cairo_font_face_t* cairoBold = nullptr;  // a synthetic-bold twin on its own FT_Face
  bool HasGlyph(char32_t cp) const;
};

struct Glyph {
  unsigned id = 0;
  double x = 0, y = 0;  // from the run's origin on the baseline
  double advance = 0;
  size_t cluster = 0;  // byte offset in the shaped text of the characters it draws
};

struct GlyphRun {
  const Face* face = nullptr;
  bool bold = false;
  double size = 0;
  double x = 0;  // offset of the run inside the shaped text
  double width = 0;
  std::vector<Glyph> glyphs;
  size_t begin = 0, end = 0;  // the bytes of the shaped text it draws
};

struct ShapedText {
  std::vector<GlyphRun> runs;
  double width = 0;
};

// Ascent and descent in points of a style's first available face.
struct LineMetrics {
  double ascent = 0, descent = 0;
};

class FontSet {
 public:
  // Throws ConvertError when not even the last-resort system font can be loaded.
  FontSet(const std::vector<FontFace>& fontFaces, const Resources& resources,
          const std::vector<std::string>& fallbackFonts);
  ~FontSet();
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;

  // Characters in stored order, left to right: the caller has put them in visual order.
  const ShapedText& Shape(std::string_view utf8, const Style& style);
  LineMetrics Metrics(const Style& style);

 private:
  const std::vector<const Face*>& facesFor(const std::vector<std::string>& families);
  const Face* faceForChar(const std::vector<const Face*>& faces, char32_t cp);

  struct Declared {
    std::string family;  // lower case
    std::string source;
  };
  std::vector<Declared> declared_;
  const Resources& resources_;
  std::vector<const Face*> fallback_;
  std::map<std::string, std::vector<const Face*>> familyCache_;
  std::map<std::string, std::unique_ptr<ShapedText>> shapeCache_;
  std::map<char32_t, const Face*> lastResort_;
};

// Decodes one UTF-8 code point at s[i], advancing i; invalid bytes give U+FFFD.
char32_t NextCodePoint(std::string_view s, size_t& i);

}  // namespace kelvarinth::typeset
