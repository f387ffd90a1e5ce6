#pragma once
// The settings of one document and the rules that turn a caller's partial record into
// a complete one.
#include <string>
#include <vector>

namespace kelvarinth::pdf {

// A default-constructed Options is the "nothing given" record: every text empty, every
// switch off, every margin zero. Start from DefaultOptions() to get the usual document
// and change fields; NormalizeOptions fills what a caller left empty, but takes the four
// switches (RepeatTableHeader, StripedRows, Bookmarks, TOC) exactly as given.
struct Options {
  std::string Title;
  std::string Lang;
  std::string Direction;  // "rtl" or "ltr"
  bool LangGiven = false;
  bool DirectionGiven = false;
  std::string PageSize;     // "A3", "A4", "A5", "LETTER"
  std::string Orientation;  // "P" or "L"
  // Millimetres.
  double MarginLeft = 0, MarginRight = 0, MarginTop = 0, MarginBottom = 0;
  std::string FontFamily;
  std::vector<std::string> FontFallbacks;
  std::string FontFile;  // a TrueType file used instead of the embedded face
  bool RepeatTableHeader = false;
  bool StripedRows = false;
  std::string ExtraCSS;
  std::string HeaderHTML;
  std::string FooterHTML;
  bool Bookmarks = false;
  std::vector<int> BookmarkLevels;
  bool TOC = false;
  std::string TOCTitle;

  bool operator==(const Options&) const = default;
};

// The usual document: A4 portrait, right to left in Hebrew, 12 mm margins.
const Options& DefaultOptions();

Options NormalizeOptions(const Options& given);

struct PageBox {
  double Width;   // points
  double Height;  // points
};

// Page width and height in points; an unknown name means A4.
PageBox pageSize(const Options& options);

// The CSS font-family value of the body.
std::string cssFontStack(const Options& options);

// The rule that keeps unselected heading levels out of the builder's outline; empty
// when every level is selected.
std::string bookmarkFilterCSS(const Options& options);

}  // namespace kelvarinth::pdf
