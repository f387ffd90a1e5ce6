#pragma once
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "error/error.hpp"

namespace kelvarinth::store {

// A failure reported by SQLite. The message is SQLite's own text; the codes let a caller
// tell a constraint violation from a busy database without parsing the message.
class DbError : public Error {
 public:
  DbError(const std::string& message, int code, int extendedCode)
      : Error(message), code_(code), extendedCode_(extendedCode) {}
  explicit DbError(const SQLite::Exception& e)
      : DbError(e.what(), e.getErrorCode(), e.getExtendedErrorCode()) {}
  int Code() const noexcept { return code_; }
  int ExtendedCode() const noexcept { return extendedCode_; }

 private:
  int code_;
  int extendedCode_;
};

class Store;
class WriteScope;

// Where the file stands: equal marks, nothing was committed in between.
struct ChangeMark {
  std::uint64_t opening = 0;  // the file was opened again (a restore)
  std::int64_t version = 0;   // SQLite's data version, seen by a connection that never writes

  bool operator==(const ChangeMark&) const = default;
};

// One connection borrowed from the pool for one operation; it goes back on destruction.
class Lease {
 public:
  Lease(Lease&& other) noexcept;
  Lease& operator=(Lease&&) = delete;
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  ~Lease();

  SQLite::Database& Db() { return *conn_; }
  SQLite::Database* operator->() { return conn_.get(); }

 private:
  friend class Store;
  Lease(Store* owner, std::unique_ptr<SQLite::Database> conn);
  Store* owner_;
  std::unique_ptr<SQLite::Database> conn_;
};

// The one database file of the program. Every connection it opens enforces foreign keys
// and waits up to 5000 ms on a busy file, so cascades hold and concurrent calls queue
// instead of failing at once.
class Store {
 public:
  // Opens (creating when missing) and migrates the file. Errors: "migrate: ..." or
  // "migrate alter: ...".
  static std::unique_ptr<Store> Open(const std::filesystem::path& path);

  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Closes every idle connection; later leases fail with "database is closed".
  // Connections on lease close when they come back. Closing twice does nothing.
  void Close();

  // For replacing the file underneath: refuses new leases with `reason`, waits up to
  // `wait` for the leased connections to come back, and closes every connection. Throws
  // Error("database busy") and stays open when the connections do not come back in time.
  void Suspend(const std::string& reason, std::chrono::milliseconds wait);
  // Opens the file at the same path again and migrates it; on failure it stays suspended.
  void Resume();

  const std::filesystem::path& Path() const { return path_; }

  // Borrows a connection (opening one when none is idle).
  Lease Acquire();

  // A mark that moves whenever anyone — this program or another one on the same file —
  // commits a change, or the file is opened again: a result read under one mark holds while
  // the mark stays. None inside a write scope of this store on this thread, whose reads see
  // what may still be rolled back.
  std::optional<ChangeMark> Changes();
  // Whether this thread writes inside a write scope of this store: another thread's reads
  // would not see what the scope has written.
  bool InWriteScope() const { return scopedConnection() != nullptr; }

  // Runs fn(SQLite::Database&) on a leased connection; SQLite's exceptions leave as DbError.
  // Inside a WriteScope of this store on the same thread, fn runs on the scope's connection.
  template <class F>
  auto With(F&& fn) -> std::invoke_result_t<F, SQLite::Database&> {
    if (SQLite::Database* scoped = scopedConnection()) {
      try {
        return std::forward<F>(fn)(*scoped);
      } catch (const SQLite::Exception& e) {
        throw DbError(e);
      }
    }
    Lease lease = Acquire();
    try {
      return std::forward<F>(fn)(lease.Db());
    } catch (const SQLite::Exception& e) {
      throw DbError(e);
    }
  }

  // Like With, inside BEGIN IMMEDIATE ... COMMIT: any exception rolls the whole write back.
  // IMMEDIATE takes the write lock up front, so two writers wait on the busy time-out
  // instead of one failing when it upgrades a read lock. Inside a WriteScope it becomes a
  // savepoint of the scope's transaction.
  template <class F>
  auto Transaction(F&& fn) -> std::invoke_result_t<F, SQLite::Database&>;

 private:
  friend class Lease;
  explicit Store(std::filesystem::path path);
  friend class WriteScope;
  std::unique_ptr<SQLite::Database> openConnection() const;
  SQLite::Database* scopedConnection() const;
  void giveBack(std::unique_ptr<SQLite::Database> conn);
  void release();  // a lease that never got its connection
  void migrate();
  static void rollback(SQLite::Database& db) noexcept;

  std::filesystem::path path_;
  std::mutex mu_;
  std::vector<std::unique_ptr<SQLite::Database>> idle_;
  bool closed_ = false;
  std::string closedReason_ = "database is closed";
  std::size_t leased_ = 0;
  std::condition_variable returned_;
  // The connection that only watches for commits, and how often the file was opened.
  std::mutex watchMu_;
  std::unique_ptr<SQLite::Database> watch_;
  std::uint64_t opening_ = 1;
  void stopWatching();
};

// One write made of several repository calls, committed together or not at all: while the
// scope lives, every With and Transaction of its store on this thread runs on the scope's
// connection inside its transaction. A scope opened inside another of the same store is a
// savepoint of the outer one. Destroyed without Commit, it rolls back.
class WriteScope {
 public:
  explicit WriteScope(Store& store);
  ~WriteScope();
  WriteScope(const WriteScope&) = delete;
  WriteScope& operator=(const WriteScope&) = delete;

  SQLite::Database& Db() { return *db_; }
  void Commit();

 private:
  friend class Store;
  Store& store_;
  std::optional<Lease> lease_;  // only the outermost scope holds one
  SQLite::Database* db_ = nullptr;
  WriteScope* outer_ = nullptr;
  bool done_ = false;
};

template <class F>
auto Store::Transaction(F&& fn) -> std::invoke_result_t<F, SQLite::Database&> {
  try {
    WriteScope scope(*this);
    if constexpr (std::is_void_v<std::invoke_result_t<F, SQLite::Database&>>) {
      std::forward<F>(fn)(scope.Db());
      scope.Commit();
    } else {
      auto result = std::forward<F>(fn)(scope.Db());
      scope.Commit();
      return result;
    }
  } catch (const SQLite::Exception& e) {
    throw DbError(e);
  }
}

// What start-up finds in the database file before it writes anything to it.
struct Health {
  enum class Problem { None, Unreadable, NotADatabase, Damaged };
  Problem problem = Problem::None;
  std::string detail;  // SQLite's own words, or the first findings of the check
};

// Reads the file without writing to it (a missing file is healthy: it will be created) and
// runs PRAGMA quick_check.
Health Inspect(const std::filesystem::path& path);

// The schema as the first release wrote it, before the added columns and the photo table.
// Kept apart so that tests can build a file of that release.
const char* BaseSchema();

}  // namespace kelvarinth::store
