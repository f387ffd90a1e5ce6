#include <fmt/format.h>

#include "app/app.hpp"
#include "match/text_fold.hpp"

// The process of a match: every step moves the pair row and, in step with it, the two
// candidates' statuses, and tells the web service when a card is taken or free again.
// Steps run one statement at a time; a failing step leaves the earlier ones done.

namespace kelvarinth::app {
namespace {

bool isOneOf(const std::string& status, std::initializer_list<const char*> statuses) {
  for (const char* s : statuses) {
    if (status == s) return true;
  }
  return false;
}

}  // namespace

void App::ensureCanStartNewMatch(std::int64_t candidateID) {
  const candidate::Candidate c = cand().Get(candidateID);
  const std::string name = candidate::FullName(c);
  if (c.Status == candidate::StatusEngaged) throw Error(fmt::format("{} already has a wedding match", name));
  if (c.Status == candidate::StatusMarried) throw Error(fmt::format("{} is marked married", name));
  if (c.Status == candidate::StatusInMeetings) {
    throw Error(fmt::format("{} is already in meetings with someone else", name));
  }
  if (c.Status == candidate::StatusFrozen) throw Error(fmt::format("{} is frozen and cannot enter meetings", name));
}

// Frozen and married cards keep their status: only the matchmaker changes those.
void App::restoreCandidateIfMatchLocked(std::int64_t candidateID) {
  const candidate::Candidate c = cand().Get(candidateID);
  if (isOneOf(c.Status, {candidate::StatusInMeetings, candidate::StatusEngaged})) {
    cand().SetStatus(candidateID, candidate::StatusActive);
  }
}

void App::releasePair(const pairs::Pair& p) {
  restoreCandidateIfMatchLocked(p.CandidateAID);
  restoreCandidateIfMatchLocked(p.CandidateBID);
  pushWebStatus(p.CandidateAID, p.CandidateBID, candidate::StatusActive, std::to_string(p.ID));
}

pairs::Pair App::StartMeetings(std::int64_t a, std::int64_t b, std::int64_t score) {
  if (a == b) throw Error("cannot pair a candidate with themselves");
  pairs::Repo& repo = pairRepo();
  std::optional<pairs::Pair> existing;
  try {
    existing = repo.GetByCandidates(a, b);
  } catch (const NotFound&) {
  }
  // Reopening the meetings of a running pair needs no guard; a new match does.
  if (!existing || !isOneOf(existing->Status, {pairs::StatusInMeetings, pairs::StatusInterested,
                                                pairs::StatusSuggested})) {
    ensureCanStartNewMatch(a);
    ensureCanStartNewMatch(b);
  }
  const pairs::Pair stored = repo.Upsert(a, b, pairs::StatusInMeetings, score, "", "");
  try {
    lockWebCards(a, b, stored);
  } catch (...) {
    undoPairWrite(stored, existing);
    throw;
  }
  cand().SetStatus(a, candidate::StatusInMeetings);
  cand().SetStatus(b, candidate::StatusInMeetings);
  return stored;
}

// Takes back StartMeetings' write after a failed lock: a row it created goes, a row that was
// there gets its status, score, reason and notes back (its history and meetings stay).
void App::undoPairWrite(const pairs::Pair& written, const std::optional<pairs::Pair>& before) {
  try {
    if (!before) {
      pairRepo().HardDelete(written.ID);
      return;
    }
    pairRepo().Upsert(before->CandidateAID, before->CandidateBID, before->Status, before->Score, before->Reason,
                      before->Notes);
    if (before->Status.empty()) pairRepo().SetStatus(before->ID, before->Status);
  } catch (const std::exception& e) {
    // The lock's error is what the caller must see; this one still belongs in the log.
    shell_.LogError(Wrapped("undo pair", e.what()));
  }
}

pairs::Pair App::RejectPair(std::int64_t a, std::int64_t b, const std::string& reason, const std::string& notes) {
  const pairs::Pair stored = pairRepo().Upsert(a, b, pairs::StatusRejected, 0, std::string(match::trimSpace(reason)),
                                               std::string(match::trimSpace(notes)));
  restoreCandidateIfMatchLocked(a);
  restoreCandidateIfMatchLocked(b);
  pushWebStatus(a, b, candidate::StatusActive, std::to_string(stored.ID));
  return stored;
}

void App::UnrejectPair(std::int64_t a, std::int64_t b) { CancelMatch(a, b); }

void App::CancelMatch(std::int64_t a, std::int64_t b) {
  pairs::Repo& repo = pairRepo();
  pairs::Pair p;
  try {
    p = repo.GetByCandidates(a, b);
  } catch (const NotFound&) {
    return;
  }
  if (isOneOf(p.Status, {pairs::StatusDeleted, pairs::StatusRejected})) {
    repo.HardDelete(p.ID);
    return;
  }
  if (!isOneOf(p.Status, {pairs::StatusSuggested, pairs::StatusInterested, pairs::StatusInMeetings})) {
    throw Error(fmt::format("cannot cancel pair with status {}", p.Status));
  }
  repo.SetStatus(p.ID, pairs::StatusDropped);
  releasePair(p);
}

void App::MarkInterested(std::int64_t pairID) {
  pairs::Repo& repo = pairRepo();
  const pairs::Pair p = repo.Get(pairID);
  repo.SetStatus(p.ID, pairs::StatusInterested);
  cand().SetStatus(p.CandidateAID, candidate::StatusEngaged);
  cand().SetStatus(p.CandidateBID, candidate::StatusEngaged);
  pushWebStatus(p.CandidateAID, p.CandidateBID, candidate::StatusEngaged, std::to_string(p.ID));
}

void App::DropPair(std::int64_t pairID) {
  pairs::Repo& repo = pairRepo();
  const pairs::Pair p = repo.Get(pairID);
  repo.SetStatus(p.ID, pairs::StatusDropped);
  releasePair(p);
}

// A soft delete: the row keeps its meetings and the slot of its two candidates.
void App::DeletePair(std::int64_t pairID) {
  pairs::Repo& repo = pairRepo();
  const pairs::Pair p = repo.Get(pairID);
  repo.Delete(p.ID);
  releasePair(p);
}

std::vector<pairs::Pair> App::ListActivePairs() { return pairRepo().ListActive(); }

pairs::Pair App::GetPair(std::int64_t pairID) { return pairRepo().Get(pairID); }

}  // namespace kelvarinth::app
