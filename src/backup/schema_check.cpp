#include "backup/schema_check.hpp"

#include <sqlite3.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "candidate/text_limits.hpp"
#include "error/error.hpp"
#include "pairs/pair.hpp"
#include "store/store.hpp"

namespace kelvarinth::backup {
namespace {

namespace fs = std::filesystem;

// Ids travel to the page as JSON numbers, exact up to 2^53.
constexpr std::int64_t kMaxId = (std::int64_t{1} << 53) - 1;

constexpr const char* kNotOurs = "backup's database is not one this program writes: ";

struct Closer {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Handle = std::unique_ptr<sqlite3, Closer>;

Handle openReadOnly(const fs::path& path) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  Handle h(raw);
  if (rc != SQLITE_OK) throw Error("restore: cannot read the database's schema");
  return h;
}

std::string text(sqlite3_stmt* st, int column) {
  const unsigned char* t = sqlite3_column_text(st, column);
  return t ? reinterpret_cast<const char*>(t) : "";
}

// Runs a query and hands each row to `row`; a statement that does not prepare is an error.
// A row that refuses the database throws from inside the loop: the statement is finalised on
// the way out, or the connection it belongs to could never close.
template <class F>
void eachRow(sqlite3* db, const std::string& sql, F&& row) {
  struct Finalizer {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
  };
  sqlite3_stmt* raw = nullptr;
  const int prepared = sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr);
  const std::unique_ptr<sqlite3_stmt, Finalizer> st(raw);
  if (prepared != SQLITE_OK) throw Error(std::string("restore: cannot read the database: ") + sqlite3_errmsg(db));
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) row(st.get());
  if (rc != SQLITE_DONE) throw Error(std::string("restore: cannot read the database: ") + sqlite3_errmsg(db));
}

struct Object {
  std::string type, table, sql;
  bool operator==(const Object&) const = default;
};

// Every entry of the schema by name (names are unique across kinds), its SQL as stored.
std::map<std::string, Object> objectsOf(sqlite3* db) {
  std::map<std::string, Object> out;
  eachRow(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema", [&](sqlite3_stmt* st) {
    out[text(st, 1)] = Object{text(st, 0), text(st, 2), text(st, 3)};
  });
  return out;
}

std::string sqlName(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::set<std::string> columnsOf(sqlite3* db, const std::string& table) {
  std::set<std::string> out;
  eachRow(db, "SELECT name FROM pragma_table_info(" + sqlName(table) + ")", [&](sqlite3_stmt* st) { out.insert(text(st, 0)); });
  return out;
}

// A table of a later release shows as what it has more; anything else that differs is
// simply not ours.
void refuseTable(sqlite3* have, sqlite3* known, const std::string& name, bool knownTable) {
  if (!knownTable) throw Error("backup is from a newer version of the program (unknown table " + name + ")");
  const auto ours = columnsOf(known, name);
  for (const auto& c : columnsOf(have, name))
    if (!ours.count(c)) throw Error("backup is from a newer version of the program (unknown column " + name + "." + c + ")");
  throw Error(std::string(kNotOurs) + "table " + name + " is defined otherwise");
}

void checkStatuses(sqlite3* db, const std::string& table, const std::vector<std::string>& known) {
  std::string sql = "SELECT status FROM " + sqlName(table) + " WHERE status NOT IN (";
  for (std::size_t i = 0; i < known.size(); ++i) sql += (i ? ",'" : "'") + known[i] + "'";
  sql += ") LIMIT 1";
  eachRow(db, sql, [&](sqlite3_stmt* st) {
    throw Error(std::string(kNotOurs) + "unknown status \"" + text(st, 0) + "\" in " + table);
  });
}

// A card's texts are capped when saved; one stored past the caps would cost every later
// search its size many times over.
void checkTextSizes(sqlite3* db, const std::string& table) {
  std::vector<std::string> columns;
  eachRow(db, "SELECT name FROM pragma_table_info(" + sqlName(table) + ") WHERE type = 'TEXT'",
          [&](sqlite3_stmt* st) { columns.push_back(text(st, 0)); });
  if (columns.empty()) return;
  std::string longest = "max(", total;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::string bytes = "length(CAST(" + sqlName(columns[i]) + " AS BLOB))";
    longest += (i ? ", " : "") + bytes;
    total += (i ? " + " : "") + std::string("coalesce(") + bytes + ", 0)";
  }
  longest += columns.size() == 1 ? ", 0)" : ")";
  eachRow(db,
          "SELECT 1 FROM " + sqlName(table) + " WHERE " + longest + " > " + std::to_string(candidate::kMaxFieldBytes) +
              " OR " + total + " > " + std::to_string(candidate::kMaxCardBytes) + " LIMIT 1",
          [&](sqlite3_stmt*) { throw Error(std::string(kNotOurs) + "a text in " + table + " is longer than the program keeps"); });
}

}  // namespace

void CheckDatabaseIsOurs(const fs::path& db, const fs::path& workDir) {
  const fs::path copy = workDir / ".migrate-check.db";
  const fs::path fresh = workDir / ".fresh.db";
  struct Cleanup {
    const fs::path& a;
    const fs::path& b;
    ~Cleanup() {
      std::error_code ec;
      fs::remove(a, ec);
      fs::remove(b, ec);
    }
  } cleanup{copy, fresh};
  std::error_code ec;
  fs::remove(fresh, ec);
  fs::copy_file(db, copy, fs::copy_options::overwrite_existing, ec);
  if (ec) throw Error("restore: cannot copy the database: " + ec.message());
  try {
    store::Store::Open(copy)->Close();
  } catch (const std::exception& e) {
    throw Error(std::string("backup's database cannot be opened by this version: ") + e.what());
  }
  store::Store::Open(fresh)->Close();
  CheckSameSchema(copy, fresh);
  CheckValues(copy);
}

void CheckSameSchema(const fs::path& db, const fs::path& fresh) {
  const Handle have = openReadOnly(db);
  const Handle known = openReadOnly(fresh);
  const auto theirs = objectsOf(have.get());
  const auto ours = objectsOf(known.get());
  for (const auto& [name, object] : theirs) {
    const auto it = ours.find(name);
    if (it != ours.end() && it->second == object) continue;
    if (object.type == "table") refuseTable(have.get(), known.get(), name, it != ours.end() && it->second.type == "table");
    throw Error(std::string(kNotOurs) + object.type + " " + name + (it == ours.end() ? " is unknown" : " is defined otherwise"));
  }
  for (const auto& [name, object] : ours)
    if (!theirs.count(name)) throw Error(std::string(kNotOurs) + object.type + " " + name + " is missing");
}

void CheckValues(const fs::path& db) {
  const Handle h = openReadOnly(db);
  std::vector<std::string> tables;
  eachRow(h.get(),
          "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'table' AND wr = 0 "
          "AND name NOT LIKE 'sqlite!_%' ESCAPE '!'",
          [&](sqlite3_stmt* st) { tables.push_back(text(st, 0)); });
  for (const auto& table : tables) {
    eachRow(h.get(), "SELECT max(rowid) FROM " + sqlName(table), [&](sqlite3_stmt* st) {
      if (sqlite3_column_int64(st, 0) > kMaxId) throw Error(std::string(kNotOurs) + "an id in " + table + " is out of range");
    });
  }
  // The next id of an AUTOINCREMENT table comes from here, not from the rows.
  eachRow(h.get(), "SELECT name, seq FROM sqlite_sequence", [&](sqlite3_stmt* st) {
    if (sqlite3_column_int64(st, 1) > kMaxId) throw Error(std::string(kNotOurs) + "an id in " + text(st, 0) + " is out of range");
  });
  checkTextSizes(h.get(), "candidates");
  checkTextSizes(h.get(), "references_tbl");
  // A card's status is any word the user gives it; a pair's is only ever one the workflow
  // writes, and the workflow's steps depend on it being one of them.
  checkStatuses(h.get(), "match_pairs",
                {pairs::StatusSuggested, pairs::StatusInMeetings, pairs::StatusInterested, pairs::StatusRejected,
                 pairs::StatusDropped, pairs::StatusClosed, pairs::StatusDeleted});
}

}  // namespace kelvarinth::backup
