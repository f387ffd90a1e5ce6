/*
 * Checks the cell readers and the header lookup directly, without a file or a database. Tables
 * list inputs beside the value expected, with "" or 0 standing for a refusal. Dates go through
 * dateOr, which fixes the current year so that two-digit years have one answer.
 */
#include <gtest/gtest.h>

#include "cardfile/fields.hpp"
#include "cardfile/values.hpp"

namespace kelvarinth::cardfile {
namespace {

// The "!" marks a refusal, so a message can't be confused with a date in a comparison.
std::string dateOr(std::string_view text) {
  const auto r = ReadDate(text, 2026);
  if (const auto* p = std::get_if<Problem>(&r)) return "!" + p->message;
  return std::get<std::string>(r);
}

TEST(ReadDateTest, FormsOfOneDay) {
  // "35916.0" is a day number with an empty fraction, and the last entry has spaces to trim.
  for (const char* text : {"01/05/1998", "1/5/1998", "1.5.98", "01.05.1998", "1-5-1998", "1998-05-01",
                           "1998-05-01 00:00:00", "35916", "35916.0", "ה׳ באייר תשנ״ח", " 1/5/98 "}) {
    EXPECT_EQ(dateOr(text), "1998-05-01") << text;
  }
}

TEST(ReadDateTest, TwoDigitYearsAndRefusals) {
  EXPECT_EQ(dateOr("3.2.05"), "2005-02-03");
  EXPECT_EQ(dateOr("3.2.27"), "1927-02-03");  // 2027 has not come yet
  EXPECT_EQ(dateOr("29/02/2000"), "2000-02-29");
  // Besides impossible days, these fail on form: a lone year, two or four parts, slashes with the
  // year first, a three-digit day, mixed separators.
  for (const char* text : {"31/02/1998", "29/02/1999", "13/13/1998", "1998", "5/1998", "1998/05/01", "tomorrow",
                           "01/05/1998/7", "123/5/1998", "1.5-98"}) {
    EXPECT_EQ(dateOr(text), std::string("!not a date: ") + text) << text;
  }
}

TEST(ReadValuesTest, GenderHeightCount) {
  struct Case {
    const char* text;
    std::string gender;  // "" when refused
  };
  for (const Case& c : {Case{"ז", "male"}, Case{"זכר", "male"}, Case{"M", "male"}, Case{"Male", "male"},
                        Case{"נ", "female"}, Case{"נקבה", "female"}, Case{"f", "female"}, Case{"FEMALE", "female"},
                        Case{"בת", "female"}, Case{"x", ""}, Case{"זכר/נקבה", ""}}) {
    const auto r = ReadGender(c.text);
    EXPECT_EQ(std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : "", c.gender) << c.text;
  }
  struct Height {
    const char* text;
    std::int64_t cm;  // 0 when refused
  };
  // "175.4" rounds down to 175. "17" and "3.5" are too large for metres and too small for
  // centimetres, and "kg" is not a known unit.
  for (const Height& h : {Height{"175", 175}, Height{"175 cm", 175}, Height{"175 ס\"מ", 175}, Height{"1.75", 175},
                          Height{"1,68", 168}, Height{"1.8 m", 180}, Height{"1.62 מ'", 162}, Height{"175.4", 175},
                          Height{"17", 0}, Height{"3.5", 0}, Height{"tall", 0}, Height{"175 kg", 0}, Height{"", 0}}) {
    const auto r = ReadHeight(h.text);
    EXPECT_EQ(std::holds_alternative<std::int64_t>(r) ? std::get<std::int64_t>(r) : 0, h.cm) << h.text;
  }
  EXPECT_EQ(std::get<std::int64_t>(ReadCount("4")), 4);
  EXPECT_TRUE(std::holds_alternative<Problem>(ReadCount("four")));
  EXPECT_TRUE(std::holds_alternative<Problem>(ReadCount("-1")));
}

TEST(HeadersTest, VariantsFindTheirField) {
  struct Case {
    const char* header;
    const char* field;  // "" when none
  };
  // Variants differ in case, dots, spaces and kind of quotation mark, and must still meet at one
  // key. An unknown or empty header gives a null pointer.
  for (const Case& c : {Case{"שם פרטי", "firstName"}, Case{"First name", "firstName"}, Case{"FIRST NAME", "firstName"},
                        Case{"שם משפחה", "lastName"}, Case{"Surname", "lastName"}, Case{"טלפון נייד", "phone"},
                        Case{"Mobile", "phone"}, Case{"ת. לידה", "birthDate"}, Case{"ת.לידה", "birthDate"},
                        Case{"תאריך לידה", "birthDate"}, Case{"Birth date", "birthDate"}, Case{"D.O.B", "birthDate"},
                        Case{"עיר", "city"}, Case{"עדה", "community"}, Case{"קהילה", "kehillah"},
                        Case{"גובה", "heightCm"}, Case{"הערות", "shadchanNotes"}, Case{"E-mail", "email"},
                        Case{"דוא״ל", "email"}, Case{"דוא\"ל", "email"}, Case{" מין ", "gender"},
                        Case{"צבע אהוב", ""}, Case{"", ""}}) {
    const Field* f = FieldForHeader(c.header);
    EXPECT_EQ(f ? std::string(f->key) : "", c.field) << c.header;
  }
}

TEST(HeadersTest, EveryExportHeaderIsKnownAgain) {
  for (const Field& f : Fields()) {
    // Compares addresses, so the lookup must return the very entry of Fields(). A header shared by
    // two fields would fail here, and an export could not be read back.
    EXPECT_EQ(FieldForHeader(f.he), &f) << f.he;
    EXPECT_EQ(FieldForHeader(f.en), &f) << f.en;
  }
}

}  // namespace
}  // namespace kelvarinth::cardfile
