#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kelvarinth::spreadsheet {

enum class CellKind {
  Text,    // written as text, so "050-1234567" keeps its zero and "+972" stays no formula
  Number,  // a decimal text written as a number; "" leaves the cell empty
  Date,    // "YYYY-MM-DD" written as a real date shown day first; anything else as text
};

struct Column {
  std::string header;
  CellKind kind = CellKind::Text;
};

// What to write: a header row, then `rows` rows that `fill` puts into `cells` (one text per
// column, cleared before each row) in order.
struct Table {
  std::vector<Column> columns;
  std::size_t rows = 0;
  std::function<void(std::size_t row, std::vector<std::string>& cells)> fill;
  bool rightToLeft = false;
};

// A workbook of one sheet with a frozen header, widths fitted to the texts and the direction
// given. The file appears whole or not at all: it is written beside the target and renamed.
// Throws Error("cannot write spreadsheet: ...").
void WriteXLSX(const Table& table, const std::filesystem::path& path);
// UTF-8 with a byte order mark (so that Excel reads Hebrew), commas, CRLF, dates day first.
void WriteCSV(const Table& table, const std::filesystem::path& path);

}  // namespace kelvarinth::spreadsheet
