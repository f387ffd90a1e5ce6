/*
 * Copies a SQLite database through the online backup API, checks a database's integrity, counts
 * its records and probes a folder for writing. The database functions open connections of their
 * own through one helper, and a handle closes each on return or throw. Failures surface as Error,
 * except that a count whose query does not prepare is zero.
 */
#include "backup/snapshot.hpp"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "error/error.hpp"

namespace kelvarinth::backup {
namespace {

constexpr int kBusyTimeoutMs = 5000;

struct Closer {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Handle = std::unique_ptr<sqlite3, Closer>;

Handle open(const std::filesystem::path& path, int flags, const char* what) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // Owned before rc is checked, since a failed open usually still leaves a connection to close.
  // raw is null only when SQLite could not allocate one, hence the fallback to sqlite3_errstr.
  Handle h(raw);
  if (rc != SQLITE_OK) {
    throw Error(std::string(what) + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
  }
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  return h;
}

std::int64_t count(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return 0;  // a release without that table has none of it
  }
  std::int64_t n = 0;
  if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return n;
}

}  // namespace

void CheckWritable(const std::filesystem::path& dir, const std::filesystem::path& probe) {
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    // Saved at once, because building the message may overwrite errno.
    const int err = errno;
    throw Error("backup: cannot write in the folder " + dir.string() + " (" + std::strerror(err) + ")");
  }
  ::close(fd);
}

void Snapshot(const std::filesystem::path& source, const std::filesystem::path& dest) {
  Handle src = open(source, SQLITE_OPEN_READONLY, "backup: open database");
  Handle dst = open(dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "backup: open copy");
  // A failed start leaves its error on the destination connection, so the message is read from
  // dst.
  sqlite3_backup* b = sqlite3_backup_init(dst.get(), "main", src.get(), "main");
  if (!b) throw Error(std::string("backup: ") + sqlite3_errmsg(dst.get()));
  int rc;
  // All pages in one step: a step that copies only part would start over whenever another
  // connection commits, and a busy program would never finish.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // -1 asks for all remaining pages, and success is SQLITE_DONE, not SQLITE_OK. The deadline is
  // tested only between attempts, so the last one may run past 60 seconds; rc then still holds the
  // busy code and is reported below.
  while ((rc = sqlite3_backup_step(b, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Must come before any throw, as the handles do not release b. rc keeps the result of the step.
  sqlite3_backup_finish(b);
  if (rc != SQLITE_DONE && sqlite3_system_errno(dst.get()) == EFBIG) throw Error(kTooLargeForDisk);
  if (rc != SQLITE_DONE) throw Error(std::string("backup: copy database: ") + sqlite3_errstr(rc));
  // The copy stands alone: no write-ahead log beside it.
  if (sqlite3_exec(dst.get(), "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK)
    throw Error(std::string("backup: copy database: ") + sqlite3_errmsg(dst.get()));
}

void CheckIntegrity(const std::filesystem::path& db) {
  Handle h = open(db, SQLITE_OPEN_READONLY, "database check failed");
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(h.get(), "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK) {
    const std::string msg = sqlite3_errmsg(h.get());
    sqlite3_finalize(st);
    throw Error("database check failed: " + msg);
  }
  std::string answer;
  int rc;
  // A sound database answers with the single row "ok"; otherwise each row is a problem, so "a" and
  // "b" are joined as "a; b".
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    if (!answer.empty()) answer += "; ";
    const unsigned char* text = sqlite3_column_text(st, 0);
    answer += text ? reinterpret_cast<const char*>(text) : "";
  }
  // Copied before finalising, which can change the connection's message.
  const std::string err = rc == SQLITE_DONE ? "" : sqlite3_errmsg(h.get());
  sqlite3_finalize(st);
  if (!err.empty()) throw Error("database check failed: " + err);
  if (answer != "ok") throw Error("database check failed: " + answer);
}

Counts CountRecords(const std::filesystem::path& db) {
  Handle h = open(db, SQLITE_OPEN_READONLY, "backup: count records");
  // The values fill Counts by position, so the queries must keep the order of its fields.
  return Counts{count(h.get(), "SELECT COUNT(*) FROM candidates"), count(h.get(), "SELECT COUNT(*) FROM match_pairs"),
                count(h.get(), "SELECT COUNT(*) FROM meetings"),
                count(h.get(), "SELECT COUNT(*) FROM candidate_photos")};
}

}  // namespace kelvarinth::backup
