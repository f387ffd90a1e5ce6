/*
 * Sorts search rows by the one column a page asks for. SortSearchRows looks the column up in
 * kColumns, takes its text from the rows and turns each distinct text into a SortValue: a number,
 * a collation key or both. The distinct values are sorted, and the rows are then dealt out by
 * counting, so rows with equal values keep the order they came in, also when descending. Limit and
 * Offset play no part here.
 */
#include "candidate/search_page.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <unordered_map>

#include "candidate/trim.hpp"
#include "error/error.hpp"

namespace kelvarinth::candidate {

namespace {

// A cell's value as the page's sort sees it.
struct SortValue {
  // Empty values go last in both directions.
  bool empty = true;
  // The place in ValueOrder for gender and status; for other columns the text read as a decimal,
  // if it is one.
  std::optional<double> number;
  std::string key;  // collation key of the text
};

using Extract = std::string (*)(const SearchRow&);

struct Column {
  std::string_view name;
  Extract value;
};

// The Hebrew age when positive, else the other age, else "0". A card without an age thus sorts as
// 0 and not among the empty values.
std::string ageText(const SearchRow& r) {
  return std::to_string(r.HebrewAge > 0 ? r.HebrewAge : r.Age > 0 ? r.Age : 0);
}

// The names are the words SortBy may hold. The full name is trimmed so that a card with neither
// part counts as empty, not as a lone space.
constexpr Column kColumns[] = {
    {"name", [](const SearchRow& r) { return TrimSpace(r.FirstName + " " + r.LastName); }},
    {"gender", [](const SearchRow& r) { return r.Gender; }},
    {"age", ageText},
    {"city", [](const SearchRow& r) { return r.City; }},
    {"edah", [](const SearchRow& r) { return r.Community; }},
    {"kehillah", [](const SearchRow& r) { return r.Kehillah; }},
    {"phone", [](const SearchRow& r) { return r.Phone; }},
    {"status", [](const SearchRow& r) { return r.Status; }},
};

// "-12", "3.5": what the page reads as a number.
std::optional<double> decimal(const std::string& s) {
  // The whole text has to fit: "3.", ".5", "+5" and "050-123" give no number and are compared as
  // text.
  std::size_t i = s.starts_with('-') ? 1 : 0;
  const std::size_t digits = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  if (i == digits) return std::nullopt;
  if (i < s.size() && s[i] == '.') {
    const std::size_t frac = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == frac) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  double d = 0;
  std::from_chars(s.data(), s.data() + s.size(), d);
  return d;
}

std::unique_ptr<icu::Collator> hebrewCollator() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale("he"), status));
  if (U_FAILURE(status) || !c) throw Error("sort: no collator for Hebrew");
  // At primary strength, case and accents make no difference, so such variants tie. Numeric
  // collation puts "Street 9" before "Street 10".
  c->setStrength(icu::Collator::PRIMARY);
  c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  return c;
}

std::string collationKey(const icu::Collator& collator, const std::string& text) {
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  std::string key(64, '\0');
  // ICU returns the length the key needs, closing zero included, even when the buffer is too
  // small; a long key therefore takes a second call with the exact size.
  int32_t n = collator.getSortKey(u, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
  if (n > static_cast<int32_t>(key.size())) {
    key.resize(static_cast<std::size_t>(n));
    n = collator.getSortKey(u, reinterpret_cast<uint8_t*>(key.data()), n);
  }
  key.resize(n > 0 ? static_cast<std::size_t>(n - 1) : 0);  // without the closing zero
  return key;
}

}  // namespace

void SortSearchRows(std::vector<SearchRow>& rows, const SearchPage& page) {
  if (page.SortBy.empty()) return;
  const auto column = std::ranges::find(kColumns, std::string_view(page.SortBy), &Column::name);
  if (column == std::end(kColumns)) throw Error("page: no column \"" + page.SortBy + "\" to sort by");
  const bool ranked = page.SortBy == "gender" || page.SortBy == "status";
  const auto collator = hebrewCollator();
  const auto sortValue = [&](const std::string& text) {
    SortValue v;
    v.empty = text.empty();
    if (v.empty) return v;
    if (ranked) {
      // The page sorts these by their translated labels: it says the order of the words.
      const auto known = std::ranges::find(page.ValueOrder, text);
      // With ValueOrder {"male", "female"}, "female" gets 1. An unlisted word gets 2, the size of
      // the list, and goes on to receive a key, which orders such words among themselves.
      v.number = static_cast<double>(known - page.ValueOrder.begin());
      if (known != page.ValueOrder.end()) return v;
    } else {
      v.number = decimal(text);
    }
    v.key = collationKey(*collator, text);
    return v;
  };
  const int sign = page.Descending ? -1 : 1;
  const auto before = [&](const SortValue& x, const SortValue& y) {
    // Decided before the sign is applied, so descending order does not bring the empty values to
    // the front.
    if (x.empty || y.empty) return !x.empty && y.empty;
    auto order = [](const auto& a, const auto& b) { return a < b ? -1 : b < a ? 1 : 0; };
    int c = 0;
    if (x.number && y.number) {
      c = order(*x.number, *y.number);
      if (c == 0 && ranked) c = order(x.key, y.key);
    } else {
      c = order(x.key, y.key);
    }
    return sign * c < 0;
  };

  // A column has far fewer values than a long list has rows (towns, ages, statuses): the
  // values are ordered once, and the rows are then dealt to their values' places in the
  // order they came, which keeps the list's own order among equal values.
  std::unordered_map<std::string, std::uint32_t> indexOf;
  std::vector<SortValue> values;
  std::vector<std::uint32_t> valueOfRow(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::string text = column->value(rows[i]);
    // The number given to a new text is its index in `values`, so the push below must follow at
    // once. The text has been moved into the map by then, hence it->first.
    auto [it, fresh] = indexOf.try_emplace(std::move(text), static_cast<std::uint32_t>(values.size()));
    if (fresh) values.push_back(sortValue(it->first));
    valueOfRow[i] = it->second;
  }
  std::vector<std::uint32_t> byOrder(values.size());
  for (std::uint32_t v = 0; v < byOrder.size(); ++v) byOrder[v] = v;
  std::ranges::sort(byOrder, [&](std::uint32_t x, std::uint32_t y) { return before(values[x], values[y]); });
  // Values that sort as equal share a place.
  std::vector<std::uint32_t> placeOf(values.size());
  std::uint32_t places = 0;
  for (std::size_t k = 0; k < byOrder.size(); ++k) {
    // Equal values are neighbours after the sort, so a new place starts only where the previous
    // value sorts strictly before this one.
    if (k > 0 && before(values[byOrder[k - 1]], values[byOrder[k]])) ++places;
    placeOf[byOrder[k]] = places;
  }
  // Counts are kept one slot up, so the running sum turns start[p] into the first index of place
  // p. Rows with places 1, 0, 1 give counts 0, 1, 2 and sums 0, 1, 3: they land at 1, 0 and 2.
  std::vector<std::size_t> start(static_cast<std::size_t>(places) + 2, 0);
  for (const std::uint32_t v : valueOfRow) ++start[placeOf[v] + 1];
  for (std::size_t p = 1; p < start.size(); ++p) start[p] += start[p - 1];
  std::vector<SearchRow> sorted(rows.size());
  // Going through the rows in their old order and advancing the place's index is what keeps ties
  // stable.
  for (std::size_t i = 0; i < rows.size(); ++i) sorted[start[placeOf[valueOfRow[i]]]++] = std::move(rows[i]);
  rows = std::move(sorted);
}

}  // namespace kelvarinth::candidate
