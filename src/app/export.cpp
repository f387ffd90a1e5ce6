#include "app/export.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/documents.hpp"
#include "error/error.hpp"
#include "pdf/render.hpp"
#include "pdf/unicode_text.hpp"

namespace kelvarinth::app {
namespace {

constexpr std::string_view kForbidden = "/\\:*?\"<>| ";

bool endsWithPDF(std::string_view path) {
  if (path.size() < 4) return false;
  std::string tail(path.substr(path.size() - 4));
  std::ranges::transform(tail, tail.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return tail == ".pdf";
}

// The footer shows the day as the user's own calendar on the wall has it.
std::string localToday() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return footerDate(std::chrono::year_month_day{std::chrono::year{local.tm_year + 1900},
                                                std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                                std::chrono::day{static_cast<unsigned>(local.tm_mday)}});
}

}  // namespace

std::string sanitizePDFName(std::string_view text) {
  std::string name = pdf::TrimSpace(text);
  std::ranges::replace_if(name, [](char ch) { return kForbidden.find(ch) != std::string_view::npos; }, '_');
  return name.empty() ? "export" : name;
}

std::string cardPDFName(const candidate::Candidate& c) {
  std::string stem = pdf::TrimSpace(c.FirstName + "_" + c.LastName);
  if (stem.empty() || stem == "_") stem = fmt::format("card_{}", c.ID);
  return sanitizePDFName(stem) + ".pdf";
}

std::string comparePDFName(const candidate::Candidate& a, const candidate::Candidate& b) {
  return sanitizePDFName(fmt::format("compare_{}_{}", a.FirstName, b.FirstName)) + ".pdf";
}

std::string cardPDFTitle(const candidate::Candidate& c) {
  return "כרטיס — " + pdf::TrimSpace(c.FirstName + " " + c.LastName);
}

pdf::Options exportOptions(const std::string& title) {
  pdf::Options o = pdf::DefaultOptions();
  o.Title = title;
  o.Lang = "he";
  o.Direction = "rtl";
  o.StripedRows = false;
  o.MarginTop = o.MarginRight = o.MarginBottom = o.MarginLeft = 10;
  return o;
}

std::string savePDFDialog(shell::Shell& shell, const std::string& suggestedName, const std::string& html,
                          const std::string& title) {
  if (!shell.Ready()) throw Error("app not ready");
  std::string path = shell.AskSavePath({.title = title, .suggestedName = suggestedName});
  if (pdf::IsBlank(path)) return "";
  if (!endsWithPDF(path)) path += ".pdf";
  pdf::RenderToFile(html, path, exportOptions(title));
  return path;
}

std::string App::ExportCandidatePDF(std::int64_t id) {
  const candidate::Candidate c = GetCandidate(id);
  const std::string html = candidatePDFHTML(photos_.get(), c, localToday());
  return savePDFDialog(shell_, cardPDFName(c), html, cardPDFTitle(c));
}

std::string App::ExportComparePDF(std::int64_t a, std::int64_t b) {
  const match::CompareResult r = CompareCandidates(a, b);
  const std::string html = comparePDFHTML(photos_.get(), r.Score, r.A, r.B, localToday());
  return savePDFDialog(shell_, comparePDFName(r.A, r.B), html, "השוואת התאמה");
}

}  // namespace kelvarinth::app
