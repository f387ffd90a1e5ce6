#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "candidate/candidate.hpp"
#include "hebdate/hebdate.hpp"
#include "candidate/search_filter.hpp"
#include "candidate/search_page.hpp"
#include "store/store.hpp"
#include "store/timestamp.hpp"

namespace kelvarinth::candidate {

struct Today;

// Statements of one connection prepared once and handed out reset, for writes of many rows in a
// row: preparing the 45-column insert costs more than running it.
class StatementCache {
 public:
  explicit StatementCache(SQLite::Database& db) : db_(db) {}
  // The statement of this text (a string that outlives the cache), reset and unbound.
  SQLite::Statement& operator()(const char* sql);
  SQLite::Database& Db() { return db_; }

 private:
  SQLite::Database& db_;
  std::unordered_map<const char*, std::unique_ptr<SQLite::Statement>> statements_;
};

// A card that may be the same person as the one being edited, with why: "phone", "email",
// "name_birth" (same folded first and family name and birth date) or "name", strongest first.
struct Duplicate {
  candidate::Candidate Candidate;
  std::vector<std::string> Reasons;
};
// Keys "candidate", "reasons".
void to_json(nlohmann::json& j, const Duplicate& d);
inline constexpr std::size_t kMaxDuplicates = 10;

// The refusal of a save made from an older version of a card that cannot be merged.
inline constexpr const char* kChangedElsewhere = "this card was changed elsewhere since you opened it";

// Cards in the tables candidates and references_tbl. Every card it reads carries its ages
// and Hebrew label computed for the local day of the clock. Errors: NotFound for a missing
// card, store::DbError for SQLite's failures.
class Repo {
 public:
  explicit Repo(store::Store& db, store::Clock clock = store::SystemClock());

  // Writes the card and its references in one transaction and returns it read back with Get.
  // ID 0 inserts; any other ID updates that card (NotFound when it does not exist). A card
  // whose Version is older than the stored one is merged field by field with the stored card
  // through its Base (what its editor left alone takes the stored value), or refused with
  // revision::Conflict when there is no Base or both sides changed a field. Version 0 saves
  // the card as sent.
  Candidate Upsert(Candidate c);

  // Several cards read and written in one transaction, each write as Upsert makes it.
  class Batch {
   public:
    Candidate Get(std::int64_t id);  // with references, without the computed fields
    std::int64_t Write(Candidate& c);  // sets c.ID of a new card
    SQLite::Database& Db() { return statements_.Db(); }
    StatementCache& Statements() { return statements_; }

   private:
    friend class Repo;
    Batch(SQLite::Database& db, std::string now) : statements_(db), now_(std::move(now)) {}
    StatementCache statements_;
    std::string now_;
  };
  // Runs fn inside one write transaction; any exception rolls every write of it back.
  void InOneTransaction(const std::function<void(Batch&)>& fn);
  Candidate Get(std::int64_t id);
  Candidate GetByExternalID(std::string_view externalID);
  std::vector<std::string> ListExternalIDs();
  void SetStatus(std::int64_t id, std::string_view status);       // renews updated_at
  void SetStatusQuiet(std::int64_t id, std::string_view status);  // keeps updated_at
  void ForceUpdatedAt(std::int64_t id, std::string_view timestamp);
  void Delete(std::int64_t id);

  // Cards matching the filter, ordered by last then first name (NOCASE), with empty
  // reference lists and no photo list.
  std::vector<Candidate> Search(const SearchFilter& f);
  // The same cards in the same order, as the few columns a page of them is chosen by: id,
  // names and status always, the ages for an age bound or the age sort, and of the other
  // columns only the one the page sorts by.
  std::vector<SearchRow> SearchRows(const SearchFilter& f);
  // Whole cards in the order of `ids` (a missing card is left out), with empty reference lists.
  std::vector<Candidate> GetMany(const std::vector<std::int64_t>& ids);
  // The pool of the suggestion engine: every card with status "active", with what scoring
  // reads; the few cards that are kept are read whole afterwards.
  MatchPool ListActiveForMatch();
  // The same pool, kept while nothing is committed to the file and the day stays the same:
  // the matchmaker opens the suggestions of card after card, and the pool is most of the work.
  std::shared_ptr<const MatchPool> ActivePool();
  FieldOptions DistinctFieldOptions();
  // Cards of any status that may be the same person as `card` (its own ID left out), the
  // strongest match first, at most kMaxDuplicates.
  std::vector<Duplicate> FindDuplicates(const Candidate& card);
  // FindDuplicates of each card in turn, handed to `each` with the card's index; one read of
  // the folded copies and one prepared statement serve the whole list.
  void FindDuplicatesOfEach(std::span<const Candidate* const> cards,
                            const std::function<void(std::size_t, std::vector<Duplicate>)>& each);

 private:
  // Recomputes the folded copies of the cards marked stale by the database's triggers.
  void refreshSearchCopies();
  std::vector<Duplicate> duplicatesOf(SQLite::Statement& q, const Candidate& card, const Today& today);

  store::Store& db_;
  store::Clock clock_;

  std::mutex poolMu_;
  std::shared_ptr<const MatchPool> pool_;
  store::ChangeMark poolMark_;
  hebdate::GregorianDate poolDay_;
};

}  // namespace kelvarinth::candidate
