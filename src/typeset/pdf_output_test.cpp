// The PDF itself, checked with the tools a reader of the file would trust.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include <zlib.h>

#include "temp_home.hpp"
#include "typeset/typeset.hpp"

namespace kelvarinth::typeset {
namespace {

// Has to be installed where the tests run. conversion() serves its bytes under the name
// fonts/he.ttf.
constexpr char kHebrewFont[] = "/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf";

// Returns what the command prints on both output streams, because tools report warnings on the
// error stream and the tests search for them. The exit status is not looked at, and a pipe that
// cannot be opened gives an empty string.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  // Bytes are appended by count, so zero bytes survive; the raw image from pdftoppm needs that.
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

class PdfOutput : public ::testing::Test {
 protected:
  testsupport::TempHome home;

  // Each call in a test overwrites the same file, so read all you need from one PDF before writing
  // the next. The stream is a temporary that closes at the end of its statement, so the file is
  // complete when the path is returned.
  std::string write(const std::string& pdf) {
    std::string path = (home.Root() / "out.pdf").string();
    std::ofstream(path, std::ios::binary) << pdf;
    return path;
  }

  static std::string html(const std::string& body) {
    return std::string("<html dir=rtl><head><style>@font-face{font-family:\"HePDF\";src:url(\"fonts/he.ttf\")}"
                       "body{font-family:\"HePDF\",sans-serif;font-size:11pt;margin:0;direction:rtl}"
                       "h1,h2{page-break-after:avoid}</style></head><body>") +
           body + "</body></html>";
  }

  static Conversion conversion() {
    Conversion c;
    std::ifstream f(kHebrewFont, std::ios::binary);
    // Static because the asset callback hands out views into it, and they must stay valid after
    // this function returns. The file is read on the first call only.
    static std::string font((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    c.assets = [](std::string_view p) -> std::optional<std::string_view> {
      if (p == "fonts/he.ttf") return std::string_view(font);
      return std::nullopt;
    };
    c.fallbackFonts = {"fonts/he.ttf"};
    return c;
  }
};

TEST_F(PdfOutput, PagesSizeTitleFontsAndReadingOrder) {
  Document d;
  d.pageWidth = 419.53;
  d.pageHeight = 595.28;
  d.marginTop = d.marginBottom = d.marginLeft = d.marginRight = 28.35;
  d.title = "כרטיס report";
  // The break after the third block puts the last paragraph on a page of its own, which makes the
  // two pages expected below.
  std::string body = "<h1>סיטרכ</h1><p>ונחנא 178 מ״ס Hello</p><p style='page-break-after:always'>ב</p><p>ג</p>";
  std::string path = write(RenderPDF(html(body), d, conversion()));

  std::string info = run("pdfinfo " + path);
  // pdfinfo pads its labels to a column, so the spaces are part of the text to match.
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size:       419.53 x 595.28 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("Title:           כרטיס report"), std::string::npos) << info;
  EXPECT_EQ(info.find("Producer"), std::string::npos) << "the title is the only information entry";

  std::string fonts = run("pdffonts " + path);
  // A subset font carries a prefix and a plus sign before its name. The three yes columns below
  // are embedded, subset and with a Unicode map.
  EXPECT_NE(fonts.find("+NotoSansHebrew-Regular"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("yes yes yes"), std::string::npos) << "embedded as a subset: " << fonts;

  // pdftotext gives right-to-left text back in logical order: the words read correctly.
  std::string text = run("pdftotext -layout " + path + " -");
  EXPECT_NE(text.find("כרטיס"), std::string::npos) << text;
  EXPECT_NE(text.find("אנחנו"), std::string::npos) << text;

  std::string check = run("qpdf --check " + path);
  EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
  EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
}

TEST_F(PdfOutput, OutlineLinksAndPageMode) {
  Document d;
  d.title = "t";
  d.outline = true;
  // The links stand on the first page and their headings on the second, so each link refers to a
  // destination that is drawn later.
  std::string body =
      "<ul><li><a href='#h1'>אבמ</a></li><li><a href='#h2'>קרפ</a></li></ul>"
      "<div style='page-break-after:always'></div>"
      "<h1 id='h1'>אבמ</h1><p>א</p><h2 id='h2'>קרפ</h2><h3 style='bookmark-level:none'>אל</h3>";
  std::string path = write(RenderPDF(html(body), d, conversion()));
  std::string check = run("qpdf --check " + path);
  EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
  EXPECT_EQ(check.find("WARNING"), std::string::npos) << "link tags leave no damaged xref: " << check;

  std::string json = run("qpdf --json --json-key=outlines --json-key=pages " + path);
  EXPECT_NE(json.find("\"title\": \"אבמ\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"title\": \"קרפ\""), std::string::npos) << json;
  EXPECT_EQ(json.find("\"title\": \"אל\""), std::string::npos) << "bookmark-level none stays out";
  // This form unpacks streams and objects, so that names in the file can be found by a plain text
  // search.
  std::string root = run("qpdf --qdf --object-streams=disable " + path + " -");
  EXPECT_NE(root.find("/UseOutlines"), std::string::npos);
  EXPECT_NE(root.find("/Link"), std::string::npos) << "contents entries are links";
  EXPECT_NE(root.find("/Dest"), std::string::npos) << "links go to destinations";

  // The same document with the flag off must lose both the outline and the page mode that opens
  // it. The first file is overwritten here, but its output is already held in strings.
  d.outline = false;
  std::string plain = run("qpdf --qdf --object-streams=disable " + write(RenderPDF(html(body), d, conversion())) + " -");
  EXPECT_EQ(plain.find("/UseOutlines"), std::string::npos);
  EXPECT_EQ(plain.find("/Outlines"), std::string::npos);
}

TEST_F(PdfOutput, ImagesAreCroppedToTheirRoundedBoxAndJpegIsEmbeddedAsItIs) {
  using Rgb = std::array<int, 3>;
  // The limits are wide because JPEG does not keep colours exactly.
  auto blue = [](Rgb c) { return c[0] < 60 && c[1] < 60 && c[2] > 200; };
  auto white = [](Rgb c) { return c[0] > 240 && c[1] > 240 && c[2] > 240; };
  struct Case {
    std::string src, listed;  // how pdfimages lists the embedded image
  };
  const Case cases[] = {
      // 32x16: a red quarter, a blue half, a green quarter.
      {"data:image/jpeg;base64,/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAIBAQEBAQIBAQECAgICAgQDAgICAgUEBAMEBgUGBgYFBgYGBwkIBgcJBwYGCAsICQoKCgoKBggLDAsKDAkKCgr/2wBDAQICAgICAgUDAwUKBwYHCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgr/wAARCAAQACADAREAAhEBAxEB/8QAFgABAQEAAAAAAAAAAAAAAAAACAkA/8QAFBABAAAAAAAAAAAAAAAAAAAAAP/EABcBAQEBAQAAAAAAAAAAAAAAAAoACQj/xAAUEQEAAAAAAAAAAAAAAAAAAAAA/9oADAMBAAIRAxEAPwAXuU2/ghlUDXskvIFmynTXdSHUCGVQNeyS8gWbKd//2Q==",
       "32    16  rgb     3   8  jpeg"},
      // The same stripes as decoded pixels.
      {"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAACAAAAAQCAIAAAD4YuoOAAAAKUlEQVQ4y2P8z4AdMDLgksEB/jNiFWYizRTSwagFoxaMWjBqwagF1AAALBADH+SNtQgAAAAASUVORK5CYII=",
       "32    16  rgb     3   8  image"},
  };
  for (const Case& c : cases) {
    Document d;
    d.pageWidth = d.pageHeight = 100;
    // To cover 64 by 64, the 32 by 16 picture is scaled by the larger of 2 and 4, giving 128 by
    // 64. Centred, it runs from -32 to 96: red ends at 0, blue fills 0 to 64 and green starts at
    // 64.
    std::string html = "<html><body style='margin:0'><img src='" + c.src +
                       "' style='display:block;width:64pt;height:64pt;object-fit:cover;border-radius:16pt'></body></html>";
    std::string path = write(RenderPDF(html, d, conversion()));
    std::string images = run("pdfimages -list " + path);
    EXPECT_NE(images.find(c.listed), std::string::npos) << images;

    // At 72 dpi one pixel is one point. Covering the square box, the image is drawn 128
    // wide and only its blue middle shows (stretched, red and green would); the rounded
    // corners and everything outside the box stay white.
    std::string ppm = run("pdftoppm -r 72 " + path);
    // Stops the test on a mismatch, since pixel() below relies on this exact header and does not
    // check its index.
    ASSERT_EQ(ppm.rfind("P6\n100 100\n255\n", 0), 0u) << ppm.substr(0, 20);
    auto pixel = [&](int x, int y) {
      // The header takes 3 + 8 + 4 = 15 bytes, then come rows of 100 pixels with 3 bytes each.
      // Pixel (4, 32) starts at 15 + 3204 * 3 = 9627.
      size_t at = 15 + (static_cast<size_t>(y) * 100 + x) * 3;
      // Going through uint8_t keeps bright values positive where char is signed: 200 would
      // otherwise read as -56.
      return Rgb{static_cast<uint8_t>(ppm[at]), static_cast<uint8_t>(ppm[at + 1]), static_cast<uint8_t>(ppm[at + 2])};
    };
    struct Probe {
      int x, y;
      const char* what;
      bool (*ok)(Rgb);
    };
    // The corner probes lie outside the 16pt arc. The centre of pixel (1, 1) is 14.5 away from the
    // arc's centre in both directions, about 20.5 in all, and (62, 62) mirrors it.
    const Probe probes[] = {
        {4, 32, "left of the box", blue},  {60, 32, "right of the box", blue},
        {1, 1, "rounded corner", white},    {62, 62, "rounded corner", white},
        {80, 32, "beside the box", white},  {32, 80, "below the box", white},
    };
    for (const Probe& p : probes) {
      Rgb got = pixel(p.x, p.y);
      EXPECT_TRUE(p.ok(got)) << c.listed << ": " << p.what << " at " << p.x << "," << p.y << ": " << got[0] << " "
                             << got[1] << " " << got[2];
    }
  }
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A PNG header that claims `w` x `h` pixels, with nothing behind it.
std::string pngHeaderOnly(uint32_t w, uint32_t h) {
  // The chunk type is kept in the same string as the data because a PNG checksum covers both, but
  // not the length before them.
  std::string chunk = "IHDR";
  for (uint32_t v : {w, h}) {
    for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>((v >> shift) & 0xff);
  }
  // The length is given because the text holds zero bytes, at which a plain literal would end.
  chunk += std::string("\x08\x02\x00\x00\x00", 5);
  uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), chunk.size()));
  // The last four bytes are the chunk length, 13: two sizes of 4 bytes and the 5 bytes after them,
  // with the type not counted.
  std::string out("\x89PNG\r\n\x1a\n\x00\x00\x00\x0d", 12);
  out += chunk;
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((crc >> shift) & 0xff);
  return out;
}

// A JPEG with an Exif block whose orientation says "turn right to view".
std::string withOrientation(const std::string& jpeg, int orientation) {
  std::string tiff("MM\x00\x2a\x00\x00\x00\x08\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01\x00", 19);
  tiff += static_cast<char>(orientation);
  tiff += std::string(6, '\0');
  std::string app1 = "Exif" + std::string(2, '\0') + tiff;
  // A JPEG segment length includes its own two bytes. The block is 6 + 26 = 32 bytes here, so 34
  // is written, high byte first.
  size_t length = app1.size() + 2;
  // The new segment goes right behind the two-byte start marker, and the rest of the photo follows
  // unchanged.
  return jpeg.substr(0, 2) + "\xFF\xE1" + static_cast<char>(length >> 8) + static_cast<char>(length & 0xff) + app1 +
         jpeg.substr(2);
}

TEST_F(PdfOutput, PhotosAreEmbeddedAtTheSizeTheyAreDrawnOnceAndUpright) {
  const std::string dir = home.Root().string();
  // A 3000x2000 photo drawn 48pt wide, twice, and a 40x20 one that a phone stored on its side.
  run("convert -size 3000x2000 gradient:red-blue -quality 90 " + dir + "/big.jpg");
  run("convert -size 40x20 xc:red -quality 90 " + dir + "/side.jpg");
  const std::string side = withOrientation(readAll(dir + "/side.jpg"), 6);
  std::ofstream(dir + "/side6.jpg", std::ios::binary) << side;
  std::string img = "<img style='width:48pt;height:32pt' src='" + dir + "/big.jpg'>";
  std::string path = write(RenderPDF(html("<p>" + img + img + "</p><p><img src='" + dir + "/side6.jpg'></p>"), Document{},
                                     conversion()));
  std::string list = run("pdfimages -list " + path);
  std::istringstream in(list);
  std::string line;
  std::set<std::string> objects;
  std::vector<std::pair<int, int>> sizes;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string page, num, type, color, comp, bpc, enc, interp, object;
    int w = 0, h = 0;
    // The heading and the dashed rule of the table do not parse as numbers in these columns and
    // are skipped, which leaves one row for each drawn image.
    if (!(ls >> page >> num >> type >> w >> h >> color >> comp >> bpc >> enc >> interp >> object) || page == "page") continue;
    // Rows that show the same embedded image repeat its object number, so the set counts what is
    // really stored in the file.
    objects.insert(object);
    sizes.emplace_back(w, h);
  }
  // The size checks below index into this list, so a wrong count has to end the test here.
  ASSERT_EQ(sizes.size(), 3u) << list;
  EXPECT_EQ(objects.size(), 2u) << "the photo drawn twice is embedded once\n" << list;
  // 48pt at 300 dpi is 200 device pixels; twice that at most.
  EXPECT_LE(sizes[0].first, 401) << list;  // (rounded up from the height)
  EXPECT_GE(sizes[0].first, 200) << list;
  // The photo is stored 40 wide and 20 high, so a quarter turn swaps the two.
  EXPECT_EQ(sizes[2], std::make_pair(20, 40)) << "turned upright\n" << list;
  EXPECT_EQ(run("qpdf --check " + path).find("WARNING"), std::string::npos);
}

TEST_F(PdfOutput, BadPhotosBecomePlaceholdersAndAreNamedInTheLog) {
  const std::string dir = home.Root().string();
  run("convert -size 600x400 gradient:red-blue -quality 90 " + dir + "/whole.jpg");
  const std::string whole = readAll(dir + "/whole.jpg");
  run("convert -size 8x8 xc:red xc:blue -loop 0 " + dir + "/anim.gif");
  struct Case {
    std::string name, bytes;
    bool drawn;
  };
  // The cases fail in different ways: data that stops halfway, a 33-byte file that claims 400
  // million pixels, a damaged body behind a plausible start, and a web page named as a photo. The
  // animation is the one that must be drawn.
  const Case cases[] = {
      {"truncated.jpg", whole.substr(0, whole.size() / 2), false},
      {"bomb.png", pngHeaderOnly(20000, 20000), false},
      {"anim.gif", readAll(dir + "/anim.gif"), true},  // its first frame
      {"garbage.webp", std::string("RIFF\x10\x00\x00\x00WEBPVP8 garbage-garbage", 29), false},
      {"page.jpg", "<!doctype html><html><body>Not found</body></html>", false},
  };
  for (const Case& c : cases) {
    const std::string file = dir + "/" + c.name;
    std::ofstream(file, std::ios::binary) << c.bytes;
    std::vector<std::string> warnings;
    Conversion conv = conversion();
    conv.warn = [&](const std::string& m) { warnings.push_back(m); };
    const std::string body = "<p>before</p><img style='width:60pt;height:60pt' src='" + file + "'><p>after</p>";
    const std::string path = write(RenderPDF(html(body), Document{}, conv));
    EXPECT_EQ(run("qpdf --check " + path).find("WARNING"), std::string::npos) << c.name;
    // Text behind the picture shows that a bad photo costs only its own box and not the rest of
    // the document.
    EXPECT_NE(run("pdftotext " + path + " -").find("after"), std::string::npos) << c.name << ": the document goes on";
    // Either encoding counts as embedded. With no image in the file the listing has only its
    // heading, which holds neither word.
    const bool embedded = run("pdfimages -list " + path).find(" image ") != std::string::npos ||
                          run("pdfimages -list " + path).find(" jpeg ") != std::string::npos;
    EXPECT_EQ(embedded, c.drawn) << c.name;
    if (c.drawn) {
      EXPECT_TRUE(warnings.empty()) << c.name;
    } else {
      // The next line reads the first entry, so the count has to be settled before it.
      ASSERT_EQ(warnings.size(), 1u) << c.name;
      EXPECT_NE(warnings[0].find(file), std::string::npos) << "the log names the photo: " << warnings[0];
    }
  }
}

TEST_F(PdfOutput, APlaceholderIsNamedByItsElementOnceForEachName) {
  // Two cards may show the same missing file; each is named, and a name only once.
  std::vector<std::string> warnings;
  Conversion conv = conversion();
  conv.warn = [&](const std::string& m) { warnings.push_back(m); };
  // The tag is left open so that each use below can add its own data-source and close it.
  const std::string img = "<img style='width:20pt;height:20pt' src=''";
  const std::string body = img + " data-source='card 7 photo file gone.jpg'>" + img +
                           " data-source='card 8 photo file gone.jpg'>" + img + " data-source='card 7 photo file gone.jpg'>";
  const std::string path = write(RenderPDF(html(body), Document{}, conv));
  // Comparing the whole list fixes the order, the wording and the count: three pictures named 7, 8
  // and 7 give two messages, because the painter remembers the names it has reported.
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "image card 7 photo file gone.jpg is drawn as a placeholder: cannot be read",
                          "image card 8 photo file gone.jpg is drawn as a placeholder: cannot be read"}));
  EXPECT_EQ(run("qpdf --check " + path).find("WARNING"), std::string::npos);
}

TEST_F(PdfOutput, ErrorsAreTyped) {
  Document d;
  d.pageWidth = 100;
  // The margins take 120 of the 100pt width, which leaves -20 for content, so the conversion has
  // to refuse the page.
  d.marginLeft = d.marginRight = 60;
  EXPECT_THROW(RenderPDF(html("<p>א</p>"), d, conversion()), ConvertError);
}

}  // namespace
}  // namespace kelvarinth::typeset
