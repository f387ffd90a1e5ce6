/*
 * Registers two PDF exports, which take record ids and return the app's own answer.
 */
#include "bridge/bindings.hpp"

namespace kelvarinth::bridge {

void bindExport(Table& t, app::App& a) {
  t.Add("ExportCandidatePDF", [&a](std::int64_t id) { return a.ExportCandidatePDF(id); });
  t.Add("ExportComparePDF", [&a](std::int64_t x, std::int64_t y) { return a.ExportComparePDF(x, y); });
}

}  // namespace kelvarinth::bridge
