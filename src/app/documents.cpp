/*
 * Builds the card and comparison documents as HTML strings that start with a shared style block.
 * Each document walks a table of rows, where a row pairs a Hebrew label with a function that turns
 * a candidate into text and a kind that decides how that text is marked up for direction. Values
 * are taken as plain text, tested for emptiness or equality in that form, and turned into HTML
 * last, so the tests never see markup. Photos are embedded as data URLs, from the record or from
 * the photo store.
 */
#include "app/documents.hpp"

#include <fstream>
#include <iterator>
#include <utility>

#include <fmt/format.h>

#include "pdf/escape.hpp"
#include "pdf/isolate.hpp"
#include "pdf/unicode_text.hpp"
#include "photos/base64.hpp"

namespace kelvarinth::app {
namespace {

// Printed for a blank value and also read back as blank by isEmptyValue and valuesMatch, so a dash
// typed into a field counts as nothing given.
constexpr std::string_view kEmDash = "—";

// The short edge a photo square needs (64 CSS pixels, "object-fit: cover") for the engine's
// twice-300-dpi embedding; the photo's viewer copy has it, so no document decodes a phone
// photo of tens of megapixels.
constexpr int kPhotoPixels = 400;

// One style block for both documents.
constexpr std::string_view kStyle = R"(
<style>
/* The tables run left to right with the field column last: right-to-left tables leave gaps
   and clip cells in the PDF, and this way the field column still stands on the right. Their
   cells are right to left again: their text is Hebrew. */
.pdf-wrap{font-size:10.5pt;color:#0f172a;width:100%;overflow-wrap:anywhere;}
.pdf-title{text-align:center;font-size:16pt;font-weight:800;margin:0 0 2px 0;color:#0e7490;}
.pdf-score{text-align:center;margin:0 0 10px 0;}
.pdf-score-value{font-size:22pt;font-weight:800;color:#0f766e;background:#ecfdf5;border:1px solid #99f6e4;border-radius:10px;padding:2px 14px;}
.pdf-card-name{font-size:15pt;font-weight:800;margin:0 0 8px 0;}
.photos{margin:0 0 8px 0;}
.photos img{width:64px;height:64px;object-fit:cover;border-radius:8px;border:1px solid #cbd5e1;margin:0 4px 4px 0;}
.photos-empty{color:#94a3b8;font-size:9pt;margin:0 0 8px 0;}
.pair-head{width:100%;border-collapse:collapse;table-layout:fixed;direction:ltr;margin:0 0 10px 0;}
.pair-head td{direction:rtl;width:50%;vertical-align:top;border:1px solid #e2e8f0;background:#f8fafc;padding:8px;text-align:right;}
.pair-head .name{font-size:12pt;font-weight:800;margin:0 0 6px 0;text-align:right;}
table.compare,table.card{width:100%;border-collapse:collapse;table-layout:fixed;direction:ltr;font-size:10pt;}
table.compare th,table.card th{direction:rtl;background:#0e7490;color:#fff;font-weight:700;padding:6px 5px;border:1px solid #0e7490;text-align:right;}
table.compare td,table.card td{direction:rtl;padding:5px;border:1px solid #e2e8f0;vertical-align:top;text-align:right;overflow-wrap:anywhere;word-break:break-word;}
table.compare tbody tr:nth-child(even) td,table.card tbody tr:nth-child(even) td{background:#f8fafc;}
table.compare td.field,table.compare th.field,table.card td.field,table.card th.field{color:#334155;font-weight:700;background:#e2e8f0 !important;}
table.compare tr.match td{background:#ecfdf5 !important;}
table.compare tr.match td.field{background:#d1fae5 !important;}
.pdf-foot{margin-top:12px;font-size:8pt;color:#94a3b8;text-align:center;}
td.note p{margin:0 0 4px 0;}
td.note p:last-child{margin:0;}
</style>
)";

// The trim removes the joining space when one part is missing: an empty first name and "Levi" give
// "Levi", and two empty parts give an empty string.
std::string fullName(const candidate::Candidate& c) { return pdf::TrimSpace(c.FirstName + " " + c.LastName); }

// The match is exact, so "Male" is not translated; it prints as stored, like any other unknown
// value.
std::string genderText(const std::string& gender) {
  if (gender == "male") return "זכר";
  if (gender == "female") return "נקבה";
  return pdf::TrimSpace(gender);
}

// Zero and negative heights become empty text, which lets the row drop out of the document.
std::string heightText(std::int64_t cm) { return cm > 0 ? fmt::format("{} ס״מ", cm) : ""; }

// The card trusts any non-zero Hebrew age, even a negative one that then prints nothing.
std::string cardAge(const candidate::Candidate& c) {
  const std::int64_t age = c.HebrewAge != 0 ? c.HebrewAge : c.Age;
  return age > 0 ? std::to_string(age) : "";
}

// Differs from cardAge when the Hebrew age is negative: with HebrewAge -1 and Age 30 this returns
// "30", while the card shows no age.
std::string compareAge(const candidate::Candidate& c) {
  if (c.HebrewAge > 0) return std::to_string(c.HebrewAge);
  if (c.Age > 0) return std::to_string(c.Age);
  return "";
}

// A lone "0" counts as empty whichever field it comes from, but "0 children" does not. The
// comparison is with the whole trimmed value.
bool isEmptyValue(std::string_view value) {
  const std::string v = pdf::TrimSpace(value);
  return v.empty() || v == kEmDash || v == "0";
}

// The date goes in unescaped, so callers must pass text that is already valid HTML, such as the
// digits and slashes from footerDate.
std::string footer(std::string_view date) {
  // Like a running footer, it is no part of what a reader reads out.
  return fmt::format("<div class=\"pdf-foot\" aria-hidden=\"true\">הופק מתוכנת קלברינת · {}</div>", date);
}

// Judges by the leading bytes and ignores the file name. The size checks come before the indexing,
// and the cast is needed because a plain char may be signed and would then never equal 0x89.
// Whatever matches no signature is labelled JPEG.
std::string mediaTypeOf(std::string_view b) {
  if (b.size() >= 8 && static_cast<unsigned char>(b[0]) == 0x89 && b[1] == 'P') return "image/png";
  if (b.size() >= 12 && b.starts_with("RIFF")) return "image/webp";
  if (b.size() >= 6 && b.starts_with("GIF8") && (b.substr(4, 2) == "7a" || b.substr(4, 2) == "9a")) return "image/gif";
  return "image/jpeg";
}

// An empty file still returns true with nothing in out, so the caller has to test for that itself.
// When the file cannot be opened, out keeps its old content.
bool readWhole(const std::filesystem::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Photos are megabytes of base64 each: they are appended in place, never copied through
// temporaries.
bool appendPhotoDataURL(std::string& out, const photos::Repo* store, std::int64_t candidateID,
                        const photos::Photo& photo) {
  // An image stored in the record wins over the file. The length 11 is that of "data:image/"; text
  // with any other beginning falls through to the photo store.
  if (photo.DataURL.size() >= 11 && photo.DataURL.starts_with("data:image/")) {
    out += photo.DataURL;
    return true;
  }
  if (store == nullptr || photo.Filename.empty()) return false;
  std::string bytes;
  // Nothing has been added to out up to here, so each false return leaves it exactly as it was.
  // Callers rely on that to treat a failure as "no picture".
  if (!readWhole(store->DrawingFile(candidateID, photo.Filename, kPhotoPixels), bytes) || bytes.empty()) return false;
  out.append("data:").append(mediaTypeOf(bytes)).append(";base64,").append(photos::Base64Encode(bytes));
  return true;
}

// Every photo takes its place in the strip: one that cannot be read (its file missing, no
// photo store) is drawn as an empty box, so the family sees that a picture is missing, and
// the log names the card and the stored file (the element's data-source). The alternative
// text says whose photo it is and which, for readers that cannot see it.
void appendPhotoImgTags(std::string& out, const photos::Repo* store, const candidate::Candidate& c) {
  // A missing photo list and an empty one are treated alike.
  if (!c.Photos || c.Photos->empty()) {
    out += "<p class=\"photos-empty\">אין תמונות</p>";
    return;
  }
  const std::string name = fullName(c);
  const size_t count = c.Photos->size();
  out += "<div class=\"photos\">";
  for (size_t i = 0; i < count; ++i) {
    const photos::Photo& p = (*c.Photos)[i];
    out += "<img src=\"";
    // Marks the place just after the opening quote of src. Cutting back to it on failure leaves
    // src="" in a complete tag, so the photo keeps its place and the numbering of the others
    // holds.
    const size_t before = out.size();
    if (!appendPhotoDataURL(out, store, c.ID, p)) out.resize(before);
    const std::string position = fmt::format("תמונה {} מתוך {}", i + 1, count);
    // A photo without a stored file name is identified by its position, counted from 1: the first
    // photo of card 3 gives "card 3 photo 1".
    const std::string source = p.Filename.empty() ? fmt::format("card {} photo {}", c.ID, i + 1)
                                                  : fmt::format("card {} photo file {}", c.ID, p.Filename);
    // Both attributes are escaped because names and file names are free text; a double quote,
    // common in Hebrew abbreviations, would otherwise end the attribute early.
    out += "\" alt=\"" + pdf::EscapeHTML(name.empty() ? position : name + " — " + position) +
           "\" data-source=\"" + pdf::EscapeHTML(source) + "\" />";
  }
  out += "</div>";
}

using Field = std::string (*)(const candidate::Candidate&);

// How a value is written so that it reads as typed whatever its script (see isolate.hpp).
enum class Kind {
  Text,         // a name, a place: its direction from its first letter
  LeftToRight,  // a phone number, an e-mail address
  FreeText,     // notes: each line a paragraph, each taking its direction from its first letter
};

// The value is a plain function pointer, so a lambda used here cannot capture anything. The label
// is a view and must point to text that outlives the table, as the string literals below do.
struct Row {
  std::string_view label;
  Field value;
  Kind kind = Kind::Text;
};

// Blank values return before the switch, so the direction helpers are handed only trimmed text
// with something in it. Those helpers produce the HTML, and their result must not be escaped
// again.
std::string valueHTML(Kind kind, std::string_view value) {
  const std::string v = pdf::TrimSpace(value);
  if (v.empty()) return std::string(kEmDash);
  switch (kind) {
    case Kind::LeftToRight: return pdf::LeftToRightValueHTML(v);
    case Kind::FreeText: return pdf::ParagraphsHTML(v);
    default: return pdf::TextValueHTML(v);
  }
}

// The brackets around the conditional matter: without them the value and the closing tag would
// belong to the "<td>" branch alone, and a note cell would lose its text. A blank note gets a
// plain cell, since it holds a dash and no paragraphs.
std::string valueCell(const Row& row, std::string_view value) {
  return (row.kind == Kind::FreeText && !pdf::IsBlank(value) ? "<td class=\"note\">" : "<td>") +
         valueHTML(row.kind, value) + "</td>";
}

// A name as a heading or a column head: blank stays blank.
std::string nameHTML(std::string_view name) {
  return pdf::IsBlank(name) ? std::string() : valueHTML(Kind::Text, name);
}

// Rows print in this order. A new field needs one line here, and another in kCompareRows if it
// should also be compared.
const Row kCardRows[] = {
    {"שם", fullName},
    {"מין", [](const candidate::Candidate& c) { return genderText(c.Gender); }},
    {"גיל", cardAge},
    {"תאריך עברי", [](const candidate::Candidate& c) { return c.HebrewBirthLabel; }},
    {"טלפון", [](const candidate::Candidate& c) { return c.Phone; }, Kind::LeftToRight},
    {"טלפון נוסף", [](const candidate::Candidate& c) { return c.Phone2; }, Kind::LeftToRight},
    {"דוא״ל", [](const candidate::Candidate& c) { return c.Email; }, Kind::LeftToRight},
    {"יישוב", [](const candidate::Candidate& c) { return c.City; }},
    {"כתובת", [](const candidate::Candidate& c) { return c.Address; }},
    {"עדה", [](const candidate::Candidate& c) { return c.Community; }},
    {"קהילה", [](const candidate::Candidate& c) { return c.Kehillah; }},
    {"רמת דתיות", [](const candidate::Candidate& c) { return c.Religiosity; }},
    {"סגנון", [](const candidate::Candidate& c) { return c.Style; }},
    {"השכלה", [](const candidate::Candidate& c) { return c.Education; }},
    {"עיסוק", [](const candidate::Candidate& c) { return c.Occupation; }},
    {"מקום עבודה", [](const candidate::Candidate& c) { return c.Workplace; }},
    {"גובה", [](const candidate::Candidate& c) { return heightText(c.HeightCM); }},
    {"אישיות", [](const candidate::Candidate& c) { return c.Personality; }, Kind::FreeText},
    {"תחביבים", [](const candidate::Candidate& c) { return c.Hobbies; }, Kind::FreeText},
    {"הערות שדכן", [](const candidate::Candidate& c) { return c.ShadchanNotes; }, Kind::FreeText},
};

// Kept apart from the card's rows because the selection differs: the second phone, e-mail,
// address, workplace and hobbies are left out, and the age comes from compareAge.
const Row kCompareRows[] = {
    {"שם", fullName},
    {"מין", [](const candidate::Candidate& c) { return genderText(c.Gender); }},
    {"גיל", compareAge},
    {"תאריך עברי", [](const candidate::Candidate& c) { return c.HebrewBirthLabel; }},
    {"טלפון", [](const candidate::Candidate& c) { return c.Phone; }, Kind::LeftToRight},
    {"יישוב", [](const candidate::Candidate& c) { return c.City; }},
    {"עדה", [](const candidate::Candidate& c) { return c.Community; }},
    {"קהילה", [](const candidate::Candidate& c) { return c.Kehillah; }},
    {"רמת דתיות", [](const candidate::Candidate& c) { return c.Religiosity; }},
    {"סגנון", [](const candidate::Candidate& c) { return c.Style; }},
    {"השכלה", [](const candidate::Candidate& c) { return c.Education; }},
    {"עיסוק", [](const candidate::Candidate& c) { return c.Occupation; }},
    {"גובה", [](const candidate::Candidate& c) { return heightText(c.HeightCM); }},
    {"אישיות", [](const candidate::Candidate& c) { return c.Personality; }, Kind::FreeText},
    {"הערות שדכן", [](const candidate::Candidate& c) { return c.ShadchanNotes; }, Kind::FreeText},
};

}  // namespace

// Applies the same dash rule as valueHTML but adds no direction markup.
std::string escape(std::string_view text) {
  const std::string t = pdf::TrimSpace(text);
  return t.empty() ? std::string(kEmDash) : pdf::EscapeHTML(t);
}

std::string escapeRaw(std::string_view text) { return pdf::EscapeHTML(pdf::TrimSpace(text)); }

// Two blank values do not match, so shared gaps are not marked as agreement. "Haifa " and "haifa"
// do match. Two "0" values would match too, but comparePDFHTML skips such a row before asking.
bool valuesMatch(std::string_view a, std::string_view b) {
  const std::string x = pdf::TrimSpace(pdf::LowerText(a));
  const std::string y = pdf::TrimSpace(pdf::LowerText(b));
  return !x.empty() && !y.empty() && x != kEmDash && y != kEmDash && x == y;
}

std::string photoDataURL(const photos::Repo* store, std::int64_t candidateID, const photos::Photo& photo) {
  std::string url;
  // The result can be ignored: a failed append adds nothing, so url stays empty, which is what
  // callers are promised.
  appendPhotoDataURL(url, store, candidateID, photo);
  return url;
}

// The two documents call appendPhotoImgTags directly and so avoid building the large strip as a
// separate string first.
std::string photoImgTags(const photos::Repo* store, const candidate::Candidate& c) {
  std::string html;
  appendPhotoImgTags(html, store, c);
  return html;
}

// Day and month are padded to two digits and the year to four, so 5 March 2026 gives 05/03/2026.
// The date is not checked for validity.
std::string footerDate(std::chrono::year_month_day date) {
  return fmt::format("{:02}/{:02}/{:04}", static_cast<unsigned>(date.day()), static_cast<unsigned>(date.month()),
                     static_cast<int>(date.year()));
}

std::string candidatePDFHTML(const photos::Repo* store, const candidate::Candidate& c, std::string_view date) {
  std::string html(kStyle);
  html += "<div class=\"pdf-wrap\"><h1 class=\"pdf-card-name\">" + nameHTML(c.FirstName + " " + c.LastName) +
          "</h1>";
  appendPhotoImgTags(html, store, c);
  // The value column comes first and the label column last because the style lays the table out
  // left to right, which puts the labels at the right edge. The cells added below must keep that
  // order.
  html += "<table class=\"card\"><colgroup><col style=\"width:72%\" /><col style=\"width:28%\" /></colgroup><tbody>";
  for (const Row& row : kCardRows) {
    const std::string value = row.value(c);
    // The plain text is tested before any markup is added; after valueCell even a blank value
    // would be a dash inside tags. A card with no height therefore has no height row.
    if (isEmptyValue(value)) continue;
    html += "<tr>" + valueCell(row, value) + "<td class=\"field\">" + escapeRaw(row.label) + "</td></tr>";
  }
  html += "</tbody></table>" + footer(date) + "</div>";
  return html;
}

std::string comparePDFHTML(const photos::Repo* store, int score, const candidate::Candidate& a,
                           const candidate::Candidate& b, std::string_view date) {
  std::string html(kStyle);
  html += "<div class=\"pdf-wrap\"><h1 class=\"pdf-title\">השוואת התאמה</h1>";
  // The score is printed as given, with no limit applied, so the caller must pass a percentage.
  html += fmt::format("<div class=\"pdf-score\"><span class=\"pdf-score-value\">{}%</span></div>", score);
  html += "<table class=\"pair-head\"><colgroup><col style=\"width:50%\" /><col style=\"width:50%\" /></colgroup><tr>";
  // The list holds pointers because a list of candidates would copy both records, embedded photos
  // included. The order puts A on the left, as in the table below.
  for (const candidate::Candidate* c : {&a, &b}) {
    html += "<td><h2 class=\"name\">" + nameHTML(fullName(*c)) + "</h2>";
    appendPhotoImgTags(html, store, *c);
    html += "</td>";
  }
  html += "</tr></table>";
  // The widths add up to 100%, and the order of A, B and label must match the cells written for
  // each row. The names sit in a thead of their own so that the header can repeat on each page of
  // a long comparison.
  html += "<table class=\"compare\"><colgroup><col style=\"width:41%\" /><col style=\"width:41%\" />"
          "<col style=\"width:18%\" /></colgroup><thead><tr><th>" +
          nameHTML(fullName(a)) + "</th><th>" + nameHTML(fullName(b)) +
          "</th><th class=\"field\">שדה</th></tr></thead><tbody>";
  for (const Row& row : kCompareRows) {
    const std::string va = row.value(a);
    const std::string vb = row.value(b);
    // A row is dropped only when both sides are empty. If A has a height of 165 and B has none,
    // the row stays and B's cell shows a dash, so the gap is visible.
    if (isEmptyValue(va) && isEmptyValue(vb)) continue;
    // Agreement is judged on the text produced for each side, before markup. Genders are thus
    // compared as translated words and heights with their unit.
    html += valuesMatch(va, vb) ? "<tr class=\"match\">" : "<tr>";
    html += valueCell(row, va) + valueCell(row, vb) + "<td class=\"field\">" + escapeRaw(row.label) + "</td></tr>";
  }
  html += "</tbody></table>" + footer(date) + "</div>";
  return html;
}

}  // namespace kelvarinth::app
