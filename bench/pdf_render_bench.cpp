// Renders the two-card comparison document through the pdf pipeline, or writes the same
// document in logical order for another HTML-to-PDF program to render.
//   pdf_render_bench render PHOTO_DIR OUT.pdf [REPEAT]   times Render, writes the PDF
//   pdf_render_bench html PHOTO_DIR OUT.html FONT.ttf     the logical-order document
// PHOTO_DIR holds a1.jpg a2.jpg a3.jpg b1.jpg b2.jpg b3.jpg.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "pdf/document.hpp"
#include "pdf/escape.hpp"
#include "pdf/render.hpp"

namespace {

namespace pdf = kelvarinth::pdf;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

// The comparison's style block, rule for rule.
constexpr std::string_view kStyle = R"(
<style>
/* The tables run left to right with the field column on the right: right-to-left tables
   leave gaps and clip cells in the PDF, and the field column still ends up on the right. */
.pdf-wrap{font-size:10.5pt;color:#0f172a;width:100%;}
.pdf-title{text-align:center;font-size:16pt;font-weight:800;margin:0 0 2px 0;color:#0e7490;}
.pdf-score{text-align:center;margin:0 0 10px 0;}
.pdf-score-value{font-size:22pt;font-weight:800;color:#0f766e;background:#ecfdf5;border:1px solid #99f6e4;border-radius:10px;padding:2px 14px;}
.pdf-card-name{font-size:15pt;font-weight:800;margin:0 0 8px 0;}
.photos{margin:0 0 8px 0;}
.photos img{width:64px;height:64px;object-fit:cover;border-radius:8px;border:1px solid #cbd5e1;margin:0 4px 4px 0;}
.photos-empty{color:#94a3b8;font-size:9pt;margin:0 0 8px 0;}
.pair-head{width:100%;border-collapse:collapse;table-layout:fixed;direction:ltr;margin:0 0 10px 0;}
.pair-head td{width:50%;vertical-align:top;border:1px solid #e2e8f0;background:#f8fafc;padding:8px;text-align:right;}
.pair-head .name{font-size:12pt;font-weight:800;margin:0 0 6px 0;text-align:right;}
table.compare,table.card{width:100%;border-collapse:collapse;table-layout:fixed;direction:ltr;font-size:10pt;}
table.compare th,table.card th{background:#0e7490;color:#fff;font-weight:700;padding:6px 5px;border:1px solid #0e7490;text-align:right;}
table.compare td,table.card td{padding:5px;border:1px solid #e2e8f0;vertical-align:top;text-align:right;overflow-wrap:anywhere;word-break:break-word;}
table.compare tbody tr:nth-child(even) td,table.card tbody tr:nth-child(even) td{background:#f8fafc;}
table.compare td.field,table.compare th.field,table.card td.field,table.card th.field{color:#334155;font-weight:700;background:#e2e8f0 !important;}
table.compare tr.match td{background:#ecfdf5 !important;}
table.compare tr.match td.field{background:#d1fae5 !important;}
.pdf-foot{margin-top:12px;font-size:8pt;color:#94a3b8;text-align:center;}
</style>
)";

struct Card {
  std::string name, gender, age, hebrewDate, phone, city, community, kehillah, religiosity, style, education,
      occupation, height, personality, notes;
  std::vector<std::string> photos;  // data URLs
};

std::string photoStrip(const Card& c) {
  std::string out = "<div class=\"photos\">";
  for (const auto& url : c.photos) out += "<img src=\"" + url + "\" />";
  return out + "</div>";
}

std::string compareBody(const Card& a, const Card& b, int score) {
  std::string html(kStyle);
  html += "<div class=\"pdf-wrap\"><div class=\"pdf-title\">השוואת התאמה</div>";
  html += fmt::format("<div class=\"pdf-score\"><span class=\"pdf-score-value\">{}%</span></div>", score);
  html += "<table class=\"pair-head\"><colgroup><col style=\"width:50%\" /><col style=\"width:50%\" /></colgroup><tr>";
  for (const Card* c : {&a, &b}) {
    html += "<td><div class=\"name\">" + pdf::EscapeHTML(c->name) + "</div>" + photoStrip(*c) + "</td>";
  }
  html += "</tr></table><table class=\"compare\"><colgroup><col style=\"width:41%\" /><col style=\"width:41%\" />"
          "<col style=\"width:18%\" /></colgroup><thead><tr><th>" +
          pdf::EscapeHTML(a.name) + "</th><th>" + pdf::EscapeHTML(b.name) +
          "</th><th class=\"field\">שדה</th></tr></thead><tbody>";
  const std::pair<const char*, std::string Card::*> rows[] = {
      {"שם", &Card::name},           {"מין", &Card::gender},           {"גיל", &Card::age},
      {"תאריך עברי", &Card::hebrewDate}, {"טלפון", &Card::phone},       {"יישוב", &Card::city},
      {"עדה", &Card::community},     {"קהילה", &Card::kehillah},       {"רמת דתיות", &Card::religiosity},
      {"סגנון", &Card::style},       {"השכלה", &Card::education},      {"עיסוק", &Card::occupation},
      {"גובה", &Card::height},       {"אישיות", &Card::personality},   {"הערות שדכן", &Card::notes},
  };
  for (const auto& [label, field] : rows) {
    const std::string& va = a.*field;
    const std::string& vb = b.*field;
    html += va == vb ? "<tr class=\"match\">" : "<tr>";
    html += "<td>" + pdf::EscapeHTML(va) + "</td><td>" + pdf::EscapeHTML(vb) + "</td><td class=\"field\">" +
            pdf::EscapeHTML(label) + "</td></tr>";
  }
  html += "</tbody></table><div class=\"pdf-foot\">הופק מתוכנת קלברינת · 14/12/2026</div></div>";
  return html;
}

std::string body(const std::string& photoDir) {
  auto photos = [&](char prefix) {
    std::vector<std::string> urls;
    for (int i = 1; i <= 3; ++i) {
      urls.push_back("data:image/jpeg;base64," + base64(readFile(fmt::format("{}/{}{}.jpg", photoDir, prefix, i))));
    }
    return urls;
  };
  Card a{"דוד לוי", "זכר", "27", "י״ב בתשרי תשנ״ח", "050-1234567", "ירושלים", "אשכנזי", "גור", "חרדי", "ישיבתי",
         "ישיבה גבוהה", "אברך", "178 ס״מ", "שקט, רציני ובעל חוש הומור עדין; אוהב ללמוד ולעזור לאחרים",
         "מחפש בחורה יראת שמיים, שמחה ובעלת מידות טובות. המשפחה מבקשת פגישה ראשונה בירושלים.", photos('a')};
  Card b{"שרה כהן", "נקבה", "24", "ג׳ באדר תשס״א", "052-7654321", "בני ברק", "אשכנזי", "גור", "חרדי", "מודרני",
         "סמינר", "גננת", "165 ס״מ", "חמה, פתוחה ואוהבת ילדים; מתנדבת בארגון חסד בשכונה",
         "מעדיפה בחור שלומד וגם עובד. אפשר לתאם דרך האם בשעות הערב.", photos('b')};
  return compareBody(a, b, 87);
}

pdf::Options exportOptions() {
  pdf::Options o = pdf::DefaultOptions();
  o.Title = "השוואת התאמה - דוד לוי / שרה כהן";
  o.Lang = "he";
  o.Direction = "rtl";
  o.StripedRows = false;
  o.MarginLeft = o.MarginRight = o.MarginTop = o.MarginBottom = 10;
  return o;
}

int render(const std::string& photoDir, const std::string& out, int repeat) {
  const std::string html = body(photoDir);
  std::vector<double> ms;
  std::string bytes;
  for (int i = 0; i < repeat; ++i) {
    const auto start = std::chrono::steady_clock::now();
    bytes = pdf::Render(html, exportOptions());
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::ofstream(out, std::ios::binary) << bytes;
  std::ranges::sort(ms);
  std::cout << fmt::format("render: {} runs, body {} bytes, pdf {} bytes, min {:.1f} ms, median {:.1f} ms\n", repeat,
                           html.size(), bytes.size(), ms.front(), ms[ms.size() / 2]);
  return 0;
}

int writeLogicalDocument(const std::string& photoDir, const std::string& out, const std::string& font) {
  pdf::Options o = exportOptions();
  o.FontFamily = "HePDF";
  o.FontFallbacks = {"HePDF", "Noto Sans Hebrew", "Arial", "sans-serif"};
  // The same page and font for the other program: A4, 10 mm margins, the same face.
  o.ExtraCSS = fmt::format("@font-face{{font-family:\"HePDF\";src:url(\"file://{}\")}}\n@page{{size:A4;margin:10mm}}\n",
                           font);
  std::ofstream(out, std::ios::binary) << pdf::BuildDocumentHTML(body(photoDir), o);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 3 && args[0] == "render") return render(args[1], args[2], args.size() > 3 ? std::stoi(args[3]) : 1);
    if (args.size() == 4 && args[0] == "html") return writeLogicalDocument(args[1], args[2], args[3]);
    std::cerr << "usage: pdf_render_bench render PHOTO_DIR OUT.pdf [REPEAT] | html PHOTO_DIR OUT.html FONT.ttf\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "pdf_render_bench: " << e.what() << "\n";
    return 1;
  }
}
