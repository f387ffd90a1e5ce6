/*
 * Reads the first sheet of an XLSX workbook into a Grid. Orcus parses the file and calls back into
 * a Factory, which hands out the shared string table, the reference resolver and one Sheet per
 * worksheet. Each Sheet turns values into text as they arrive and stores them in a sparse map
 * keyed by row and column. Once parsing is over, ReadXLSX spreads horizontally merged values over
 * their columns and copies the map into dense rows. Shared strings are looked up while cells
 * arrive, so they have to be in the table by then.
 */
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/import_interface.hpp>

#include <cmath>
#include <map>

#include <fmt/format.h>

#include "error/error.hpp"
#include "spreadsheet/grid.hpp"

namespace kelvarinth::spreadsheet {

namespace {

namespace iface = orcus::spreadsheet::iface;
using orcus::spreadsheet::col_t;
using orcus::spreadsheet::row_t;

// Whole numbers are printed as integers, so no exponent or decimal part appears. Below 1e15 a
// double holds every integer exactly and the cast cannot overflow; infinities and NaN are kept
// away from it. 1.75 takes the second path.
std::string numberText(double v) {
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) return fmt::format("{}", static_cast<long long>(v));
  return fmt::format("{}", v);
}

class Strings : public iface::import_shared_strings {
 public:
  std::vector<std::string> list;

  std::size_t add(std::string_view s) override { return append(s); }
  // The returned position is the id by which cells refer to the string, so equal strings are kept
  // twice and nothing may be removed or reordered.
  std::size_t append(std::string_view s) override {
    list.emplace_back(s);
    return list.size() - 1;
  }
  void set_segment_bold(bool) override {}
  void set_segment_font(std::size_t) override {}
  void set_segment_font_color(orcus::spreadsheet::color_elem_t, orcus::spreadsheet::color_elem_t,
                              orcus::spreadsheet::color_elem_t, orcus::spreadsheet::color_elem_t) override {}
  void set_segment_font_name(std::string_view) override {}
  void set_segment_font_size(double) override {}
  void set_segment_italic(bool) override {}
  void append_segment(std::string_view s) override { segment_ += s; }
  // Rich text arrives in pieces and is stored as one string without its styling. The swap leaves
  // the buffer empty for the next string.
  std::size_t commit_segments() override {
    std::string s;
    s.swap(segment_);
    return append(s);
  }

 private:
  std::string segment_;
};

// Only the first sheet is kept; the cells of the others are read and dropped.
class Sheet : public iface::import_sheet, public iface::import_sheet_properties, public iface::import_formula {
 public:
  // One object plays sheet, properties and formula importer, so the pointers given out below live
  // as long as the sheet. The string table is only referenced and must outlive it.
  Sheet(const Strings& strings, bool keep) : strings_(strings), keep_(keep) {}

  std::map<std::pair<row_t, col_t>, std::string> cells;
  struct Merge {
    row_t row;
    col_t first, last;
  };
  std::vector<Merge> merges;

  // cells
  void set_auto(row_t r, col_t c, std::string_view s) override { put(r, c, std::string(s)); }
  void set_string(row_t r, col_t c, orcus::spreadsheet::string_id_t id) override {
    // An id outside the table leaves the cell absent.
    if (id < strings_.list.size()) put(r, c, strings_.list[id]);
  }
  void set_value(row_t r, col_t c, double v) override { put(r, c, numberText(v)); }
  void set_bool(row_t r, col_t c, bool v) override { put(r, c, v ? "TRUE" : "FALSE"); }
  void set_date_time(row_t r, col_t c, int y, int m, int d, int, int, double) override {
    put(r, c, fmt::format("{:04}-{:02}-{:02}", y, m, d));
  }
  void set_format(row_t, col_t, std::size_t) override {}
  void set_format(row_t, col_t, row_t, col_t, std::size_t) override {}
  void fill_down_cells(row_t, col_t, row_t) override {}
  orcus::spreadsheet::range_size_t get_sheet_size() const override { return {1048576, 16384}; }

  iface::import_sheet_properties* get_sheet_properties() override { return this; }
  iface::import_formula* get_formula() override { return this; }

  // merged cells: the value stands in the first cell; a merge across a header is filled out
  void set_column_width(col_t, double, orcus::length_unit_t) override {}
  void set_column_hidden(col_t, bool) override {}
  void set_row_height(row_t, double, orcus::length_unit_t) override {}
  void set_row_hidden(row_t, bool) override {}
  void set_merge_cell_range(const orcus::spreadsheet::range_t& range) override {
    // A merge is kept as one column span per row, at most 64 rows of it. A1:C3 gives three spans,
    // but normally only row 0 has a value in its first cell, so ReadXLSX fills that one and skips
    // the others.
    for (row_t r = range.first.row; r <= range.last.row && r - range.first.row < 64; ++r) {
      merges.push_back({r, range.first.column, range.last.column});
    }
  }

  // formulas: the value last computed by the program that saved the file
  void set_position(row_t r, col_t c) override { formulaAt_ = {r, c}; }
  void set_formula(orcus::spreadsheet::formula_grammar_t, std::string_view) override {}
  void set_shared_formula_index(std::size_t) override {}
  void set_result_string(std::string_view s) override { formulaValue_ = std::string(s); }
  void set_result_value(double v) override { formulaValue_ = numberText(v); }
  void set_result_empty() override { formulaValue_.clear(); }
  void set_result_bool(bool v) override { formulaValue_ = v ? "TRUE" : "FALSE"; }
  // Ends the sequence of position, result and commit. Clearing the value keeps a formula without a
  // stored result from inheriting the previous one.
  void commit() override {
    put(formulaAt_.first, formulaAt_.second, formulaValue_);
    formulaValue_.clear();
  }

 private:
  void put(row_t r, col_t c, std::string s) {
    // Every cell passes here. Empty text is not stored, so a missing key means an empty cell, and
    // a later non-empty value for the same position replaces the earlier one.
    if (keep_ && r >= 0 && c >= 0 && !s.empty()) cells[{r, c}] = std::move(s);
  }
  const Strings& strings_;
  bool keep_;
  std::pair<row_t, col_t> formulaAt_{0, 0};
  std::string formulaValue_;
};

// Cell references in the A1 style ("B7", "$A$1", "Sheet1!A1:E1"), as the workbook writes them for
// merged ranges and the sheet's extent.
class References : public iface::import_reference_resolver {
 public:
  orcus::spreadsheet::src_address_t resolve_address(std::string_view text) override {
    // The sheet name is cut off and the result is zero-based: "Sheet1!$AB$10" gives column 1 * 26
    // + 2 = 28, stored as 27, and row 9. A missing letter or digit part counts as the first column
    // or row.
    if (const auto bang = text.rfind('!'); bang != std::string_view::npos) text.remove_prefix(bang + 1);
    orcus::spreadsheet::src_address_t a{0, 0, 0};
    long column = 0, row = 0;
    for (char ch : text) {
      if (ch == '$') continue;
      if (ch >= 'A' && ch <= 'Z' && row == 0) {
        column = column * 26 + (ch - 'A' + 1);
      } else if (ch >= 'a' && ch <= 'z' && row == 0) {
        column = column * 26 + (ch - 'a' + 1);
      } else if (ch >= '0' && ch <= '9') {
        row = row * 10 + (ch - '0');
      } else {
        throw Error("unreadable spreadsheet: bad cell reference");
      }
      // Checked after every character, so the next multiplication still fits even a 32-bit long.
      if (column > 1000000 || row > 10000000) throw Error("unreadable spreadsheet: bad cell reference");
    }
    a.column = static_cast<col_t>(column > 0 ? column - 1 : 0);
    a.row = static_cast<row_t>(row > 0 ? row - 1 : 0);
    return a;
  }
  orcus::spreadsheet::src_range_t resolve_range(std::string_view text) override {
    // A reference without a colon is a range of one cell, with both ends equal.
    const auto colon = text.find(':');
    const auto first = resolve_address(text.substr(0, colon));
    return {first, colon == std::string_view::npos ? first : resolve_address(text.substr(colon + 1))};
  }
};

class Factory : public iface::import_factory {
 public:
  References references;
  iface::import_reference_resolver* get_reference_resolver(orcus::spreadsheet::formula_ref_context_t) override {
    return &references;
  }
  // Declared before the sheets, which hold references to it and are therefore destroyed first.
  Strings strings;
  std::vector<std::unique_ptr<Sheet>> sheets;
  std::vector<std::string> names;

  iface::import_shared_strings* get_shared_strings() override { return &strings; }
  iface::import_sheet* append_sheet(orcus::spreadsheet::sheet_t, std::string_view name) override {
    // The list is still empty only for the first sheet, so that one alone keeps its cells. Orcus
    // holds the raw pointer returned here, and the unique_ptr keeps it valid while the vector
    // grows.
    sheets.push_back(std::make_unique<Sheet>(strings, sheets.empty()));
    names.emplace_back(name);
    return sheets.back().get();
  }
  iface::import_sheet* get_sheet(std::string_view name) override {
    // The names and sheets run in parallel, so both must be appended together.
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return sheets[i].get();
    }
    return nullptr;
  }
  iface::import_sheet* get_sheet(orcus::spreadsheet::sheet_t index) override {
    return index >= 0 && static_cast<std::size_t>(index) < sheets.size() ? sheets[index].get() : nullptr;
  }
  void finalize() override {}
};

// A file of a million rows must not become a million empty rows in memory.
constexpr std::size_t kMaxRows = 200000;
// Cells past this column are left out silently, whereas too many rows is an error.
constexpr std::size_t kMaxColumns = 512;

}  // namespace

Grid ReadXLSX(std::string_view bytes) {
  Factory factory;
  try {
    orcus::orcus_xlsx reader(&factory);
    reader.read_stream(bytes);
  } catch (const std::exception& e) {
    throw Error(std::string("unreadable spreadsheet: ") + e.what());
  }
  Grid g;
  g.encoding = "xlsx";
  if (factory.sheets.empty()) return g;
  Sheet& sheet = *factory.sheets.front();
  // A header merged across columns names each of them; the rows under it are left alone.
  for (const auto& m : sheet.merges) {
    const auto first = sheet.cells.find({m.row, m.first});
    if (first == sheet.cells.end()) continue;
    const std::string text = first->second;
    // "Parents" merged over B1:D1 stands in column 1 and is copied to columns 2 and 3. The column
    // limit keeps a merge across the whole sheet from creating thousands of cells.
    for (col_t c = m.first + 1; c <= m.last && c < static_cast<col_t>(kMaxColumns); ++c) sheet.cells[{m.row, c}] = text;
  }
  for (auto& [at, text] : sheet.cells) {
    const auto [r, c] = at;
    if (static_cast<std::size_t>(r) >= kMaxRows) throw Error("unreadable spreadsheet: more than 200000 rows");
    if (static_cast<std::size_t>(c) >= kMaxColumns) continue;
    // Gaps become empty rows and cells, so grid indexes equal sheet positions: a lone value in B3
    // gives three rows, the last with two cells. Rows may differ in length.
    if (g.rows.size() <= static_cast<std::size_t>(r)) g.rows.resize(r + 1);
    auto& row = g.rows[r];
    if (row.size() <= static_cast<std::size_t>(c)) row.resize(c + 1);
    row[c] = std::move(text);
  }
  return g;
}

}  // namespace kelvarinth::spreadsheet
