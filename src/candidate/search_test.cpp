/*
 * Runs the filters, the pool of active cards and the paged rows against a real database file whose
 * clock stands at noon on 1 June 2025. Each test builds its own SearchDB, so what one test writes
 * never reaches another. The eight cards have different first names, so the helpers reduce a
 * result to its first names, and one comparison checks both which cards came and, unless the test
 * sorts them first, in what order.
 */
#include <gtest/gtest.h>

#include "candidate/test_db.hpp"

namespace kelvarinth::candidate {
namespace {

std::vector<std::string> names(const std::vector<Candidate>& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c.FirstName);
  return out;
}

// A pool comes in parts; they are joined in their own order. The cards are copied, so the result
// outlives a temporary pool.
std::vector<MatchCard> cardsOf(const MatchPool& pool) {
  std::vector<MatchCard> out;
  for (const auto& part : pool) out.insert(out.end(), part.begin(), part.end());
  return out;
}

std::vector<std::string> names(const MatchPool& pool) {
  std::vector<std::string> out;
  for (const MatchCard& c : cardsOf(pool)) out.push_back(c.FirstName);
  return out;
}

// Eight cards; "today" is 1 June 2025.
struct SearchDB : TestDB {
  // The values serve the cases below: last names that differ only in case (cohen, Cohen), Dov
  // without a birth date, Ezra with a Hebrew last name and town, and Hadas with 050 in her
  // kehillah, where a search for part of a phone must find it too.
  SearchDB() {
    add("Avi", "cohen", "1995-03-01", "male", "050-1234567", "Jerusalem", "Ashkenazi", "Chabad", "active");
    add("Bina", "Cohen", "2003-01-01", "female", "052-7654321", "Bnei Brak", "Sephardi", "Litvish", "frozen");
    add("Chana", "levi", "2000-01-01", "female", "", "Haifa", "Ashkenazi / Sephardi", "", "in_meetings");
    add("Dov", "Levi", "", "male", "", "Safed", "", "", "married");
    add("Ezra", "אברהם", "2005-06-01", "male", "", "ירושלים", "תימני", "", "active");
    add("Fruma", "Adler", "1990-01-01", "female", "", "Jerusalem", "", "", "frozen");
    add("Gila", "adler", "1980-01-01", "female", "", "", "", "", "active");
    add("Hadas", "Zur", "2005-06-20", "female", "", "", "", "note 050", "active");
  }
  void add(std::string first, std::string last, std::string birth, std::string gender, std::string phone,
           std::string city, std::string community, std::string kehillah, std::string status) {
    Candidate c;
    c.FirstName = std::move(first);
    c.LastName = std::move(last);
    c.BirthDate = std::move(birth);
    c.Gender = std::move(gender);
    c.Phone = std::move(phone);
    c.City = std::move(city);
    c.Community = std::move(community);
    c.Kehillah = std::move(kehillah);
    c.Status = std::move(status);
    // Every card gets a reference, so an empty References in a result shows that the call left it
    // out, not that there was none.
    c.References = {{0, 0, "ref", "", "", 0}};
    repo.Upsert(c);
  }
};

TEST(SearchTest, FiltersAndOrder) {
  SearchDB t;
  struct Case {
    const char* what;
    SearchFilter f;
    std::vector<std::string> want;
  };
  // Ezra's Hebrew last name sorts behind the Latin ones. Both ends of an age range count: on the
  // test's day Ezra is 20 and Chana 25, while Hadas, born 20 June 2005, is still 19. Dov's age is
  // 0, which a lower bound shuts out and an upper bound alone lets through.
  const Case cases[] = {
      {"empty filter: all, by last then first name, case-folded",
       {},
       {"Fruma", "Gila", "Avi", "Bina", "Chana", "Dov", "Hadas", "Ezra"}},
      {"spaces only are no query", {"   "}, {"Fruma", "Gila", "Avi", "Bina", "Chana", "Dov", "Hadas", "Ezra"}},
      {"phone part", {"050"}, {"Avi", "Hadas"}},
      {"ASCII case folds", {"COHEN"}, {"Avi", "Bina"}},
      {"Hebrew text", {"ירוש"}, {"Ezra"}},
      {"wildcards pass through", {"c_hen"}, {"Avi", "Bina"}},
      {"gender exact", {"", "male"}, {"Avi", "Dov", "Ezra"}},
      {"community part", {.Community = "Sephardi"}, {"Bina", "Chana"}},
      {"kehillah part", {.Kehillah = "itv"}, {"Bina"}},
      {"city part", {.City = "Jerus"}, {"Fruma", "Avi"}},
      {"status exact", {.Status = "frozen"}, {"Fruma", "Bina"}},
      {"frozen only beats status", {.Status = "active", .FrozenOnly = true}, {"Fruma", "Bina"}},
      {"Hebrew ages 20 to 25; no birth date drops out", {.AgeMin = 20, .AgeMax = 25}, {"Bina", "Chana", "Ezra"}},
      {"under 20 only: no birth date stays", {.AgeMax = 19}, {"Dov", "Hadas"}},
      {"conditions combine", {.Query = "levi", .Gender = "female"}, {"Chana"}},
  };
  for (const auto& c : cases) {
    const auto got = t.repo.Search(c.f);
    EXPECT_EQ(names(got), c.want) << c.what;
    for (const auto& card : got) {
      EXPECT_TRUE(card.References.empty()) << c.what;
      EXPECT_FALSE(card.Photos.has_value()) << c.what;
    }
  }
}

TEST(SearchTest, ActivePoolHasOnlyActiveCardsWithAges) {
  SearchDB t;
  auto pool = cardsOf(t.repo.ListActiveForMatch());
  auto got = names(t.repo.ListActiveForMatch());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"Avi", "Ezra", "Gila", "Hadas"}));
  for (const auto& c : pool) {
    if (c.FirstName == "Gila") {
      EXPECT_EQ(c.HebrewAge, 45);
    }
  }
}


TEST(SearchTest, PoolOfAWideFileIsReadInHalvesWithEveryActiveCardOnce) {
  SearchDB t;
  // Ids far apart make the file wide enough to be read in two halves; 10000 and 10001 lie
  // on either side of the middle.
  t.db->With([](SQLite::Database& d) {
    // Inserted by SQL to fix the ids. A card read by both halves would show twice in the names,
    // and one read by neither would be missing.
    for (const int id : {10000, 10001, 20000}) {
      d.exec("INSERT INTO candidates (id, first_name, status, created_at, updated_at) VALUES (" + std::to_string(id) +
             ", 'n" + std::to_string(id) + "', 'active', '', '')");
    }
  });
  const MatchPool pool = t.repo.ListActiveForMatch();
  EXPECT_EQ(pool.size(), 2u);
  EXPECT_EQ(names(pool), (std::vector<std::string>{"Avi", "Ezra", "Gila", "Hadas", "n10000", "n10001", "n20000"}));
  // Inside a write scope the one connection that sees the scope's writes reads everything.
  store::WriteScope scope(*t.db);
  // The update is not yet committed, so a read through another connection would still list n20000.
  t.db->With([](SQLite::Database& d) { d.exec("UPDATE candidates SET status = 'frozen' WHERE id = 20000"); });
  EXPECT_EQ(names(t.repo.ListActiveForMatch()), (std::vector<std::string>{"Avi", "Ezra", "Gila", "Hadas", "n10000", "n10001"}));
}

TEST(SearchTest, KeptPoolFollowsEveryChangeAndTheDay) {
  SearchDB t;
  const auto pool = t.repo.ActivePool();
  // ActivePool hands out a pointer, so this compares identity: equal cards in a newly built pool
  // would not pass.
  EXPECT_EQ(t.repo.ActivePool(), pool) << "nothing changed: the same pool";

  // A card made active through the program.
  Candidate bina = t.repo.Search({.Query = "Bina"}).at(0);
  bina.Status = "active";
  bina.Version = 0;
  t.repo.Upsert(bina);
  auto got = names(*t.repo.ActivePool());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"Avi", "Bina", "Ezra", "Gila", "Hadas"}));

  // A card renamed by another program on the same file.
  {
    // A connection of its own goes past Store and Repo, so the pool has to notice the change from
    // the file. Without the create flag a wrong path throws instead of making an empty file.
    SQLite::Database other(t.db->Path().string(), SQLite::OPEN_READWRITE);
    other.exec("UPDATE candidates SET first_name = 'Aviv' WHERE first_name = 'Avi'");
  }
  got = names(*t.repo.ActivePool());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"Aviv", "Bina", "Ezra", "Gila", "Hadas"}));

  // Hadas (born 20 June 2005) turns 20 on a later day, with nothing written.
  const auto hadasAge = [&] {
    // Asks for the pool anew on each call, so an outdated pool would show the old age. -1 stands
    // for a missing Hadas and equals neither expected age.
    for (const MatchCard& c : cardsOf(*t.repo.ActivePool())) {
      if (c.FirstName == "Hadas") return c.Age;
    }
    return std::int64_t{-1};
  };
  EXPECT_EQ(hadasAge(), 19);
  // 1 June plus 30 days is 1 July, past her birthday on 20 June. The repo's clock reads t.now, so
  // the age changes without a write.
  t.now += std::chrono::days(30);
  EXPECT_EQ(hadasAge(), 20);
}

std::vector<std::string> firstNames(const std::vector<SearchRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.FirstName);
  return out;
}

TEST(SearchPageTest, RowsAreTheSearchAndSortLikeTheTable) {
  SearchDB t;
  const std::vector<std::string> all = {"Fruma", "Gila", "Avi", "Bina", "Chana", "Dov", "Hadas", "Ezra"};
  EXPECT_EQ(firstNames(t.repo.SearchRows({})), all) << "the list's own order without a sort";
  EXPECT_EQ(firstNames(t.repo.SearchRows({.Query = "050"})), (std::vector<std::string>{"Avi", "Hadas"}));
  EXPECT_EQ(firstNames(t.repo.SearchRows({.AgeMin = 20, .AgeMax = 25})),
            (std::vector<std::string>{"Bina", "Chana", "Ezra"}));

  // Descending is not ascending read backwards: Fruma and Avi, both in Jerusalem, keep the list's
  // order either way, and Gila and Hadas without a town stay last. With the status order married,
  // frozen, active, Dov leads, then come Fruma and Bina, then the four active cards, and last
  // Chana, whose in_meetings is not named.
  struct Case {
    SearchPage page;
    std::vector<std::string> want;
  } const cases[] = {
      {{.SortBy = "name"}, {"Avi", "Bina", "Chana", "Dov", "Ezra", "Fruma", "Gila", "Hadas"}},
      {{.SortBy = "name", .Descending = true}, {"Hadas", "Gila", "Fruma", "Ezra", "Dov", "Chana", "Bina", "Avi"}},
      // Dov has no birth date: age 0, a number, first when ascending.
      {{.SortBy = "age"}, {"Dov", "Hadas", "Ezra", "Bina", "Chana", "Avi", "Fruma", "Gila"}},
      // Hebrew before Latin as in the page's collation; no town last in both directions, ties
      // in the list's own order.
      {{.SortBy = "city"}, {"Ezra", "Bina", "Chana", "Fruma", "Avi", "Dov", "Gila", "Hadas"}},
      {{.SortBy = "city", .Descending = true}, {"Dov", "Fruma", "Avi", "Chana", "Bina", "Ezra", "Gila", "Hadas"}},
      // Words the page gave no place follow the ones it did.
      {{.SortBy = "status", .ValueOrder = {"married", "frozen", "active"}},
       {"Dov", "Fruma", "Bina", "Gila", "Avi", "Hadas", "Ezra", "Chana"}},
  };
  for (const Case& c : cases) {
    // The sort works in place and leaves ties as it found them, so the rows are read afresh for
    // each case; otherwise the previous case's order would show through.
    auto rows = t.repo.SearchRows({.Page = c.page});
    SortSearchRows(rows, c.page);
    EXPECT_EQ(firstNames(rows), c.want) << c.page.SortBy << (c.page.Descending ? " desc" : "");
  }
  auto rows = t.repo.SearchRows({});
  // private_notes is a column of the candidates table but not of the search table, so it must be
  // refused.
  EXPECT_THROW(SortSearchRows(rows, {.SortBy = "private_notes"}), Error);
}

TEST(SearchPageTest, NumbersSortByValueAndTheCardsOfAPageComeWhole) {
  SearchDB t;
  // As text these towns would sort 10, 100, 9; by number they read 9, 10, 100. The first name
  // repeats the town so that the order shows in the names.
  for (const char* city : {"10", "9", "100"}) t.add(city, "Num", "", "", "", city, "", "", "active");
  const SearchPage byCity{.SortBy = "city"};
  auto rows = t.repo.SearchRows({.Query = "Num", .Page = byCity});
  SortSearchRows(rows, byCity);
  EXPECT_EQ(firstNames(rows), (std::vector<std::string>{"9", "10", "100"}));

  // The card of town 100 is asked for before that of town 9, with an id no card has between them:
  // the answer follows the order of the ids given.
  const std::vector<std::int64_t> ids = {rows[2].ID, 424242, rows[0].ID};
  const auto cards = t.repo.GetMany(ids);
  // ASSERT ends the test here, since cards[1] below would read past a shorter list.
  ASSERT_EQ(cards.size(), 2u) << "a card deleted meanwhile is left out";
  EXPECT_EQ(cards[0].FirstName, "100");
  EXPECT_EQ(cards[1].FirstName, "9");
  EXPECT_EQ(cards[1].LastName, "Num");
  // add gave this card a reference, so GetMany leaves references out even though the other fields
  // come whole.
  EXPECT_TRUE(cards[1].References.empty());
}

}  // namespace
}  // namespace kelvarinth::candidate
