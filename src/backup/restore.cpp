#include "backup/restore.hpp"

#include <sqlite3.h>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "backup/snapshot.hpp"
#include "backup/verify.hpp"
#include "error/error.hpp"
#include "store/store.hpp"

namespace kelvarinth::backup {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStaging = "restore-staging";
constexpr const char* kJournal = "restore.journal";

fs::path stagingDir(const Layout& l) { return l.configDir / kStaging; }
fs::path journalPath(const Layout& l) { return l.configDir / kJournal; }

// What a restore replaces, as names in the configuration folder. The journal files of
// SQLite go with the database: a hot journal left beside the wrong file would corrupt it.
std::vector<std::string> items(const Layout& l) {
  return {l.dbFile, l.dbFile + "-journal", l.dbFile + "-wal", l.dbFile + "-shm", kPhotosDir, kSyncFile, kInstanceFile};
}

void step(const RestoreOptions& o, std::string_view name) {
  if (o.fault) o.fault(name);
}

void syncDir(const fs::path& dir) {
#ifndef _WIN32
  if (FILE* f = std::fopen(dir.c_str(), "r")) {
    ::fsync(fileno(f));
    std::fclose(f);
  }
#else
  (void)dir;
#endif
}

void writeJournal(const Layout& l, const nlohmann::json& j) {
  const fs::path tmp = journalPath(l).string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << j.dump();
    out.flush();
    if (!out) throw Error("restore: cannot write the journal");
  }
  std::error_code ec;
  fs::rename(tmp, journalPath(l), ec);
  if (ec) throw Error("restore: cannot write the journal: " + ec.message());
  syncDir(l.configDir);
}

std::optional<nlohmann::json> readJournal(const Layout& l) {
  std::ifstream in(journalPath(l), std::ios::binary);
  if (!in) return std::nullopt;
  try {
    return nlohmann::json::parse(in);
  } catch (const std::exception&) {
    // Written by rename, so a half-written one cannot exist; an unreadable one is treated
    // as a restore that never started moving files.
    return nlohmann::json::object();
  }
}

void move(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) throw Error("restore: cannot move " + from.filename().string() + ": " + ec.message());
}

// Tables and their columns, to tell a database of a later release by what it has more.
std::map<std::string, std::set<std::string>> schemaOf(const fs::path& db) {
  sqlite3* h = nullptr;
  std::map<std::string, std::set<std::string>> out;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(h);
    throw Error("restore: cannot read the database's schema");
  }
  sqlite3_stmt* st = nullptr;
  const char* sql =
      "SELECT m.name, p.name FROM sqlite_schema m, pragma_table_info(m.name) p WHERE m.type = 'table'";
  if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      out[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))].insert(
          reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    }
  }
  sqlite3_finalize(st);
  sqlite3_close_v2(h);
  return out;
}

// Migrates a copy of the backup's database, and compares what it reaches with a fresh
// database of this release: anything more is from a later release, which this one must
// not open (its code would not know to keep what it does not know).
void checkMigrates(const fs::path& staged, const fs::path& dir) {
  const fs::path copy = dir / ".migrate-check.db";
  const fs::path fresh = dir / ".fresh.db";
  std::error_code ec;
  fs::copy_file(staged, copy, fs::copy_options::overwrite_existing, ec);
  if (ec) throw Error("restore: cannot copy the database: " + ec.message());
  try {
    store::Store::Open(copy)->Close();
  } catch (const std::exception& e) {
    throw Error(std::string("backup's database cannot be opened by this version: ") + e.what());
  }
  store::Store::Open(fresh)->Close();
  const auto have = schemaOf(copy);
  const auto known = schemaOf(fresh);
  fs::remove(copy, ec);
  fs::remove(fresh, ec);
  for (const auto& [table, columns] : have) {
    if (table.rfind("sqlite_", 0) == 0) continue;
    const auto it = known.find(table);
    if (it == known.end()) throw Error("backup is from a newer version of the program (unknown table " + table + ")");
    for (const auto& c : columns)
      if (!it->second.count(c))
        throw Error("backup is from a newer version of the program (unknown column " + table + "." + c + ")");
  }
}

void removeTree(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
}

}  // namespace

Staged Stage(const Layout& layout, const fs::path& zip, const RestoreOptions& o) {
  if (fs::exists(journalPath(layout))) throw Error("restore: an earlier restore is unfinished; restart the program");
  std::error_code ec;
  if (!fs::is_regular_file(zip, ec)) throw Error("restore: no such backup file");
  const fs::path dir = stagingDir(layout);
  removeTree(dir);
  fs::create_directories(dir, ec);
  if (ec) throw Error("restore: cannot make the staging folder: " + ec.message());
  try {
    std::vector<std::pair<std::string, std::shared_ptr<std::ofstream>>> files;
    Staged staged;
    staged.dir = dir;
    staged.manifest = VerifyArchive(zip, [&](const std::string& name) -> Sink {
      // The name was checked (relative, no "..", one of ours) before we get here.
      const std::string local = name == kDatabaseEntry ? layout.dbFile : name;
      const fs::path target = dir / fs::path(local);
      std::error_code mk;
      fs::create_directories(target.parent_path(), mk);
      auto out = std::make_shared<std::ofstream>(target, std::ios::binary | std::ios::trunc);
      if (!*out) throw Error("restore: cannot write " + name);
      files.emplace_back(name, out);
      return [out, name](const char* p, std::size_t n) {
        out->write(p, static_cast<std::streamsize>(n));
        if (!*out) throw Error("restore: cannot write " + name + " (is the disk full?)");
      };
    });
    for (auto& [name, out] : files) {
      out->close();
      if (!*out) throw Error("restore: cannot write " + name + " (is the disk full?)");
    }
    const fs::path db = dir / layout.dbFile;
    CheckIntegrity(db);
    if (CountRecords(db) != staged.manifest.counts) throw Error("backup is damaged: its counts do not match its database");
    checkMigrates(db, dir);
    fs::create_directories(dir / kPhotosDir, ec);
    step(o, "validate");
    return staged;
  } catch (...) {
    removeTree(dir);
    throw;
  }
}

fs::path Swap(const Layout& layout, const Staged& staged, const RestoreOptions& o) {
  const std::string asideName = fmt::format("before-restore-{:%Y-%m-%d-%H%M%S}", std::chrono::floor<std::chrono::seconds>(o.now));
  fs::path aside = layout.configDir / asideName;
  for (int i = 1; fs::exists(aside); ++i) aside = layout.configDir / fmt::format("{}-{}", asideName, i);

  nlohmann::json existed = nlohmann::json::array();
  for (const auto& name : items(layout))
    if (fs::exists(fs::symlink_status(layout.configDir / name))) existed.push_back(name);
  writeJournal(layout, {{"phase", "swap"}, {"aside", aside.filename().string()}, {"existed", existed}});
  try {
    step(o, "journal");
    std::error_code ec;
    fs::create_directory(aside, ec);
    if (ec) throw Error("restore: cannot make " + aside.filename().string() + ": " + ec.message());
    for (const auto& name : existed) {
      move(layout.configDir / name.get<std::string>(), aside / name.get<std::string>());
      step(o, "aside");
    }
    for (const auto& name : items(layout)) {
      if (fs::exists(staged.dir / name)) {
        move(staged.dir / name, layout.configDir / name);
        step(o, "move-in");
      }
    }
    syncDir(layout.configDir);
    writeJournal(layout, {{"phase", "done"}, {"aside", aside.filename().string()}, {"existed", existed}});
    step(o, "moved");
  } catch (...) {
    RollBack(layout);
    throw;
  }
  return aside;
}

void Finish(const Layout& layout) {
  removeTree(stagingDir(layout));
  std::error_code ec;
  fs::remove(journalPath(layout), ec);
  syncDir(layout.configDir);
}

void RollBack(const Layout& layout) {
  const auto journal = readJournal(layout);
  if (!journal) return;
  std::error_code ec;
  if (!journal->contains("existed")) {
    // Nothing says which files moved: touching none of them is the only safe answer.
    removeTree(stagingDir(layout));
    fs::remove(journalPath(layout), ec);
    return;
  }
  const fs::path aside = layout.configDir / journal->value("aside", std::string("-"));
  std::set<std::string> existed;
  for (const auto& n : journal->value("existed", nlohmann::json::array())) existed.insert(n.get<std::string>());
  for (const auto& name : items(layout)) {
    const fs::path current = layout.configDir / name;
    const fs::path saved = aside / name;
    if (existed.count(name)) {
      if (!fs::exists(fs::symlink_status(saved))) continue;  // never moved: still the old one
      fs::remove_all(current, ec);
      move(saved, current);
    } else {
      fs::remove_all(current, ec);  // came with the restore
    }
  }
  fs::remove(aside, ec);  // empty now; a folder still holding something stays
  removeTree(stagingDir(layout));
  fs::remove(journalPath(layout), ec);
  syncDir(layout.configDir);
}

std::string Recover(const Layout& layout) {
  const auto journal = readJournal(layout);
  if (!journal) {
    if (fs::exists(stagingDir(layout))) {
      removeTree(stagingDir(layout));
      return "removed the files of a restore that did not start";
    }
    return "";
  }
  if (journal->value("phase", "") == "done") {
    Finish(layout);
    return "finished an interrupted restore";
  }
  RollBack(layout);
  return "rolled back an interrupted restore";
}

void DiscardStaging(const Layout& layout) { removeTree(stagingDir(layout)); }

}  // namespace kelvarinth::backup
