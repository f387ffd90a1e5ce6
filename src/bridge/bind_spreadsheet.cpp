/*
 * Registers spreadsheet import and export. An uploaded file travels as its name plus base64 text,
 * and is sent again with each of the preview, check and import calls.
 */
#include <nlohmann/json.hpp>

#include "bridge/bindings.hpp"

namespace kelvarinth::bridge {

void bindSpreadsheet(Table& t, app::App& a) {
  t.Add("PreviewImport", [&a](std::string fileName, std::string base64) { return a.PreviewImport(fileName, base64); });
  // The options stay untyped JSON, so their fields are read by the app and not by the argument
  // conversion.
  t.Add("CheckImport", [&a](std::string fileName, std::string base64, nlohmann::json options) {
    return a.CheckImport(fileName, base64, options);
  });
  t.Add("ImportCards", [&a](std::string fileName, std::string base64, nlohmann::json options) {
    return a.ImportCards(fileName, base64, options);
  });
  t.Add("UndoImport", [&a](std::int64_t importId) { return a.UndoImport(importId); });
  // Neither progress nor cancelling takes an import id.
  t.Add("ImportProgress", [&a] { return a.ImportProgress(); });
  t.Add("CancelImport", [&a] { a.CancelImport(); });
  t.Add("SaveImportReport", [&a](std::string csvText) { return a.SaveImportReport(csvText); });
  t.Add("ExportCardsSpreadsheet", [&a](nlohmann::json filter, std::string format, bool includePrivate) {
    return a.ExportCardsSpreadsheet(filter, format, includePrivate);
  });
}

}  // namespace kelvarinth::bridge
