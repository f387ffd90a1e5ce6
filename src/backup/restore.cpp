/*
 * Replaces the program's data with a backup's by renaming files inside the configuration folder,
 * steered by a journal on disk. Stage fills and checks the staging folder; Swap writes the
 * journal, moves the current items into an aside folder, moves the staged ones in and marks the
 * journal done; Finish clears up. RollBack undoes a Swap from the journal alone, so it works the
 * same in the failing process and in a later one. Recover reads the journal's phase to choose
 * between finishing and rolling back.
 */
#include "backup/restore.hpp"

#include <sqlite3.h>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "backup/schema_check.hpp"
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
  // Swap and RollBack both walk this list, so a name added here is both moved aside and put back.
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

// The record goes to a temporary file that is renamed over the journal, so a failed write leaves
// the former record in place.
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

// Each entry is written as it streams and closed before the next is read, so a backup of
// any number of photos needs one open file.
class Extraction {
 public:
  Extraction(const Layout& layout, const fs::path& dir, const RestoreOptions& o) : layout_(layout), dir_(dir), o_(o) {}

  // One target and one stream serve all entries, so each open must be followed by its close before
  // the next. The returned sink points back to this object and must not outlive it.
  Sink open(const std::string& name) {
    // The name was checked (relative, no "..", one of ours) before we get here.
    target_ = dir_ / fs::path(name == kDatabaseEntry ? layout_.dbFile : name);
    std::error_code mk;
    fs::create_directories(target_.parent_path(), mk);
    out_.emplace(target_, std::ios::binary | std::ios::trunc);
    if (!*out_) throw Error("restore: cannot write " + name + " in " + dir_.string());
    return [this, name](const char* p, std::size_t n) {
      out_->write(p, static_cast<std::streamsize>(n));
      if (!*out_) throw Error("restore: cannot write " + name + " (is the disk full?)");
    };
  }

  void close(const std::string& name) {
    out_->close();
    // Buffered bytes may fail to reach the disk as late as the close, so the stream is asked after
    // it.
    const bool written = !out_->fail();
    out_.reset();
    if (!written) throw Error("restore: cannot write " + name + " (is the disk full?)");
    if (name.starts_with(std::string(kPhotosDir) + "/") && o_.checkPhoto) {
      try {
        o_.checkPhoto(target_);
      } catch (const std::exception& e) {
        throw Error("backup holds a photo the program would not take: " + name + " (" + e.what() + ")");
      }
    }
  }

 private:
  const Layout& layout_;
  const fs::path& dir_;
  const RestoreOptions& o_;
  fs::path target_;
  std::optional<std::ofstream> out_;
};

void removeTree(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
}

}  // namespace

Staged Stage(const Layout& layout, const fs::path& zip, const RestoreOptions& o) {
  // A second Swap would overwrite the journal, the record of what the first one moved aside.
  if (fs::exists(journalPath(layout))) throw Error("restore: an earlier restore is unfinished; restart the program");
  std::error_code ec;
  if (!fs::is_regular_file(zip, ec)) throw Error("restore: no such backup file");
  const fs::path dir = stagingDir(layout);
  // Swap moves in whatever it finds under a known name, so a sync.json left from an earlier
  // staging would end up among the restored data.
  removeTree(dir);
  fs::create_directories(dir, ec);
  if (ec) throw Error("restore: cannot make the staging folder: " + ec.message());
  try {
    Staged staged;
    staged.dir = dir;
    Extraction extraction(layout, dir, o);
    staged.manifest = VerifyArchive(
        zip, [&](const std::string& name) { return extraction.open(name); },
        [&](const std::string& name) { extraction.close(name); });
    const fs::path db = dir / layout.dbFile;
    CheckIntegrity(db);
    if (CountRecords(db) != staged.manifest.counts) throw Error("backup is damaged: its counts do not match its database");
    CheckDatabaseIsOurs(db, dir);
    // A backup without photos still gets a folder, which Swap then moves in as an empty one.
    fs::create_directories(dir / kPhotosDir, ec);
    step(o, "validate");
    return staged;
  } catch (...) {
    removeTree(dir);
    throw;
  }
}

fs::path Swap(const Layout& layout, const Staged& staged, const RestoreOptions& o) {
  const std::string asideName = fmt::format("{}{:%Y-%m-%d-%H%M%S}", kBeforeRestorePrefix, std::chrono::floor<std::chrono::seconds>(o.now));
  fs::path aside = layout.configDir / asideName;
  for (int i = 1; fs::exists(aside); ++i) aside = layout.configDir / fmt::format("{}-{}", asideName, i);

  // The link itself is asked about, so a dangling link counts as present and is moved too.
  // RollBack deletes items that are not on this list.
  nlohmann::json existed = nlohmann::json::array();
  for (const auto& name : items(layout))
    if (fs::exists(fs::symlink_status(layout.configDir / name))) existed.push_back(name);
  // Must precede the first move: from here on the disk alone tells which items existed and where
  // they went.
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
      // An item the backup lacks is skipped; its old copy is already aside, so the restored data
      // has none either.
      if (fs::exists(staged.dir / name)) {
        move(staged.dir / name, layout.configDir / name);
        step(o, "move-in");
      }
    }
    syncDir(layout.configDir);
    // The turning point: a process ended before this makes Recover roll back, one ended after it
    // makes Recover finish.
    writeJournal(layout, {{"phase", "done"}, {"aside", aside.filename().string()}, {"existed", existed}});
    step(o, "moved");
  } catch (...) {
    RollBack(layout);
    throw;
  }
  return aside;
}

void Finish(const Layout& layout) {
  // The journal goes after the staging folder, so a Finish cut short between them is run again by
  // Recover.
  removeTree(stagingDir(layout));
  std::error_code ec;
  fs::remove(journalPath(layout), ec);
  syncDir(layout.configDir);
  PruneBeforeRestore(layout, kKeepBeforeRestore);
}

void PruneBeforeRestore(const Layout& layout, std::size_t keep) {
  std::vector<fs::path> kept;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(layout.configDir, ec))
    if (entry.is_directory(ec) && entry.path().filename().string().starts_with(kBeforeRestorePrefix))
      kept.push_back(entry.path());
  // Newest first by when the folder was filled, which a clock set back cannot turn around the
  // way it would the names.
  const auto filled = [](const fs::path& p) {
    std::error_code e;
    return fs::last_write_time(p, e);
  };
  std::ranges::sort(kept, [&](const fs::path& a, const fs::path& b) {
    const auto ta = filled(a), tb = filled(b);
    return ta != tb ? ta > tb : a.filename() > b.filename();
  });
  for (std::size_t i = keep; i < kept.size(); ++i) removeTree(kept[i]);
}

// Ignores the phase, so it also undoes a completed Swap until Finish removes the journal. It can
// be run again after being cut short: an item already put back has no saved copy and is left
// alone.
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
  // With an empty default, saved would be the same path as current, and the deletion below would
  // take the data itself.
  const fs::path aside = layout.configDir / journal->value("aside", std::string("-"));
  std::set<std::string> existed;
  for (const auto& n : journal->value("existed", nlohmann::json::array())) existed.insert(n.get<std::string>());
  for (const auto& name : items(layout)) {
    const fs::path current = layout.configDir / name;
    const fs::path saved = aside / name;
    if (existed.count(name)) {
      if (!fs::exists(fs::symlink_status(saved))) continue;  // never moved: still the old one
      // A rename cannot replace a folder that holds files, so restored photos go first.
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
    // Staging without a journal means Swap did not begin its moves, so the current data is whole.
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
