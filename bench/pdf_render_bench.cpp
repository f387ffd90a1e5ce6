// Renders the two-card comparison document through the pdf pipeline, or writes the same
// document in logical order for another HTML-to-PDF program to render.
//   pdf_render_bench render PHOTO_DIR OUT.pdf [REPEAT]   times Render, writes the PDF
//   pdf_render_bench html PHOTO_DIR OUT.html FONT.ttf     the logical-order document
//   pdf_render_bench note OUT.pdf OUT.html FONT.ttf       a long Hebrew note, ours and logical
//   pdf_render_bench showcase PHOTO_DIR OUT.pdf            14 photos and long notes, to look at
//   pdf_render_bench copies PHOTO_DIR                      the program's viewer copies of the photos
// PHOTO_DIR holds a1.jpg a2.jpg a3.jpg b1.jpg b2.jpg b3.jpg. Once `copies` has made
// PHOTO_DIR/display/, `render` draws from those copies, as the program's documents do once a
// card has been shown (the HTML for the other program keeps the originals).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/documents.hpp"
#include "photos/display.hpp"
#include "pdf/document.hpp"
#include "pdf/render.hpp"

namespace {

namespace pdf = kelvarinth::pdf;
namespace app = kelvarinth::app;
namespace candidate = kelvarinth::candidate;
namespace photos = kelvarinth::photos;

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

candidate::Candidate card(std::string first, std::string last, std::string gender, std::int64_t hebrewAge,
                          std::string hebrewLabel, std::string phone, std::string city, std::string community,
                          std::string kehillah, std::string religiosity, std::string style, std::string education,
                          std::string occupation, std::int64_t height, std::string personality, std::string notes,
                          std::vector<photos::Photo> photos) {
  candidate::Candidate c;
  c.FirstName = std::move(first);
  c.LastName = std::move(last);
  c.Gender = std::move(gender);
  c.HebrewAge = hebrewAge;
  c.HebrewBirthLabel = std::move(hebrewLabel);
  c.Phone = std::move(phone);
  c.City = std::move(city);
  c.Community = std::move(community);
  c.Kehillah = std::move(kehillah);
  c.Religiosity = std::move(religiosity);
  c.Style = std::move(style);
  c.Education = std::move(education);
  c.Occupation = std::move(occupation);
  c.HeightCM = height;
  c.Personality = std::move(personality);
  c.ShadchanNotes = std::move(notes);
  c.Photos = std::move(photos);
  return c;
}

// The viewer copy of a photo when `copies` made one, else the photo itself.
std::string photoFile(const std::string& photoDir, const std::string& name, bool copies) {
  const std::string copy = fmt::format("{}/display/{}.jpg", photoDir, name);
  if (copies && std::ifstream(copy)) return copy;
  return fmt::format("{}/{}.jpg", photoDir, name);
}

// The program's own comparison document for two full cards with three photos each.
std::string body(const std::string& photoDir, bool copies = false) {
  auto photoList = [&](char prefix) {
    std::vector<photos::Photo> list;
    for (int i = 1; i <= 3; ++i) {
      photos::Photo p;
      p.DataURL = "data:image/jpeg;base64," + base64(readFile(photoFile(photoDir, fmt::format("{}{}", prefix, i), copies)));
      list.push_back(std::move(p));
    }
    return list;
  };
  const auto a = card("דוד", "לוי", "male", 27, "י״ב בתשרי תשנ״ח", "050-1234567", "ירושלים", "אשכנזי", "גור", "חרדי",
                      "ישיבתי", "ישיבה גבוהה", "אברך", 178, "שקט, רציני ובעל חוש הומור עדין; אוהב ללמוד ולעזור לאחרים",
                      "מחפש בחורה יראת שמיים, שמחה ובעלת מידות טובות. המשפחה מבקשת פגישה ראשונה בירושלים.",
                      photoList('a'));
  const auto b = card("שרה", "כהן", "female", 24, "ג׳ באדר תשס״א", "052-7654321", "בני ברק", "אשכנזי", "גור", "חרדי",
                      "מודרני", "סמינר", "גננת", 165, "חמה, פתוחה ואוהבת ילדים; מתנדבת בארגון חסד בשכונה",
                      "מעדיפה בחור שלומד וגם עובד. אפשר לתאם דרך האם בשעות הערב.", photoList('b'));
  return app::comparePDFHTML(nullptr, 87, a, b, "14/12/2026");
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
  const std::string html = body(photoDir, true);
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

// Several paragraphs of a matchmaker's note, in a box as wide as the card's value column.
std::string longNote() {
  const std::vector<std::string> sentences = {
      "בחור רציני (מאוד!) ונעים, לומד בישיבה גבוהה בירושלים כבר שש שנים ומשלב לימוד עם עבודה חלקית.",
      "המשפחה מבקשת פגישה ראשונה בשעות הערב, ואפשר לתאם דרך האם או דרך הרב של הקהילה.",
      "גובהו 178 ס״מ, הוא אוהב טיולים בטבע, קריאה והתנדבות בארגון חסד שכונתי בכל יום שישי.",
      "חשוב לו שהבית יהיה פתוח לאורחים ושמח, ושבת תהיה זמן משפחתי של שירה ולימוד משותף.",
  };
  std::string text;
  for (int p = 0; p < 6; ++p) {
    for (int k = 0; k < 4; ++k) text += sentences[(p + k) % sentences.size()] + " ";
  }
  return text;
}

// The comparison at a real matchmaker's scale: 14 photos of the first card (the six
// photos in turn, so some are drawn twice), long notes on both sides, a long name.
int writeShowcase(const std::string& photoDir, const std::string& out) {
  std::vector<photos::Photo> many;
  const char* names[] = {"a1", "a2", "a3", "b1", "b2", "b3"};
  for (int i = 0; i < 14; ++i) {
    photos::Photo p;
    p.DataURL = "data:image/jpeg;base64," + base64(readFile(fmt::format("{}/{}.jpg", photoDir, names[i % 6])));
    many.push_back(std::move(p));
  }
  // An international phone number, a Latin degree inside Hebrew, a note of several paragraphs.
  candidate::Candidate a = card("דוד", "לוי", "male", 27, "י״ב בתשרי תשנ״ח", "+972 52-765-4321", "ירושלים", "אשכנזי",
                                "גור", "חרדי", "ישיבתי", "תואר שני (M.Sc.)", "אברך", 178, "בחור רציני (מאוד!) ונעים",
                                "פסקה ראשונה.\nפסקה שנייה, dana@example.com.\n" + longNote(), std::move(many));
  candidate::Candidate b = card("Michael", "לוי", "female", 24, "ג׳ באדר תשס״א", "052-7654321", "בני ברק", "אשכנזי", "גור",
                                "חרדי", "מודרני", "סמינר", "גננת", 165, "Kind and calm; profiles of both families attached",
                                longNote() + longNote(), {});
  b.Occupation = std::string(150, 'x') + " https://example.com/" + std::string(380, 'p');
  const std::string html = app::comparePDFHTML(nullptr, 87, a, b, "14/12/2026");
  pdf::Options o = exportOptions();
  std::ofstream(out, std::ios::binary) << pdf::Render(html, o);
  return 0;
}

int writeNote(const std::string& pdfOut, const std::string& htmlOut, const std::string& font) {
  const std::string body = "<div style=\"width:120mm;font-size:10.5pt;line-height:1.45\">" + longNote() + "</div>";
  std::ofstream(pdfOut, std::ios::binary) << pdf::Render(body, exportOptions());
  pdf::Options o = exportOptions();
  o.FontFamily = "HePDF";
  o.FontFallbacks = {"HePDF", "Noto Sans Hebrew", "Arial", "sans-serif"};
  o.ExtraCSS = fmt::format("@font-face{{font-family:\"HePDF\";src:url(\"file://{}\")}}\n@page{{size:A4;margin:10mm}}\n",
                           font);
  std::ofstream(htmlOut, std::ios::binary) << pdf::BuildDocumentHTML(body, o);
  return 0;
}

// What the program keeps beside each stored photo for the viewer, made once.
int makeCopies(const std::string& photoDir) {
  std::filesystem::create_directories(photoDir + "/display");
  const auto start = std::chrono::steady_clock::now();
  for (const char* name : {"a1", "a2", "a3", "b1", "b2", "b3"}) {
    const auto copy = photos::MakeDisplayCopy(readFile(fmt::format("{}/{}.jpg", photoDir, name)),
                                              photos::LongEdge(photos::DisplaySize::Viewer));
    std::ofstream(fmt::format("{}/display/{}.jpg", photoDir, name), std::ios::binary) << copy.bytes;
  }
  std::cout << fmt::format("viewer copies of six photos: {:.0f} ms (made once per photo)\n",
                           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 3 && args[0] == "render") return render(args[1], args[2], args.size() > 3 ? std::stoi(args[3]) : 1);
    if (args.size() == 4 && args[0] == "html") return writeLogicalDocument(args[1], args[2], args[3]);
    if (args.size() == 4 && args[0] == "note") return writeNote(args[1], args[2], args[3]);
    if (args.size() == 3 && args[0] == "showcase") return writeShowcase(args[1], args[2]);
    if (args.size() == 2 && args[0] == "copies") return makeCopies(args[1]);
    std::cerr << "usage: pdf_render_bench render PHOTO_DIR OUT.pdf [REPEAT] | html PHOTO_DIR OUT.html FONT.ttf"
                 " | note OUT.pdf OUT.html FONT.ttf\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "pdf_render_bench: " << e.what() << "\n";
    return 1;
  }
}
