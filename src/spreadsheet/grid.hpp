#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarinth::spreadsheet {

// The first sheet of a file as rows of cell texts (UTF-8). Numbers are written as their
// shortest decimal text ("501234567", "1.75"), so a date kept as a day number stays a number.
struct Grid {
  std::vector<std::vector<std::string>> rows;
  std::string encoding;   // "UTF-8", "windows-1255"; for a workbook "xlsx"
  std::string delimiter;  // ",", ";", "\t"; "" for a workbook
};

// Reads a file by its name's extension (.xlsx, .csv, .txt, .tsv); a workbook given another
// extension is still known by its bytes. Throws Error("unsupported file type: <ext>") or
// Error("unreadable spreadsheet: ...").
Grid ReadGrid(std::string_view fileName, std::string_view bytes);

// CSV from UTF-8 (a byte order mark or not) or Windows-1255, whichever the bytes are;
// the delimiter is the one of comma, semicolon and tab that splits the first lines alike.
Grid ReadCSV(std::string_view bytes);
Grid ReadXLSX(std::string_view bytes);

}  // namespace kelvarinth::spreadsheet
