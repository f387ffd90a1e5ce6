#include <gtest/gtest.h>

#include "candidate/test_db.hpp"

namespace kelvarinth::candidate {
namespace {

TEST(FieldOptionsTest, EmptyDatabaseGivesAnEmptyMap) {
  TestDB t;
  EXPECT_TRUE(t.repo.DistinctFieldOptions().empty());
}

TEST(FieldOptionsTest, WholeAndSplitValues) {
  TestDB t;
  auto add = [&](std::string city, std::string parentsCity, std::string community, std::string wantCommunity,
                 std::string kehillah, std::string style) {
    Candidate c;
    c.City = std::move(city);
    c.ParentsCity = std::move(parentsCity);
    c.Community = std::move(community);
    c.WantCommunity = std::move(wantCommunity);
    c.Kehillah = std::move(kehillah);
    c.Style = std::move(style);
    t.repo.Upsert(c);
  };
  add("Jerusalem", "Tzfat", "Ashkenazi / Sephardi", "", "Chabad", "ΣΟΦΙΑ");
  add("jerusalem ", "Haifa", "sephardi,  Teimani", "Ashkenazi، Mizrachi", "", "σοφια");
  add("JERUSALEM", "jerusalem", "", "Bukhari/ ", "  ", "STRASSE");
  add("  Ashdod", "", "", "", "chabad, Breslov", "straße");
  // Pasted no-break and em spaces trim like plain ones: no second entry.
  add("\xC2\xA0Haifa\xC2\xA0", "", "Teimani\xC2\xA0", "", "\xE2\x80\x83" "Chabad", "");
  const auto got = t.repo.DistinctFieldOptions();
  const FieldOptions want{
      // The sort folds ASCII only, so the form it puts first among the three spellings is SQLite's choice;
      // the test pins only that one survives.
      {"city", {"Ashdod", got.at("city").at(1), "Haifa", "Tzfat"}},
      {"edah", {"Ashkenazi", "Sephardi", "Teimani", "Mizrachi", "Bukhari"}},
      {"kehillah", {"Chabad", "Breslov"}},
      {"style", {"STRASSE", "straße", "ΣΟΦΙΑ"}},
  };
  EXPECT_EQ(got, want);
  EXPECT_TRUE(got.at("city").at(1) == "Jerusalem" || got.at("city").at(1) == "JERUSALEM" ||
              got.at("city").at(1) == "jerusalem");
}

}  // namespace
}  // namespace kelvarinth::candidate
