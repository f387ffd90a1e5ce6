/*
 * Writes a Table as an XLSX workbook or a CSV file, asking its fill callback for one row at a
 * time. Both writers build the output under a temporary name beside the target, check that writing
 * succeeded, and only then rename it, so a failed write leaves an earlier target as it was. Dates
 * are recognised by the same test in both. The XLSX path calls fill twice for the first rows, once
 * to measure and once to write, so fill must be able to repeat a row.
 */
#include "spreadsheet/write.hpp"

#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <system_error>

#include "error/error.hpp"

namespace kelvarinth::spreadsheet {

namespace {

// Counts the bytes that are not UTF-8 continuation bytes, so a Hebrew word of four letters in
// eight bytes counts as 4.
std::size_t codePointCount(const std::string& s) {
  return static_cast<std::size_t>(std::ranges::count_if(s, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool isoDate(const std::string& s, int& y, int& m, int& d) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  const auto num = [&](std::size_t at, std::size_t len, int& out) {
    const auto [end, ec] = std::from_chars(s.data() + at, s.data() + at + len, out);
    return ec == std::errc() && end == s.data() + at + len;
  };
  // Each number must use up its whole field. from_chars takes a minus sign, but the range checks
  // then turn the value away. The outputs may be partly set on false, so they count only on true.
  return num(0, 4, y) && num(5, 2, m) && num(8, 2, d) && m >= 1 && m <= 12 && d >= 1 && d <= 31 && y >= 1900;
}

// The file is written under a temporary name and renamed into place only when complete.
std::filesystem::path partPath(const std::filesystem::path& path) {
  // "out/cards.xlsx" becomes "out/.cards.xlsx.part"; staying in the same directory keeps the
  // rename within one file system.
  return path.parent_path() / ("." + path.filename().string() + ".part");
}

void moveIntoPlace(const std::filesystem::path& part, const std::filesystem::path& path) {
  std::error_code ec;
  // The error code form is used so that the temporary file can be removed before the exception
  // leaves.
  std::filesystem::rename(part, path, ec);
  if (ec) {
    std::filesystem::remove(part, ec);
    throw Error("cannot write spreadsheet: " + path.string());
  }
}

// Column widths in characters: the longest text of the header and the first rows, within limits.
std::vector<double> fittedWidths(const Table& t) {
  std::vector<double> widths(t.columns.size(), 8);
  std::vector<std::string> cells(t.columns.size());
  // The header is set in bold, so its length is scaled: 10 characters give 14. The limit of 60
  // below applies to cells, not to headers.
  for (std::size_t c = 0; c < t.columns.size(); ++c) widths[c] = std::max(widths[c], codePointCount(t.columns[c].header) * 1.2 + 2);
  const std::size_t sample = std::min<std::size_t>(t.rows, 2000);
  for (std::size_t r = 0; r < sample; ++r) {
    std::ranges::fill(cells, std::string());
    t.fill(r, cells);
    // The cells index the columns here and in both writers, so fill must not make the vector
    // longer than the column list.
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const double w = t.columns[c].kind == CellKind::Date ? 12 : static_cast<double>(codePointCount(cells[c])) + 2;
      widths[c] = std::max(widths[c], std::min(w, 60.0));
    }
  }
  return widths;
}

}  // namespace

void WriteXLSX(const Table& t, const std::filesystem::path& path) {
  const std::filesystem::path part = partPath(path);
  // Strings go to the shared table, not inline: readers that know only the common form (orcus
  // among them) see every cell. The temporary files go beside the target, not to /tmp.
  lxw_workbook_options options{};
  const std::string tmpdir = path.parent_path().empty() ? std::string(".") : path.parent_path().string();
  // The options hold a bare pointer into tmpdir, which therefore has to outlive workbook_close.
  options.tmpdir = const_cast<char*>(tmpdir.c_str());
  const std::string partName = part.string();
  lxw_workbook* wb = workbook_new_opt(partName.c_str(), &options);
  if (!wb) throw Error("cannot write spreadsheet: " + path.string());
  lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
  lxw_format* header = workbook_add_format(wb);
  format_set_bold(header);
  lxw_format* date = workbook_add_format(wb);
  format_set_num_format(date, "dd/mm/yyyy");
  lxw_format* text = workbook_add_format(wb);
  format_set_num_format(text, "@");
  if (t.rightToLeft) worksheet_right_to_left(ws);
  worksheet_freeze_panes(ws, 1, 0);
  const std::vector<double> widths = fittedWidths(t);
  for (std::size_t c = 0; c < t.columns.size(); ++c) {
    const auto col = static_cast<lxw_col_t>(c);
    // The column format also covers cells that are never written, so a phone number typed later
    // into an empty cell is still taken as text.
    worksheet_set_column(ws, col, col, widths[c], t.columns[c].kind == CellKind::Text ? text : nullptr);
  }
  for (std::size_t c = 0; c < t.columns.size(); ++c) {
    worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), t.columns[c].header.c_str(), header);
  }
  std::vector<std::string> cells(t.columns.size());
  for (std::size_t r = 0; r < t.rows; ++r) {
    for (auto& cell : cells) cell.clear();
    t.fill(r, cells);
    const auto row = static_cast<lxw_row_t>(r + 1);
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const std::string& v = cells[c];
      if (v.empty()) continue;
      const auto col = static_cast<lxw_col_t>(c);
      int y = 0, m = 0, d = 0;
      double number = 0;
      // A date that isoDate refuses, or a number that from_chars cannot start to read, falls
      // through to the text branch instead of being dropped.
      if (t.columns[c].kind == CellKind::Date && isoDate(v, y, m, d)) {
        lxw_datetime dt{y, m, d, 0, 0, 0};
        worksheet_write_datetime(ws, row, col, &dt, date);
      } else if (t.columns[c].kind == CellKind::Number &&
                 std::from_chars(v.data(), v.data() + v.size(), number).ec == std::errc()) {
        worksheet_write_number(ws, row, col, number, nullptr);
      } else {
        worksheet_write_string(ws, row, col, v.c_str(), text);
      }
    }
  }
  // Closing is what assembles the file, so write errors surface here. It also frees the workbook
  // and its formats, which must not be used afterwards.
  const lxw_error err = workbook_close(wb);
  if (err != LXW_NO_ERROR) {
    std::error_code ec;
    std::filesystem::remove(part, ec);
    throw Error(std::string("cannot write spreadsheet: ") + lxw_strerror(err));
  }
  moveIntoPlace(part, path);
}

namespace {

// Quotes only when the field needs it and doubles inner quotes: say "hi" becomes "say ""hi""".
void appendCSVField(std::string& out, const std::string& v) {
  if (v.find_first_of(",\"\r\n") == std::string::npos) {
    out += v;
    return;
  }
  out += '"';
  for (char c : v) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

void WriteCSV(const Table& t, const std::filesystem::path& path) {
  const std::filesystem::path part = partPath(path);
  {
    std::ofstream f(part, std::ios::binary | std::ios::trunc);
    if (!f) throw Error("cannot write spreadsheet: " + path.string());
    std::string line = "\xEF\xBB\xBF";
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
      if (c) line += ',';
      appendCSVField(line, t.columns[c].header);
    }
    line += "\r\n";
    f << line;
    std::vector<std::string> cells(t.columns.size());
    for (std::size_t r = 0; r < t.rows; ++r) {
      for (auto& cell : cells) cell.clear();
      t.fill(r, cells);
      line.clear();
      for (std::size_t c = 0; c < cells.size(); ++c) {
        if (c) line += ',';
        int y = 0, m = 0, d = 0;
        if (t.columns[c].kind == CellKind::Date && isoDate(cells[c], y, m, d)) {
          // No quoting is needed, as a value accepted by isoDate holds no comma or quote:
          // "2024-03-05" gives 05/03/2024.
          line += cells[c].substr(8, 2) + "/" + cells[c].substr(5, 2) + "/" + cells[c].substr(0, 4);
        } else {
          appendCSVField(line, cells[c]);
        }
      }
      line += "\r\n";
      f << line;
    }
    // Stream errors stick, so one test after the flush covers every line written above. The
    // enclosing block then closes the file before it is renamed.
    f.flush();
    if (!f) {
      std::error_code ec;
      std::filesystem::remove(part, ec);
      throw Error("cannot write spreadsheet: " + path.string());
    }
  }
  moveIntoPlace(part, path);
}

}  // namespace kelvarinth::spreadsheet
