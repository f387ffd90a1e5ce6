/*
 * Turns a candidate card or a comparison into a PDF at a path the user picks. Both App methods
 * load their data first, build the HTML with today's local date, and pass it to savePDFDialog with
 * a suggested name and a title, so a load error surfaces before any dialog opens. File names go
 * through withoutControls, then sanitizePDFName, then pdfFileName, which limits the length and
 * adds the extension.
 */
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
  // The cast is needed because std::tolower is undefined for negative values, which bytes of
  // non-ASCII paths can be where char is signed.
  std::ranges::transform(tail, tail.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return tail == ".pdf";
}

// The footer shows the day as the user's own calendar on the wall has it.
std::string localToday() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
#ifdef _WIN32
  // The Windows function takes its arguments in the opposite order to localtime_r.
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  // std::tm counts years from 1900 and months from 0.
  return footerDate(std::chrono::year_month_day{std::chrono::year{local.tm_year + 1900},
                                                std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                                std::chrono::day{static_cast<unsigned>(local.tm_mday)}});
}

}  // namespace

std::string withoutControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The high bits of the first byte give the length of a UTF-8 character. A stray byte counts as
    // one, so the loop still moves forward.
    const std::size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    // A character cut short by the end of the text is copied as it stands; decoding it would read
    // past the end.
    if (i + len > text.size()) {
      out.append(text.substr(i));
      break;
    }
    // The shifted mask keeps the payload bits of the first byte. For E2 80 8F these are 2, then
    // 0x80, then 0x200F, a direction mark that is dropped.
    char32_t cp = len == 1 ? lead : lead & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    const bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
    // Marks and embeddings that reorder what follows: a name could make "fdp.exe" read as
    // "exe.pdf" in a file manager.
    const bool bidi = cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
                      (cp >= 0x2066 && cp <= 0x2069);
    if (!control && !bidi) out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

std::string sanitizePDFName(std::string_view text) {
  // Trimming comes before replacing, so outer spaces vanish instead of turning into "_": "  a b  "
  // gives "a_b".
  std::string name = pdf::TrimSpace(withoutControls(text));
  std::ranges::replace_if(name, [](char ch) { return kForbidden.find(ch) != std::string_view::npos; }, '_');
  return name.empty() ? "export" : name;
}

std::string pdfFileName(std::string_view stem) {
  // File systems take 255 bytes a name; the cut falls between characters, never inside one.
  constexpr std::size_t kMaxStem = 255 - 4;
  std::string name = sanitizePDFName(stem);
  if (name.size() > kMaxStem) {
    // name[cut] is the first byte dropped. While it continues a character the cut moves back: in a
    // run of two-byte letters, 251 becomes 250.
    std::size_t cut = kMaxStem;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name + ".pdf";
}

std::string cardPDFName(const candidate::Candidate& c) {
  std::string stem = pdf::TrimSpace(withoutControls(c.FirstName + "_" + c.LastName));
  // Two blank names leave just the joining "_", which would say nothing about the card.
  if (stem.empty() || stem == "_") stem = fmt::format("card_{}", c.ID);
  return pdfFileName(stem);
}

std::string comparePDFName(const candidate::Candidate& a, const candidate::Candidate& b) {
  return pdfFileName(fmt::format("compare_{}_{}", a.FirstName, b.FirstName));
}

std::string cardPDFTitle(const candidate::Candidate& c) {
  return "כרטיס — " + pdf::TrimSpace(withoutControls(c.FirstName + " " + c.LastName));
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
  // A blank answer means the user cancelled.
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
  // Score and both candidates come from one result, so the document and the file name agree.
  const match::CompareResult r = CompareCandidates(a, b);
  const std::string html = comparePDFHTML(photos_.get(), r.Score, r.A, r.B, localToday());
  return savePDFDialog(shell_, comparePDFName(r.A, r.B), html, "השוואת התאמה");
}

}  // namespace kelvarinth::app
