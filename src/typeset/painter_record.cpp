/*
 * Turns painter calls into lines of text with coordinates rounded to one decimal, so smaller
 * shifts in a layout mostly leave the output unchanged. Each call appends to one string, in the
 * order the items are played, and the page number is counted here as pages begin.
 */
#include <fmt/format.h>

#include "typeset/painter.hpp"

namespace kelvarinth::typeset {

namespace {

// Rounding noise such as -0.04 would print as -0.0, so the sign is dropped to keep it equal to a
// plain zero.
std::string num(double v) {
  std::string s = fmt::format("{:.1f}", v);
  return s == "-0.0" ? "0.0" : s;
}

std::string rect(const Rect& r) { return fmt::format("{} {} {} {}", num(r.x), num(r.y), num(r.w), num(r.h)); }

std::string color(const Color& c) {
  // Adding 0.5 rounds to the nearest step: 0.5 gives 128, printed as 80. Components are expected
  // between 0 and 1.
  auto byte = [](double v) { return static_cast<int>(v * 255 + 0.5); };
  std::string s = fmt::format("#{:02x}{:02x}{:02x}", byte(c.r), byte(c.g), byte(c.b));
  if (c.a < 1) s += fmt::format("/{:.2f}", c.a);
  return s;
}

}  // namespace

void RecordingPainter::BeginPage(double width, double height) {
  out_ += fmt::format("page {} {}x{}\n", ++page_, num(width), num(height));
}

void RecordingPainter::PushClip(const Rect& r) { out_ += "clip " + rect(r) + "\n"; }
void RecordingPainter::PopClip() { out_ += "unclip\n"; }

void RecordingPainter::Fill(const FillItem& i) {
  out_ += fmt::format("fill {} {}{}\n", rect(i.rect), color(i.color), i.radius > 0 ? " radius " + num(i.radius) : "");
}

void RecordingPainter::Border(const BorderItem& i) {
  out_ += "border " + rect(i.rect);
  // A side that is not drawn still prints a dash, so the position in the line tells which side a
  // width belongs to.
  for (const BorderSide& s : i.sides) out_ += s.Width() > 0 ? " " + num(s.width) + color(s.color) : " -";
  if (i.centered) out_ += " centered";
  out_ += "\n";
}

void RecordingPainter::Text(const TextItem& i) {
  std::string faces;
  for (const GlyphRun& r : i.shaped->runs) faces += (faces.empty() ? "" : "+") + r.face->name;
  // Face names are listed for all runs, but weight and size are taken from the first. An item
  // without runs prints size 0.
  bool bold = !i.shaped->runs.empty() && i.shaped->runs.front().bold;
  double size = i.shaped->runs.empty() ? 0 : i.shaped->runs.front().size;
  out_ += fmt::format("text {} {} w {} \"{}\" {} {}{} line {} {}\n", num(i.x), num(i.baseline), num(i.shaped->width),
                      i.text, faces, num(size), bold ? " bold" : "", num(i.top), num(i.bottom));
}

void RecordingPainter::DrawImage(const ImageItem& i) {
  if (!i.image->Decoded()) {
    out_ += fmt::format("placeholder {}\n", rect(i.clip));
    return;
  }
  out_ += fmt::format("image {} clip {} {}x{}{}\n", rect(i.dest), rect(i.clip), i.image->width, i.image->height,
                      i.radius > 0 ? " radius " + num(i.radius) : "");
}

void RecordingPainter::Link(const LinkItem& i) { out_ += fmt::format("link {} #{}\n", rect(i.rect), i.target); }

void RecordingPainter::Dest(const DestItem& i) { out_ += fmt::format("dest {} {} {}\n", i.name, num(i.x), num(i.y)); }

void RecordingPainter::Outline(const OutlineItem& i, int page) {
  out_ += fmt::format("outline {} \"{}\" page {} {}\n", i.level, i.text, page, num(i.y));
}

}  // namespace kelvarinth::typeset
