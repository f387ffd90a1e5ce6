#include <fmt/format.h>

#include "app/app.hpp"
#include "match/text_fold.hpp"

// The process of a match: every step moves the pair row and, in step with it, the two
// candidates' statuses, and tells the web service when a card is taken or free again (through
// the outbox, written in the same transaction as the step).
// Each operation's checks and writes run under the workflow lock, so two calls never
// interleave their statements: the loser of a race gets the refusal it would get after
// the winner. The web lock of StartMeetings runs outside the lock, so a slow service holds
// up only its caller; every other message waits in the outbox and never holds up a step.

namespace kelvarinth::app {
namespace {

constexpr const char* kMatchEnded = "this match has already ended";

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

// Frozen and married cards keep their status: only the matchmaker changes those. A card
// that another running pair still holds keeps the status that pair gives it.
void App::restoreCandidateIfMatchLocked(std::int64_t candidateID) {
  const candidate::Candidate c = cand().Get(candidateID);
  if (!isOneOf(c.Status, {candidate::StatusInMeetings, candidate::StatusEngaged})) return;
  const std::string should = statusAgreeingWithPairs(candidateID, candidate::StatusActive);
  if (should != c.Status) cand().SetStatus(candidateID, should);
}

// The partner a card is taken by in the pair table, other than `except`; the table is the
// truth even where a card's own status has drifted (a web status written over it, say).
void App::ensureNotTakenElsewhere(std::int64_t candidateID, std::int64_t except) {
  for (const auto& [partner, status] : pairRepo().BlockedPartnerIDs(candidateID, true)) {
    if (partner == except) continue;
    if (status != pairs::StatusInMeetings && status != pairs::StatusInterested) continue;
    const std::string name = candidate::FullName(cand().Get(candidateID));
    if (status == pairs::StatusInterested) throw Error(fmt::format("{} already has a wedding match", name));
    throw Error(fmt::format("{} is already in meetings with someone else", name));
  }
}

bool App::pendingWith(std::int64_t candidateID, std::int64_t partnerID) const {
  const auto it = pendingPartners_.find(candidateID);
  return it != pendingPartners_.end() && it->second == partnerID;
}

std::string App::statusAgreeingWithPairs(std::int64_t candidateID, const std::string& status) {
  for (const auto& [partner, pairStatus] : pairRepo().BlockedPartnerIDs(candidateID, true)) {
    if (pairStatus != pairs::StatusInMeetings && pairStatus != pairs::StatusInterested) continue;
    if (pendingWith(candidateID, partner)) continue;
    const pairs::ActivePartner running{partner, pairStatus};
    return statusByPairs(status, &running);
  }
  return status;
}

void App::releaseCandidates(const pairs::Pair& p) {
  restoreCandidateIfMatchLocked(p.CandidateAID);
  restoreCandidateIfMatchLocked(p.CandidateBID);
}

pairs::Pair App::StartMeetings(std::int64_t a, std::int64_t b, std::int64_t score) {
  if (a == b) throw Error("cannot pair a candidate with themselves");
  pairs::Repo& repo = pairRepo();
  std::optional<pairs::Pair> existing;
  pairs::Pair stored;
  {
    std::lock_guard lock(workflowMu_);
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
    // The cards take their new status only after the web lock; until then the pair row is
    // what tells another call that they are taken.
    ensureNotTakenElsewhere(a, b);
    ensureNotTakenElsewhere(b, a);
    stored = repo.Upsert(a, b, pairs::StatusInMeetings, score, "", "");
    pendingPartners_[a] = b;
    pendingPartners_[b] = a;
  }
  const auto settled = [&] {
    pendingPartners_.erase(a);
    pendingPartners_.erase(b);
  };
  try {
    lockWebCards(a, b, stored);
  } catch (...) {
    std::lock_guard lock(workflowMu_);
    settled();
    undoPairWrite(stored, existing);
    throw;
  }
  std::lock_guard lock(workflowMu_);
  settled();
  // A call that moved the pair on while the web answered wins: its statuses stand.
  std::string now;
  try {
    now = repo.Get(stored.ID).Status;
  } catch (const NotFound&) {
  }
  if (now == pairs::StatusInMeetings) {
    cand().SetStatus(a, candidate::StatusInMeetings);
    cand().SetStatus(b, candidate::StatusInMeetings);
  }
  return stored;
}

// Takes back StartMeetings' write after a failed lock: a row it created goes, a row that was
// there gets its status, score, reason and notes back (its history and meetings stay). A row
// that another call has moved on since is left as that call made it.
void App::undoPairWrite(const pairs::Pair& written, const std::optional<pairs::Pair>& before) {
  try {
    if (pairRepo().Get(written.ID).Status != pairs::StatusInMeetings) return;
    if (!before) {
      pairRepo().HardDelete(written.ID);
      return;
    }
    pairRepo().Upsert(before->CandidateAID, before->CandidateBID, before->Status, before->Score, before->Reason,
                      before->Notes);
    if (before->Status.empty()) pairRepo().SetStatus(before->ID, before->Status);
  } catch (const NotFound&) {
    // Already gone: nothing of ours to take back.
  } catch (const std::exception& e) {
    // The lock's error is what the caller must see; this one still belongs in the log.
    shell_.LogError(Wrapped("undo pair", e.what()));
  }
}

pairs::Pair App::RejectPair(std::int64_t a, std::int64_t b, const std::string& reason, const std::string& notes) {
  pairs::Pair stored;
  {
    std::lock_guard lock(workflowMu_);
    store::WriteScope change(db());
    // A card that is gone is "not found", as for every other step, not a failed constraint.
    if (a != b) {
      cand().Get(a);
      cand().Get(b);
    }
    stored = pairRepo().Upsert(a, b, pairs::StatusRejected, 0, std::string(match::trimSpace(reason)),
                               std::string(match::trimSpace(notes)));
    restoreCandidateIfMatchLocked(a);
    restoreCandidateIfMatchLocked(b);
    queueWebStatus(a, b, candidate::StatusActive, std::to_string(stored.ID));
    change.Commit();
  }
  sendOutbox();
  return stored;
}

void App::UnrejectPair(std::int64_t a, std::int64_t b) { CancelMatch(a, b); }

void App::CancelMatch(std::int64_t a, std::int64_t b) {
  pairs::Repo& repo = pairRepo();
  pairs::Pair p;
  {
    std::lock_guard lock(workflowMu_);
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
    store::WriteScope change(db());
    repo.SetStatus(p.ID, pairs::StatusDropped);
    releaseCandidates(p);
    queueWebStatus(p.CandidateAID, p.CandidateBID, candidate::StatusActive, std::to_string(p.ID));
    change.Commit();
  }
  sendOutbox();
}

void App::MarkInterested(std::int64_t pairID) {
  pairs::Repo& repo = pairRepo();
  pairs::Pair p;
  {
    std::lock_guard lock(workflowMu_);
    store::WriteScope change(db());
    try {
      p = repo.Get(pairID);
    } catch (const NotFound&) {
      throw Error(meetings::kPairGone);
    }
    // A view opened before the pair ended must not bring it back.
    if (!isOneOf(p.Status, {pairs::StatusSuggested, pairs::StatusInMeetings, pairs::StatusInterested})) {
      throw Error(kMatchEnded);
    }
    ensureNotTakenElsewhere(p.CandidateAID, p.CandidateBID);
    ensureNotTakenElsewhere(p.CandidateBID, p.CandidateAID);
    repo.SetStatus(p.ID, pairs::StatusInterested);
    cand().SetStatus(p.CandidateAID, candidate::StatusEngaged);
    cand().SetStatus(p.CandidateBID, candidate::StatusEngaged);
    queueWebStatus(p.CandidateAID, p.CandidateBID, candidate::StatusEngaged, std::to_string(p.ID));
    change.Commit();
  }
  sendOutbox();
}

void App::DropPair(std::int64_t pairID) { endPair(pairID, pairs::StatusDropped); }

// A soft delete: the row keeps its meetings and the slot of its two candidates.
void App::DeletePair(std::int64_t pairID) { endPair(pairID, pairs::StatusDeleted); }

void App::endPair(std::int64_t pairID, const char* status) {
  pairs::Repo& repo = pairRepo();
  pairs::Pair p;
  {
    std::lock_guard lock(workflowMu_);
    store::WriteScope change(db());
    p = repo.Get(pairID);
    repo.SetStatus(p.ID, status);
    releaseCandidates(p);
    queueWebStatus(p.CandidateAID, p.CandidateBID, candidate::StatusActive, std::to_string(p.ID));
    change.Commit();
  }
  sendOutbox();
}

std::vector<pairs::Pair> App::ListActivePairs() { return pairRepo().ListActive(); }

pairs::Pair App::GetPair(std::int64_t pairID) { return pairRepo().Get(pairID); }

}  // namespace kelvarinth::app
