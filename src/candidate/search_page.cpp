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
  bool empty = true;
  std::optional<double> number;
  std::string key;  // collation key of the text
};

using Extract = std::string (*)(const SearchRow&);

struct Column {
  std::string_view name;
  Extract value;
};

std::string ageText(const SearchRow& r) {
  return std::to_string(r.HebrewAge > 0 ? r.HebrewAge : r.Age > 0 ? r.Age : 0);
}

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
  c->setStrength(icu::Collator::PRIMARY);
  c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  return c;
}

std::string collationKey(const icu::Collator& collator, const std::string& text) {
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  std::string key(64, '\0');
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

  struct Keyed {
    const SortValue* v;  // kept by valueOf, whose entries stay where they are
    std::size_t at;
  };
  // A column has far fewer values than a long list has rows (towns, ages, statuses): each
  // value's collation key is made once.
  std::unordered_map<std::string, SortValue> valueOf;
  const auto sortValue = [&](const std::string& text) {
    SortValue v;
    v.empty = text.empty();
    if (v.empty) return v;
    if (ranked) {
      // The page sorts these by their translated labels: it says the order of the words.
      const auto known = std::ranges::find(page.ValueOrder, text);
      v.number = static_cast<double>(known - page.ValueOrder.begin());
      if (known != page.ValueOrder.end()) return v;
    } else {
      v.number = decimal(text);
    }
    v.key = collationKey(*collator, text);
    return v;
  };
  std::vector<Keyed> keyed(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::string text = column->value(rows[i]);
    auto it = valueOf.find(text);
    if (it == valueOf.end()) {
      SortValue v = sortValue(text);
      it = valueOf.emplace(std::move(text), std::move(v)).first;
    }
    keyed[i].v = &it->second;
    keyed[i].at = i;
  }
  const int sign = page.Descending ? -1 : 1;
  std::ranges::stable_sort(keyed, [&](const Keyed& x, const Keyed& y) {
    if (x.v->empty || y.v->empty) return !x.v->empty && y.v->empty;
    auto order = [](const auto& a, const auto& b) { return a < b ? -1 : b < a ? 1 : 0; };
    int c = 0;
    if (x.v->number && y.v->number) {
      c = order(*x.v->number, *y.v->number);
      if (c == 0 && ranked) c = order(x.v->key, y.v->key);
    } else {
      c = order(x.v->key, y.v->key);
    }
    return sign * c < 0;
  });
  std::vector<SearchRow> sorted;
  sorted.reserve(rows.size());
  for (const Keyed& k : keyed) sorted.push_back(std::move(rows[k.at]));
  rows = std::move(sorted);
}

}  // namespace kelvarinth::candidate
