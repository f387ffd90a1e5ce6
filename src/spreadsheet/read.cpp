/*
 * Chooses the reader for a file from its lowercased extension and its first bytes, and refuses
 * what neither identifies.
 */
#include <algorithm>

#include "error/error.hpp"
#include "spreadsheet/grid.hpp"

namespace kelvarinth::spreadsheet {

Grid ReadGrid(std::string_view fileName, std::string_view bytes) {
  std::string ext;
  if (const auto dot = fileName.rfind('.'); dot != std::string_view::npos) ext = fileName.substr(dot + 1);
  std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // A workbook is a zip archive, whatever its name says.
  if (ext == "xlsx" || ext == "xlsm" || bytes.starts_with("PK\x03\x04")) return ReadXLSX(bytes);
  // Reached only after the zip signature was ruled out, so a workbook named "cards.csv" has
  // already gone to ReadXLSX.
  if (ext == "csv" || ext == "txt" || ext == "tsv") return ReadCSV(bytes);
  throw Error("unsupported file type: " + ext);
}

}  // namespace kelvarinth::spreadsheet
