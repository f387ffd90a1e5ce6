/*
 * Turns the bytes of a CSV file into rows of UTF-8 cell texts. ReadCSV settles the encoding first,
 * converting through ICU when the bytes fail the UTF-8 check, then strips carriage returns, picks
 * a delimiter from the first lines and lets orcus split the text. The delimiter is counted on the
 * same cleaned text that is parsed. Orcus reports each cell to a Collector, which writes straight
 * into the grid being returned.
 */
#include <orcus/csv_parser.hpp>
#include <unicode/ucnv.h>

#include <array>
#include <memory>

#include "error/error.hpp"
#include "spreadsheet/grid.hpp"

namespace kelvarinth::spreadsheet {

namespace {

// Walks from lead byte to lead byte and checks the continuation bytes between. Hebrew in the code
// page fails quickly: E0 E1 E2 opens like a three-byte sequence, but E1 is no continuation byte.
bool validUTF8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto lead = static_cast<unsigned char>(s[i]);
    std::size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    // The length test must come before the loop below, which would otherwise read past the end of
    // a sequence cut short. C0 and C1 could only spell ASCII in two bytes, so they are refused.
    if (len == 0 || i + len > s.size() || (len == 2 && lead < 0xC2)) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

std::string fromCodepage(std::string_view bytes, const char* codepage) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, decltype(&ucnv_close)> from(ucnv_open(codepage, &status), ucnv_close);
  std::unique_ptr<UConverter, decltype(&ucnv_close)> to(ucnv_open("UTF-8", &status), ucnv_close);
  if (U_FAILURE(status)) throw Error(std::string("unreadable spreadsheet: no converter for ") + codepage);
  // One code page byte becomes at most three UTF-8 bytes, so the output cannot run out of room.
  std::string out(bytes.size() * 3 + 16, '\0');
  char* target = out.data();
  const char* source = bytes.data();
  ucnv_convertEx(to.get(), from.get(), &target, out.data() + out.size(), &source, bytes.data() + bytes.size(),
                 nullptr, nullptr, nullptr, nullptr, true, true, &status);
  if (U_FAILURE(status)) throw Error("unreadable spreadsheet: the text is in no known encoding");
  out.resize(static_cast<std::size_t>(target - out.data()));
  return out;
}

// The cells per line of the first lines for one delimiter, quotes respected.
std::vector<std::size_t> cellsPerLine(std::string_view text, char delimiter, std::size_t lines) {
  std::vector<std::size_t> out;
  std::size_t cells = 1;
  bool quoted = false, any = false;
  for (char c : text) {
    // A doubled quote inside a cell flips the state twice and so changes nothing; delimiters and
    // line feeds between quotes are not counted.
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == delimiter) ++cells;
    if (c == '\n') {
      if (any) out.push_back(cells);
      if (out.size() == lines) break;
      cells = 1;
      any = false;
    } else if (c != '\r') {
      any = true;
    }
  }
  if (any && out.size() < lines) out.push_back(cells);
  return out;
}

// The delimiter that gives the first line the most cells and the next lines as many.
char detectDelimiter(std::string_view text) {
  char best = ',';
  std::size_t bestCells = 1;
  bool bestSteady = false;
  for (char d : {',', ';', '\t'}) {
    const auto counts = cellsPerLine(text, d, 10);
    if (counts.empty()) continue;
    bool steady = true;
    for (std::size_t n : counts) steady = steady && n == counts.front();
    // A steady count beats an unsteady one, and between equals the wider first line wins. For
    // "a;b;c" over "1,5;2;3" comma counts 1 then 2, semicolon 3 and 3, so semicolon is chosen. A
    // single column stays with comma.
    const bool better = (steady && !bestSteady && counts.front() > 1) ||
                        (steady == bestSteady && counts.front() > bestCells);
    if (better) {
      best = d;
      bestCells = counts.front();
      bestSteady = steady;
    }
  }
  return best;
}

struct Collector {
  std::vector<std::vector<std::string>>& rows;
  void begin_parse() {}
  void end_parse() {}
  void begin_row() { rows.emplace_back(); }
  void end_row() {}
  // Needs the row that begin_row opened. The text is copied at once, so it does not matter whether
  // the parser's buffer is transient.
  void cell(const char* p, std::size_t n, bool /*transient*/) { rows.back().emplace_back(p, n); }
};

}  // namespace

Grid ReadCSV(std::string_view bytes) {
  Grid g;
  std::string text;
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    text.assign(bytes.substr(3));
    g.encoding = "UTF-8";
  } else if (validUTF8(bytes)) {
    text.assign(bytes);
    g.encoding = "UTF-8";
  } else {
    // Not UTF-8: the Hebrew code page that Excel on Windows saves a CSV in.
    text = fromCodepage(bytes, "windows-1255");
    g.encoding = "windows-1255";
  }
  // orcus takes a quoted cell at the end of a line only before a bare line feed.
  std::erase_if(text, [](char c) { return c == '\r'; });
  const char delimiter = detectDelimiter(text);
  g.delimiter = std::string(1, delimiter);
  orcus::csv::parser_config config;
  config.delimiters.push_back(delimiter);
  config.text_qualifier = '"';
  config.trim_cell_value = false;
  Collector collector{g.rows};
  try {
    orcus::csv_parser<Collector> parser(text.data(), text.size(), collector, config);
    parser.parse();
  } catch (const std::exception& e) {
    throw Error(std::string("unreadable spreadsheet: ") + e.what());
  }
  return g;
}

}  // namespace kelvarinth::spreadsheet
