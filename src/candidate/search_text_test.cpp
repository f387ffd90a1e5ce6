/*
 * Checks how typed text finds cards: first the folding and phone functions alone, then Search and
 * FindDuplicates over a real database file. The folded copies in the candidate_search table have
 * to follow changes made through Repo, by plain SQL and across a reopening. For random cards a
 * plain LIKE statement is the measure: folding may find more than it, never less. Hebrew and
 * accented text is written as UTF-8 bytes, which makes marks and unusual spaces visible in the
 * source.
 */
#include <gtest/gtest.h>

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <random>

#include "candidate/search_key.hpp"
#include "candidate/test_db.hpp"
#include "candidate/trim.hpp"

namespace kelvarinth::candidate {
namespace {

std::vector<std::int64_t> ids(const std::vector<Candidate>& list) {
  std::vector<std::int64_t> out;
  for (const auto& c : list) out.push_back(c.ID);
  return out;
}

Candidate make(std::string first, std::string last, std::string phone = "", std::string notes = "") {
  Candidate c;
  c.FirstName = std::move(first);
  c.LastName = std::move(last);
  c.Phone = std::move(phone);
  c.ShadchanNotes = std::move(notes);
  return c;
}

TEST(SearchKeyTest, FormsOfTextAndPhones) {
  // A hex escape swallows every hex digit after it, so a literal is split where such a letter
  // follows: "\x9F" "e" is two characters, "\x9Fe" one escape too large for a char.
  const std::pair<const char*, const char*> folds[] = {
      {"\xC3\x89mile STRASSE", "emile strasse"},  // case folded, then the accent dropped
      {"Stra\xC3\x9F" "e", "strasse"},            // full folding: ß is ss
      {"\xD7\x9B\xD6\xBC\xD6\xB9\xD7\x94\xD6\xB5\xD7\x9F", "\xD7\x9B\xD7\x94\xD7\x9F"},  // niqqud dropped
      {"\xD7\xA8\xD7\xB3 \xD7\x97\xD7\x96\xD7\x9F \xD7\xA9\xD7\xB4\xD7\xA1",
       "\xD7\xA8' \xD7\x97\xD7\x96\xD7\x9F \xD7\xA9\"\xD7\xA1"},  // geresh and gershayim
      {"a\xC2\xA0" "b\tc", "a b c"},                              // no-break space and tab
  };
  for (const auto& [in, want] : folds) EXPECT_EQ(FoldForSearch(in), want) << in;
  EXPECT_EQ(SearchWords("  \xC2\xA0Yosef   COHEN\xE2\x80\x83"), (std::vector<std::string>{"yosef", "cohen"}));
  EXPECT_EQ(TrimSpace("\xC2\xA0\xE3\x80\x80 x y\xE2\x80\xAF\n"), "x y");
  // U+200B ends in byte 0x8B, one past the range 0x80 to 0x8A that WhiteSpaceAt accepts after E2
  // 80.
  EXPECT_EQ(TrimSpace("\xE2\x80\x8B" "x"), "\xE2\x80\x8B" "x") << "a zero-width space is not White_Space";

  // The country code becomes the leading 0, so 972501234567 reads 0501234567, and a trunk 0
  // written after the code is not doubled. 9725 is too short to be a number with a country code,
  // so its digits stay.
  const std::pair<const char*, const char*> phones[] = {
      {"050-123-4567", "0501234567"}, {"+972 50 123 4567", "0501234567"}, {"00972-50-1234567", "0501234567"},
      {"972501234567", "0501234567"}, {"(02) 123-4567", "021234567"},     {"9725", "9725"},
      {"+972 (0)50-123-4567", "0501234567"}, {"+972-050-1234567", "0501234567"},
      {"00972 (0)2 123 4567", "021234567"},
  };
  for (const auto& [in, want] : phones) EXPECT_EQ(PhoneDigits(in), want) << in;
  // A query may be just the start of a number: +972 50 123 becomes 050123. An empty result means
  // that the text is not taken for a phone, because of a letter (050 x) or too few digits (12).
  const std::pair<const char*, const char*> queries[] = {
      {"0501234567", "0501234567"}, {"+972 50 123", "050123"}, {"(050) 12", "05012"},
      {"050 x", ""},                {"12", ""},                {"972", "972"},
      {"+972 (0)50-123", "050123"},
  };
  for (const auto& [in, want] : queries) EXPECT_EQ(QueryPhoneDigits(in), want) << in;
}

TEST(SearchTextTest, QueriesAsAMatchmakerTypesThem) {
  TestDB t;
  // This card and the next share a family name, the second with niqqud, so a query for it must
  // find both. Their phones are stored in local and in international form.
  const auto yosef = t.repo.Upsert(make("\xD7\x99\xD7\x95\xD7\xA1\xD7\xA3", "\xD7\x9B\xD7\x94\xD7\x9F", "050-123-4567"));
  const auto niqqud = t.repo.Upsert(make("\xD7\x90\xD7\x94\xD7\xA8\xD7\x9F", "\xD7\x9B\xD6\xBC\xD6\xB9\xD7\x94\xD6\xB5\xD7\x9F",
                                         "+972 52 765 4321"));
  const auto rav = t.repo.Upsert(make("\xD7\xA8\xD7\xB3 \xD7\x9E\xD7\xA9\xD7\x94", "\xD7\x9C\xD7\x95\xD7\x99", "",
                                      "\xD7\x97\xD7\x91\xD7\xA8 \xD7\xA9\xD7\xB4\xD7\xA1"));
  const auto emile = t.repo.Upsert(make("\xC3\x89mile", "Dubois", "03 555 1234", "met at 100%"));
  const auto nbsp = t.repo.Upsert(make("Anna\xC2\xA0Lea", "Berg"));
  struct Case {
    const char* what;
    std::string query;
    std::vector<std::int64_t> want;
  };
  // All words have to be found on one card, though not in one field: the third query takes one
  // word from Yosef's card and one from the rav's, so nothing matches. The pattern with _ over a
  // niqqud mark matches only the stored text, since the folded copy has lost the marks; a search
  // of the copies alone would miss it.
  const Case cases[] = {
      {"first and family name", "\xD7\x99\xD7\x95\xD7\xA1\xD7\xA3 \xD7\x9B\xD7\x94\xD7\x9F", {yosef.ID}},
      {"words in any order", "\xD7\x9B\xD7\x94\xD7\x9F \xD7\x99\xD7\x95\xD7\xA1\xD7\xA3", {yosef.ID}},
      {"a word that no card holds", "\xD7\x99\xD7\x95\xD7\xA1\xD7\xA3 \xD7\x9C\xD7\x95\xD7\x99", {}},
      {"niqqud ignored", "\xD7\x9B\xD7\x94\xD7\x9F", {niqqud.ID, yosef.ID}},
      {"niqqud in the query", "\xD7\x9B\xD6\xBC\xD6\xB9\xD7\x94\xD6\xB5\xD7\x9F", {niqqud.ID, yosef.ID}},
      {"ASCII apostrophe for geresh", "\xD7\xA8' \xD7\x9E\xD7\xA9\xD7\x94", {rav.ID}},
      {"ASCII quote for gershayim", "\xD7\xA9\"\xD7\xA1", {rav.ID}},
      {"full case folding", "\xC3\xA9mile", {emile.ID}},
      {"upper-case query", "\xC3\x89MILE DUBOIS", {emile.ID}},
      {"phone without dashes", "0501234567", {yosef.ID}},
      {"phone with the country code", "+972 50 123 4567", {yosef.ID}},
      {"country code and the trunk 0 in parentheses", "+972 (0)50-123-4567", {yosef.ID}},
      {"country code and the trunk 0 both written", "+972-052-7654321", {niqqud.ID}},
      {"local phone for an international card", "052-7654321", {niqqud.ID}},
      {"phone in parentheses", "(03) 555-1234", {emile.ID}},
      {"pasted no-break spaces", "\xC2\xA0" "Berg\xE2\x80\xAF", {nbsp.ID}},
      {"a no-break space inside the card", "anna lea", {nbsp.ID}},
      {"% stays a wildcard", "Du%is", {emile.ID}},
      {"_ stays a wildcard", "D_bois", {emile.ID}},
      {"_ over a niqqud mark, as the stored text reads", "\xD7\x9B_\xD6\xB9\xD7\x94", {niqqud.ID}},
      {"a literal percent sign still matches itself", "100%", {emile.ID}},
  };
  for (const auto& c : cases) {
    auto got = ids(t.repo.Search({.Query = c.query}));
    // The expected ids are written in no fixed order, so both sides are sorted and only membership
    // counts.
    std::sort(got.begin(), got.end());
    auto want = c.want;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.what;
  }
}

TEST(SearchTextTest, CopiesFollowEveryWriterOfTheFile) {
  TestDB t;
  auto c = t.repo.Upsert(make("Avi", "Stern", "050-1111111"));
  EXPECT_EQ(ids(t.repo.Search({.Query = "0501111111"})), std::vector<std::int64_t>{c.ID});
  c.LastName = "Klein";
  t.repo.Upsert(c);
  EXPECT_TRUE(t.repo.Search({.Query = "stern"}).empty());
  EXPECT_EQ(ids(t.repo.Search({.Query = "klein"})), std::vector<std::int64_t>{c.ID});

  // Another program (an older release, the sqlite3 shell) writes the file without folding.
  t.db->With([&](SQLite::Database& db) {
    db.exec("UPDATE candidates SET last_name = 'Weiss' WHERE id = " + std::to_string(c.ID));
    db.exec("INSERT INTO candidates (first_name, last_name, created_at, updated_at) VALUES ('Dina', 'Gross', '', '')");
  });
  EXPECT_EQ(ids(t.repo.Search({.Query = "WEISS"})), std::vector<std::int64_t>{c.ID});
  EXPECT_EQ(t.repo.Search({.Query = "dina gross"}).size(), 1u);

  // A file whose copies were lost gets them back when it is opened.
  t.db->With([](SQLite::Database& db) { db.exec("DELETE FROM candidate_search"); });
  // The store is closed before the same file is opened again. t.repo was made on the closed store,
  // so from here on only reopened is used.
  t.db.reset();
  t.db = store::Store::Open(t.home.Root() / "k.db");
  Repo reopened(*t.db, [&] { return t.now; });
  // The first name came through Upsert and the family name by SQL, so the restored copy must be
  // made from the card's present columns.
  EXPECT_EQ(ids(reopened.Search({.Query = "avi weiss"})), std::vector<std::int64_t>{c.ID});

  reopened.Delete(c.ID);
  EXPECT_TRUE(reopened.Search({.Query = "avi"}).empty());
  // Both cards had copies again after the reopening; Avi's went with his card and Dina's remains.
  EXPECT_EQ(t.db->With([](SQLite::Database& db) {
    return db.execAndGet("SELECT count(*) FROM candidate_search").getInt();
  }), 1);
}

// Every card the plain statement finds (one pattern over the nine stored columns) is still
// found, and in the same order, on cards and queries drawn at random from a pool of the
// characters that folding treats specially.
TEST(SearchTextTest, FindsEverythingThePlainStatementFinds) {
  TestDB t;
  // The fixed seed repeats the same cards on every run of one build. Another compiler or library
  // may draw others, since the standard fixes neither the distributions' results nor the order in
  // which arguments are evaluated.
  std::mt19937 rng(20261216);
  const std::vector<std::string> pieces = {
      "a",  "B",  "c",  "\xC3\x89",  "\xC3\xA9", "\xC3\x9F", "ss", "\xD7\x9B", "\xD6\xBC", "\xD6\xB9", "\xD7\x94",
      "\xD7\x9F", "\xD7\xB3", "'", "\xD7\xB4", "\"", " ", "\xC2\xA0", "-", "0", "5", "9", "7", "2", "+", "%", "_"};
  // Gives 0 to maxLen pieces, so empty texts and texts of spaces come up too. Each piece is a
  // whole character, which keeps the text valid UTF-8.
  const auto text = [&](int maxLen) {
    std::string s;
    const int n = std::uniform_int_distribution<int>(0, maxLen)(rng);
    for (int i = 0; i < n; ++i) s += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
    return s;
  };
  for (int i = 0; i < 300; ++i) {
    // "#" is not among the pieces, so the number after it makes each family name unique. The order
    // by last name then has no ties, which two statements could settle differently.
    Candidate c = make(text(6), text(6) + "#" + std::to_string(i), text(8), text(10));
    c.Nickname = text(4);
    c.City = text(5);
    c.Status = i % 3 ? "active" : "frozen";
    t.repo.Upsert(std::move(c));
  }
  const std::string columns[] = {"first_name", "last_name", "nickname",       "phone",        "city",
                                 "community",  "kehillah",  "shadchan_notes", "private_notes"};
  int nonEmpty = 0;
  for (int i = 0; i < 400; ++i) {
    const std::string query = text(3);
    const std::string trimmed = TrimSpace(query);
    // Search gets the query untrimmed and has to trim it itself. Odd rounds look only among the
    // active cards, 200 of the 300.
    SearchFilter f{.Query = query, .Status = i % 2 ? "active" : ""};
    std::string sql = "SELECT id FROM candidates WHERE 1=1";
    if (!trimmed.empty()) {
      sql += " AND (";
      for (const auto& col : columns) sql += (col == columns[0] ? "" : " OR ") + col + " LIKE ?";
      sql += ")";
    }
    if (!f.Status.empty()) sql += " AND status = 'active'";
    sql += " ORDER BY last_name COLLATE NOCASE, first_name COLLATE NOCASE";
    const std::vector<std::int64_t> plain = t.db->With([&](SQLite::Database& db) {
      SQLite::Statement q(db, sql);
      // All nine placeholders take the same pattern. Without a query the statement has none, and
      // SQLiteCpp would throw on a bind.
      for (int p = 1; p <= (trimmed.empty() ? 0 : 9); ++p) q.bind(p, "%" + trimmed + "%");
      std::vector<std::int64_t> out;
      while (q.executeStep()) out.push_back(q.getColumn(0).getInt64());
      return out;
    });
    const std::vector<std::int64_t> ours = ids(t.repo.Search(f));
    std::vector<std::int64_t> oursOfPlain;
    // Folding may add cards, so only the ids that plain has too are kept, in the search's order.
    // With ours 4, 7, 9 and plain 4, 9 this leaves 4, 9 and passes; a missing 9 or a swapped pair
    // would fail.
    for (auto id : ours) {
      if (std::find(plain.begin(), plain.end(), id) != plain.end()) oursOfPlain.push_back(id);
    }
    EXPECT_EQ(oursOfPlain, plain) << "query [" << query << "]";
    if (!plain.empty()) ++nonEmpty;
  }
  // A round where the plain statement finds nothing passes whatever the search returns, so enough
  // rounds must find a card.
  EXPECT_GT(nonEmpty, 50) << "the generated queries should find something";
}

// Queries past what SQLite can take: too many words are refused with a sentence, and a word
// or filter too long for a pattern is looked for as it is.
TEST(SearchTextTest, HostileQueriesGetAnAnswerNotSQLitesText) {
  TestDB t;
  // With a % at each end this is a pattern of 50,002 bytes, past SQLite's default limit of 50,000,
  // yet the note that holds it stays under the 64 KiB allowed for a field.
  const std::string longWord(50'000, 'q');
  const auto noted = t.repo.Upsert(make("Dina", "Levi", "050-765-4321", "see " + longWord + " below"));
  const auto other = t.repo.Upsert(make("Avi", "Katz", "", "q_q"));
  // The space that ends words32 adds no word, so it counts 32 and words33 one more. All the words
  // are alike: repeats count toward the limit.
  std::string words32, words33;
  for (int i = 0; i < 32; ++i) words32 += "w ";
  words33 = words32 + "w";
  const std::string longPhone(50'000, '5');
  struct Case {
    SearchFilter filter;
    std::vector<std::int64_t> found;
  };
  // As wildcards, 300 underscores would match the long note and 60,000 percent signs even an empty
  // town; finding nothing shows that both were taken literally. longWord with an x fails because a
  // space follows the run of q in the note. Ids are compared in the order found, and Katz sorts
  // before Levi.
  const Case cases[] = {
      {{.Query = longWord}, {noted.ID}},
      {{.Query = "dina " + longWord}, {noted.ID}},
      {{.Query = longWord + "x"}, {}},
      {{.Query = std::string(300, '_')}, {}},  // as it is: no wildcard that matches every card
      {{.Query = longPhone}, {}},
      {{.City = std::string(60'000, '%')}, {}},
      {{.Query = "q_q"}, {other.ID, noted.ID}},  // a short one keeps its wildcards: "_" stands for a "q" too
      {{.Query = words32}, {noted.ID}},  // "w", 32 times: in "below"
  };
  for (const auto& c : cases) EXPECT_EQ(ids(t.repo.Search(c.filter)), c.found) << c.filter.Query.substr(0, 20);
  // Written out instead of EXPECT_THROW because the message is checked too. An exception that is
  // not an Error is not caught here and fails the test.
  try {
    t.repo.Search({.Query = words33});
    ADD_FAILURE() << "33 words searched";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "a search takes at most 32 words");
  }
}

TEST(FindDuplicatesTest, ReasonsStrongestFirst) {
  TestDB t;
  const auto add = [&](std::string first, std::string last, std::string birth, std::string phone, std::string phone2,
                       std::string email, std::string status = "active") {
    Candidate c = make(std::move(first), std::move(last), std::move(phone));
    c.BirthDate = std::move(birth);
    c.Phone2 = std::move(phone2);
    c.Email = std::move(email);
    c.Status = std::move(status);
    return t.repo.Upsert(std::move(c)).ID;
  };
  // Married, and the number is the second phone in international form: neither the status nor the
  // field keeps a duplicate from being found.
  const auto byPhone2 = add("Other", "Person", "", "", "+972 50 123 4567", "", "married");
  const auto byEmail = add("Someone", "Else", "", "", "", " Yosef@Example.COM ");
  const auto byNameBirth = add("\xD7\x99\xD7\x95\xD7\xA1\xD7\xA3", "\xD7\x9B\xD6\xBC\xD6\xB9\xD7\x94\xD6\xB5\xD7\x9F",
                               "1995-03-01", "", "", "", "frozen");
  // The no-break space after the first name is ignored, but the different birth date leaves the
  // name as the only reason.
  const auto byName = add("\xD7\x99\xD7\x95\xD7\xA1\xD7\xA3\xC2\xA0", "\xD7\x9B\xD7\x94\xD7\x9F", "1990-01-01", "", "", "");
  const auto byAll = add("\xD7\x99\xD7\x95\xD7\xA1\xD7\xA3", "\xD7\x9B\xD7\x94\xD7\x9F", "1995-03-01", "050-1234567", "",
                         "yosef@example.com");
  // A shared first name and birth date give no reason without the family name.
  add("\xD7\x99\xD7\x95\xD7\xA1\xD7\xA3", "\xD7\x9C\xD7\x95\xD7\x99", "1995-03-01", "050-7654321", "", "");  // unrelated
  const auto byTrunk = add("Third", "Person", "", "+972 (0)50-123-4567", "", "");
  const auto byBirthWithTime = add("\xD7\x99\xD7\x95\xD7\xA1\xD7\xA3", "\xD7\x9B\xD7\x94\xD7\x9F",
                                   "1995-03-01T00:00:00", "", "", "");

  Candidate editing = make("\xD7\x99\xD7\x95\xD7\xA1\xD7\xA3", "\xD7\x9B\xD7\x94\xD7\x9F", "0501234567");
  editing.BirthDate = "1995-03-01";
  editing.Email = "YOSEF@example.com";
  const auto found = t.repo.FindDuplicates(editing);
  std::vector<std::pair<std::int64_t, std::vector<std::string>>> got;
  for (const auto& d : found) got.emplace_back(d.Candidate.ID, d.Reasons);
  // Cards stand by their strongest reason: phone, email, name_birth, name. byAll with its three
  // reasons comes before the cards that share only the phone. Where name and birth date both
  // agree, name_birth stands alone and name is not added.
  const decltype(got) want = {
      {byAll, {"phone", "email", "name_birth"}},
      {byPhone2, {"phone"}},
      {byTrunk, {"phone"}},
      {byEmail, {"email"}},
      {byNameBirth, {"name_birth"}},
      {byBirthWithTime, {"name_birth"}},
      {byName, {"name"}},
  };
  EXPECT_EQ(got, want);

  editing.ID = byAll;  // the card itself is never its own duplicate
  EXPECT_EQ(t.repo.FindDuplicates(editing).front().Candidate.ID, byPhone2);
  EXPECT_TRUE(t.repo.FindDuplicates(make("", "", "050")).empty()) << "a phone begun is not a phone";
  EXPECT_TRUE(t.repo.FindDuplicates(make("\xD7\x99\xD7\x95\xD7\xA1\xD7\xA3", "")).empty()) << "a first name alone";

  // Twelve equal cards meet a list cut at kMaxDuplicates; should that constant grow past 12, this
  // loop has to add more.
  for (int i = 0; i < 12; ++i) add("Sara", "Katz", "", "", "", "");
  EXPECT_EQ(t.repo.FindDuplicates(make("sara", "KATZ")).size(), kMaxDuplicates);
}

}  // namespace
}  // namespace kelvarinth::candidate
