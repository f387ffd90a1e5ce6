/*
 * Collects the distinct values found in chosen candidate columns, as one list per key. Each key
 * reads one or two columns, either as whole values or cut at separators, and passes them through
 * an OptionList that drops empty values and repeats differing only in case. The spelling met first
 * is the one kept, so the order in which rows and columns are read decides both the wording and
 * the order of a list.
 */
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <SQLiteCpp/Statement.h>

#include <unordered_set>

#include <fmt/format.h>

#include "candidate/repo.hpp"
#include "candidate/trim.hpp"

namespace kelvarinth::candidate {

namespace {

// Full Unicode case mapping, so that capitals beyond ASCII (Greek, Cyrillic, accented Latin)
// collapse too; SQLite's NOCASE only folds A-Z.
std::string lowerCase(const std::string& s) {
  std::string out;
  // The root locale keeps the result the same on every machine; a Turkish locale would lower "I"
  // differently. Lower-casing is not full case folding: "STRASSE" and "straße" stay two entries.
  icu::UnicodeString::fromUTF8(s).toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

// One key's list with the lower-case forms already in it.
class OptionList {
 public:
  void Add(const std::string& value) {
    if (value.empty()) return;
    if (seen_.insert(lowerCase(value)).second) values_.push_back(value);
  }
  // Empties the list but not seen_, so this is the last call on an OptionList: a later Add would
  // skip values already handed out.
  std::vector<std::string> Take() { return std::move(values_); }

 private:
  std::vector<std::string> values_;
  std::unordered_set<std::string> seen_;
};

// SQL TRIM strips plain spaces only, so "Haifa" inside no-break spaces comes back as a row of its
// own until TrimSpace and the list merge it. Sorting is per column: values new in a second column
// follow all those of the first.
void wholeValues(SQLite::Database& db, const char* column, OptionList& list) {
  // The column comes from the fixed table below, never from outside.
  SQLite::Statement q(db, fmt::format("SELECT DISTINCT TRIM({0}) FROM candidates WHERE TRIM({0}) != '' "
                                      "ORDER BY 1 COLLATE NOCASE",
                                      column));
  while (q.executeStep()) list.Add(TrimSpace(q.getColumn(0).getString()));
}

void replaceAll(std::string& s, std::string_view from, char to) {
  // The search goes on after the single character just written, so the loop ends even if that
  // character occurs in the text sought.
  for (auto pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + 1)) {
    s.replace(pos, from.size(), 1, to);
  }
}

void splitValues(SQLite::Database& db, const char* column, OptionList& list) {
  SQLite::Statement q(db, fmt::format("SELECT {0} FROM candidates WHERE TRIM({0}) != ''", column));
  while (q.executeStep()) {
    std::string v = q.getColumn(0).getString();
    replaceAll(v, "/", ',');
    replaceAll(v, "\u060C", ',');  // the Arabic comma
    std::size_t start = 0;
    for (;;) {
      const auto comma = v.find(',', start);
      // For "Bukhari/ " the pieces are "Bukhari" and a blank, which trims to nothing and is
      // dropped by Add.
      list.Add(TrimSpace(std::string_view(v).substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
}

}  // namespace

FieldOptions Repo::DistinctFieldOptions() {
  struct Source {
    const char* key;
    const char* columns[2];
    bool split;
  };
  static constexpr Source kSources[] = {
      {"city", {"city", "parents_city"}, false},
      {"religiosity", {"religiosity", nullptr}, false},
      {"style", {"style", nullptr}, false},
      {"school", {"school", nullptr}, false},
      {"education", {"education", nullptr}, false},
      {"occupation", {"occupation", nullptr}, false},
      {"appearance", {"appearance", nullptr}, false},
      {"edah", {"community", "want_community"}, true},
      {"kehillah", {"kehillah", "want_kehillah"}, true},
  };
  return db_.With([](SQLite::Database& db) {
    FieldOptions out;
    for (const auto& src : kSources) {
      OptionList list;
      for (const char* column : src.columns) {
        if (!column) continue;
        src.split ? splitValues(db, column, list) : wholeValues(db, column, list);
      }
      auto values = list.Take();
      // A key without values is left out, so callers must expect it to be absent rather than
      // empty.
      if (!values.empty()) out.emplace(src.key, std::move(values));
    }
    return out;
  });
}

}  // namespace kelvarinth::candidate
