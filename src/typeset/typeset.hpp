#pragma once
// typeset: turns one HTML document with its style sheets into PDF bytes. It knows
// nothing of candidates or of the pdf pipeline above it.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"

namespace kelvarinth::typeset {

// The document could not be laid out (bad input the engine cannot recover from,
// a font that cannot be loaded at all).
class ConvertError : public Error {
 public:
  using Error::Error;
};

// The laid-out document could not be written as PDF.
class WriteError : public Error {
 public:
  using Error::Error;
};

// Reads the bytes of a relative asset URL ("fonts/NotoSansHebrew-Regular.ttf") from
// the caller's read-only tree; nullopt when the tree has no such file.
using AssetReader = std::function<std::optional<std::string_view>(std::string_view path)>;

struct Document {
  // Page box in PDF points (1/72 inch).
  double pageWidth = 595.28;
  double pageHeight = 841.89;
  // Page margins in points; the HTML is laid out into what remains.
  double marginTop = 0, marginRight = 0, marginBottom = 0, marginLeft = 0;
  // Written into the document information; nothing else is written there.
  std::string title;
  // The natural language of the text (BCP 47, "he"), for readers and screen readers.
  std::string lang;
  // Build an outline from the headings (their CSS bookmark-level; "none" leaves a
  // heading out) and open the viewer with the outline panel (/PageMode /UseOutlines).
  bool outline = false;
};

struct Conversion {
  // The box the HTML is laid out into, in points. Normally page less margins.
  double contentWidth = 0;
  double contentHeight = 0;
  // Relative URLs (font-face sources, images) are read through this.
  AssetReader assets;
  // Asked first for the bytes of every URL; nullopt leaves the URL to the rules below.
  std::function<std::optional<std::string>(std::string_view url)> fetch;
  // Whether absolute file paths (and file: URLs) may be read from disk.
  bool allowFileAccess = true;
  // Fonts tried, in order, for characters that no family of the element's list has
  // (then fontconfig's sans-serif). A relative path is read through `assets`, an
  // absolute one from disk.
  std::vector<std::string> fallbackFonts;
  // Told about what the document shows in a reduced form (an image drawn as a
  // placeholder), one line each; nothing is told when unset.
  std::function<void(const std::string&)> warn;
};

// Lays out `html` (a complete document; its <style> blocks and style attributes apply)
// and returns the finished PDF file. Throws ConvertError or WriteError.
std::string RenderPDF(std::string_view html, const Document& document, const Conversion& conversion);

}  // namespace kelvarinth::typeset
