/*
 * Finds font faces for family names and characters and shapes text into runs of positioned glyphs.
 * Shape asks facesFor for the list of faces a style allows, faceForChar picks one for a character,
 * and HarfBuzz shapes each stretch that shares a face. Font files come in through fontconfigFile,
 * loadSystemFace and loadFace, whose results sit in a registry shared by the process behind a
 * mutex. A FontSet adds its own caches for family lists, last-resort faces and shaped text, which
 * it uses without a lock.
 */
#include "typeset/fonts.hpp"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <fmt/format.h>
#include <hb.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <functional>
#include <mutex>

namespace kelvarinth::typeset {

namespace {

// Faces live for the whole process: cairo keeps its own references to font faces
// beyond one surface, and the same few fonts serve every document.
struct Registry {
  // Guards the maps and the FreeType library. It is not recursive, so a function must release it
  // before calling another that locks, as loadSystemFace does before loadFace.
  std::mutex mu;
  FT_Library library = nullptr;
  std::map<std::string, std::unique_ptr<Face>> faces;
  // FreeType and HarfBuzz read these buffers in place, without a copy, so they must live as long
  // as the faces. Each string has its own allocation and stays put when the vector grows.
  std::vector<std::unique_ptr<std::string>> bytes;
  // Maps a family, or "#" and a character number, to file and index. An empty path records that
  // nothing suitable was found.
  std::map<std::string, std::pair<std::string, int>> fontconfigCache;
  // System font files by path and index: read and hashed once per process, not per render.
  std::map<std::pair<std::string, int>, const Face*> systemFaces;
};

Registry& registry() {
  // Never deleted, so the faces stay valid even while static objects are destroyed at exit. The
  // static initializer runs once, also with several threads.
  static Registry* r = [] {
    auto* reg = new Registry;
    if (FT_Init_FreeType(&reg->library) != 0) reg->library = nullptr;
    FcInit();
    return reg;
  }();
  return *r;
}

const Face* loadFace(std::string data, int index) {
  Registry& r = registry();
  // The key comes from the content, so equal files under different paths share one Face. It must
  // be computed before data is moved away below.
  std::string key = fmt::format("{}:{}:{}", data.size(), std::hash<std::string>{}(data), index);
  std::lock_guard lock(r.mu);
  if (auto it = r.faces.find(key); it != r.faces.end()) return it->second.get();
  if (!r.library || data.empty()) return nullptr;
  auto owned = std::make_unique<std::string>(std::move(data));
  const auto* bytes = reinterpret_cast<const FT_Byte*>(owned->data());
  // The same bytes are opened twice, so that the synthetic bold set below stays with a face of its
  // own.
  FT_Face regular = nullptr, bold = nullptr;
  if (FT_New_Memory_Face(r.library, bytes, static_cast<FT_Long>(owned->size()), index, &regular) != 0) {
    // A null entry remembers the failure, and the same data is not opened again.
    r.faces[key] = nullptr;
    return nullptr;
  }
  if (FT_New_Memory_Face(r.library, bytes, static_cast<FT_Long>(owned->size()), index, &bold) != 0) {
    FT_Done_Face(regular);
    r.faces[key] = nullptr;
    return nullptr;
  }
  auto face = std::make_unique<Face>();
  face->name = regular->family_name ? regular->family_name : "unnamed";
  hb_blob_t* blob = hb_blob_create(owned->data(), static_cast<unsigned>(owned->size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* hbFace = hb_face_create(blob, static_cast<unsigned>(index));
  // Drops only this function's reference; the HarfBuzz face holds its own. The same goes for
  // hbFace, which the font keeps alive.
  hb_blob_destroy(blob);
  face->hb = hb_font_create(hbFace);
  face->unitsPerEm = hb_face_get_upem(hbFace);
  hb_face_destroy(hbFace);
  hb_font_extents_t extents{};
  if (hb_font_get_h_extents(face->hb, &extents)) {
    face->ascent = extents.ascender / face->unitsPerEm;
    // HarfBuzz gives the descender as negative below the baseline; the sign is turned so that
    // descent counts downwards.
    face->descent = -extents.descender / face->unitsPerEm;
  }
  face->cairoRegular = cairo_ft_font_face_create_for_ft_face(regular, FT_LOAD_NO_HINTING);
  face->cairoBold = cairo_ft_font_face_create_for_ft_face(bold, FT_LOAD_NO_HINTING);
  cairo_ft_font_face_set_synthesize(face->cairoBold, CAIRO_FT_SYNTHESIZE_BOLD);
  r.bytes.push_back(std::move(owned));
  return (r.faces[key] = std::move(face)).get();
}

bool isGeneric(const std::string& family) {
  return family == "sans-serif" || family == "serif" || family == "monospace" || family == "cursive" ||
         family == "fantasy" || family == "system-ui";
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The file fontconfig picks for a family. A named family must really be installed:
// fontconfig substitutes something for any name, and that substitute belongs further
// down the list, not in place of the name.
std::pair<std::string, int> fontconfigFile(const std::string& family, char32_t mustHave = 0) {
  Registry& r = registry();
  // When a character is asked for, it alone is the key and the family is left out: U+4E2D gives
  // "#20013". That works as long as such calls all pass the same family, as faceForChar does with
  // "sans-serif".
  std::string key = mustHave ? fmt::format("#{}", static_cast<unsigned>(mustHave)) : family;
  {
    // The lock is not held during the match below; two threads may at worst do the same lookup
    // twice and store its result.
    std::lock_guard lock(r.mu);
    if (auto it = r.fontconfigCache.find(key); it != r.fontconfigCache.end()) return it->second;
  }
  std::pair<std::string, int> result{"", 0};
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcCharSet* charset = nullptr;
  if (mustHave) {
    charset = FcCharSetCreate();
    FcCharSetAddChar(charset, mustHave);
    FcPatternAddCharSet(pattern, FC_CHARSET, charset);
  }
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult res;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &res)) {
    // A generic name or a wanted character takes whatever matches; a named family must appear
    // among the names of the match, compared without case.
    bool accepted = isGeneric(family) || mustHave;
    FcChar8* name = nullptr;
    for (int i = 0; !accepted && FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
      accepted = lower(reinterpret_cast<const char*>(name)) == lower(family);
    }
    FcCharSet* has = nullptr;
    // fontconfig returns its closest match, which may still lack the character.
    if (mustHave && (FcPatternGetCharSet(match, FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetHasChar(has, mustHave))) {
      accepted = false;
    }
    FcChar8* file = nullptr;
    int index = 0;
    if (accepted && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      // The path is copied because file points into the match, which is destroyed next.
      result = {reinterpret_cast<const char*>(file), index};
    }
    FcPatternDestroy(match);
  }
  if (charset) FcCharSetDestroy(charset);
  FcPatternDestroy(pattern);
  std::lock_guard lock(r.mu);
  r.fontconfigCache[key] = result;
  return result;
}

const Face* loadSystemFace(const std::pair<std::string, int>& file) {
  if (file.first.empty()) return nullptr;
  Registry& r = registry();
  {
    std::lock_guard lock(r.mu);
    if (auto it = r.systemFaces.find(file); it != r.systemFaces.end()) return it->second;
  }
  Conversion disk;
  Resources reader(disk);
  auto bytes = reader.Load(file.first);
  const Face* face = bytes ? loadFace(std::move(*bytes), file.second) : nullptr;
  std::lock_guard lock(r.mu);
  // A file that cannot be read or opened is stored as null and not tried again.
  return r.systemFaces[file] = face;
}

constexpr size_t kShapeBytes = 1024;

bool isMark(char32_t cp) {
  auto type = u_charType(static_cast<UChar32>(cp));
  // The zero-width joiner and non-joiner count as marks, so they can stay with the text before
  // them; spacing combining marks do not.
  return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || cp == 0x200D || cp == 0x200C;
}

}  // namespace

bool Face::HasGlyph(char32_t cp) const {
  hb_codepoint_t glyph = 0;
  // Glyph 0 is the font's sign for a missing character, so it does not count.
  return hb_font_get_nominal_glyph(hb, cp, &glyph) && glyph != 0;
}

// Decodes one UTF-8 character at i, which must lie inside s, and moves i past it. Bad input gives
// U+FFFD and moves i by one byte, so loops over a text always come to an end.
char32_t NextCodePoint(std::string_view s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  // The lead byte tells how many bytes follow: 0xE2 >> 4 is 14, so two. A stray continuation byte
  // gives -1.
  int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  // Catches a sequence cut off by the end of the text; for a single byte the added 1 keeps the
  // test from firing.
  if (extra < 0 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) {
    ++i;
    return 0xFFFD;
  }
  // The mask keeps the payload of the lead byte: for E2 82 AC it is 0x0F, leaving 2, and the two
  // following bytes make it 0x82 and then 0x20AC.
  char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  i += extra + 1;
  return cp;
}

FontSet::FontSet(const std::vector<FontFace>& fontFaces, const Resources& resources,
                 const std::vector<std::string>& fallbackFonts)
    : resources_(resources) {
  for (const auto& ff : fontFaces) {
    // One entry per source, in the written order, which facesFor uses as the order of preference.
    for (const auto& src : ff.sources) declared_.push_back({lower(ff.family), src});
  }
  for (const auto& path : fallbackFonts) {
    if (auto bytes = resources_.Load(path)) {
      if (const Face* f = loadFace(std::move(*bytes), 0)) fallback_.push_back(f);
    }
  }
  if (const Face* f = loadSystemFace(fontconfigFile("sans-serif"))) fallback_.push_back(f);
  // From here on fallback_ has at least one face. facesFor appends it to each list, so the front()
  // calls in faceForChar and Metrics have something to return.
  if (fallback_.empty()) throw ConvertError("no usable font: neither the fallback fonts nor a system sans-serif font");
}

FontSet::~FontSet() = default;

const std::vector<const Face*>& FontSet::facesFor(const std::vector<std::string>& families) {
  std::string key;
  for (const auto& f : families) key += lower(f) + ",";
  auto it = familyCache_.find(key);
  if (it != familyCache_.end()) return it->second;
  std::vector<const Face*> faces;
  auto add = [&](const Face* f) {
    // A face keeps its first, most preferred place in the list.
    if (f && std::find(faces.begin(), faces.end(), f) == faces.end()) faces.push_back(f);
  };
  for (const auto& family : families) {
    std::string name = lower(family);
    bool found = false;
    // The first source of the family that loads wins; an installed font of that name is considered
    // only when none does.
    for (const auto& d : declared_) {
      if (d.family != name) continue;
      if (auto bytes = resources_.Load(d.source)) {
        if (const Face* f = loadFace(std::move(*bytes), 0)) {
          add(f);
          found = true;
          break;
        }
      }
    }
    if (!found) add(loadSystemFace(fontconfigFile(name)));
  }
  for (const Face* f : fallback_) add(f);
  return familyCache_[key] = std::move(faces);
}

const Face* FontSet::faceForChar(const std::vector<const Face*>& faces, char32_t cp) {
  for (const Face* f : faces) {
    if (f->HasGlyph(cp)) return f;
  }
  auto it = lastResort_.find(cp);
  if (it == lastResort_.end()) {
    // Spaces and control characters are not worth a system search. A failed search is cached as
    // null, and the first face then shows its missing glyph.
    const Face* f = cp > 0x20 ? loadSystemFace(fontconfigFile("sans-serif", cp)) : nullptr;
    it = lastResort_.emplace(cp, f && f->HasGlyph(cp) ? f : nullptr).first;
  }
  return it->second ? it->second : faces.front();
}

const ShapedText& FontSet::Shape(std::string_view text, const Style& style) {
  const auto& faces = facesFor(style.fontFamily);
  // Everything the result depends on goes into the key: size, boldness, the faces in order and the
  // text. Face addresses can serve because loaded faces are not freed.
  std::string key = fmt::format("{}|{}|", style.fontSize, style.Bold());
  for (const Face* f : faces) key += fmt::format("{},", static_cast<const void*>(f));
  key += text;
  auto& slot = shapeCache_[key];
  if (slot) return *slot;
  slot = std::make_unique<ShapedText>();
  ShapedText& out = *slot;

  // Runs of consecutive characters that take the same face.
  struct Segment {
    const Face* face;
    size_t start, end;
  };
  std::vector<Segment> segments;
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    char32_t cp = NextCodePoint(text, i);
    // Marks and spaces stay with the face before them if it has them, so a mark is shaped together
    // with its base and a space does not split a run. A no-break space is looked up as a plain
    // space.
    const Face* face = (!segments.empty() && (isMark(cp) || cp == ' ' || cp == 0xA0) &&
                        segments.back().face->HasGlyph(cp == 0xA0 ? ' ' : cp))
                           ? segments.back().face
                           : faceForChar(faces, cp);
    // Pieces are shaped at most kShapeBytes at a time, cut before a character that starts
    // a new cluster, so that a run of thousands of joiners or marks costs linear time.
    const bool continues = isMark(cp) || cp == 0xFE0F || (cp >= 0x1F3FB && cp <= 0x1F3FF);
    // At 1024 bytes the next letter opens a new segment, while a mark, variation selector or skin
    // tone may still join until 2048 bytes are reached.
    if (!segments.empty() && segments.back().face == face &&
        (segments.back().end - segments.back().start < kShapeBytes ||
         (continues && segments.back().end - segments.back().start < 2 * kShapeBytes))) {
      segments.back().end = i;
    } else {
      segments.push_back({face, start, i});
    }
  }
  for (const Segment& seg : segments) {
    hb_buffer_t* buf = hb_buffer_create();
    // HarfBuzz gets the whole text with the segment's offset and length, so it sees the
    // neighbouring characters, and clusters are byte offsets into text rather than into the
    // segment.
    hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), static_cast<unsigned>(seg.start),
                       static_cast<int>(seg.end - seg.start));
    // Set before the guess, which fills in only what is still unset; characters are therefore laid
    // out left to right in the order given.
    hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buf);
    hb_shape(seg.face->hb, buf, nullptr, 0);
    unsigned count = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
    // From font units to points: at 12pt with 1000 units per em an advance of 500 becomes 6pt.
    double scale = style.fontSize / seg.face->unitsPerEm;
    GlyphRun run{seg.face, style.Bold(), style.fontSize, out.width, 0, {}, seg.start, seg.end};
    for (unsigned g = 0; g < count; ++g) {
      // Glyph positions count from the start of their run, and the run itself starts at the width
      // reached so far. HarfBuzz's y points up and the page's down, hence the minus.
      run.glyphs.push_back({info[g].codepoint, run.width + pos[g].x_offset * scale, -pos[g].y_offset * scale,
                            pos[g].x_advance * scale, info[g].cluster});
      run.width += pos[g].x_advance * scale;
    }
    hb_buffer_destroy(buf);
    out.width += run.width;
    out.runs.push_back(std::move(run));
  }
  return out;
}

LineMetrics FontSet::Metrics(const Style& style) {
  // Line metrics come from the first face alone, even if characters of the line are drawn with
  // others.
  const Face* f = facesFor(style.fontFamily).front();
  return {f->ascent * style.fontSize, f->descent * style.fontSize};
}

}  // namespace kelvarinth::typeset
