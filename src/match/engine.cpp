/*
 * Ranks possible partners for a candidate, and scores or explains a single pair. Suggest passes
 * the pool of active cards, then the earlier partners missing from it, through a Collector, which
 * refuses unsuitable cards and keeps pointers to the rest. The best of these come back with an id
 * only and are then filled with whole cards. Cards without a pair history face the age and height
 * limits; cards with one do not. BestFreshScores shares the Collector's admission test but lists
 * nothing, so both judge a fresh card alike under default options.
 */
#include "match/engine.hpp"

#include <algorithm>
#include <deque>
#include <numeric>
#include <unordered_set>

#include "match/scoring.hpp"
#include "match/text_fold.hpp"

namespace kelvarinth::match {
namespace {

using candidate::Candidate;
using candidate::MatchCard;

constexpr std::int64_t kDefaultLimit = 50;
constexpr int kOutsideWindowPenalty = 12;

// Bounds on the partner's age minus the candidate's, both inclusive. With {10, 3} a candidate of
// 25 accepts 15 to 28: gaps of -10 and 3 hold, -11 and 4 do not.
struct AgeWindow {
  std::int64_t younger = 10;
  std::int64_t older = 10;
  bool holds(std::int64_t gap) const { return -younger <= gap && gap <= older; }
};

AgeWindow windowFor(const MatchCard& c, const SuggestOptions& o) {
  AgeWindow w;
  const std::string gender = lowerText(c.Gender);
  if (gender == "male") {
    w = {10, 3};
  } else if (gender == "female") {
    w = {3, 10};
  }
  // Each delta replaces only its own side, and presence is what counts: an explicit 0 is a bound,
  // not a request for the default.
  if (o.CustomAgeMinDelta) w.younger = *o.CustomAgeMinDelta;
  if (o.CustomAgeMaxDelta) w.older = *o.CustomAgeMaxDelta;
  return w;
}

// Current match first, then rejected partners, then ended pairs, then fresh candidates.
int statusRank(const std::string& status) {
  if (status == pairs::StatusInterested) return 0;
  if (status == pairs::StatusInMeetings) return 1;
  if (status == pairs::StatusRejected) return 2;
  // Catches whatever non-empty status is not named above, so a status added later ranks here until
  // it gets its own line.
  if (!status.empty()) return 3;
  return 4;
}

// An unknown height (0 or less) passes whatever the bounds, and a bound of 0 is off. The bounds
// themselves are allowed: with a minimum of 170, a height of 170 passes.
bool heightOutside(std::int64_t height, const SuggestOptions& o) {
  if (height <= 0) return false;
  return (o.CustomHeightMin > 0 && height < o.CustomHeightMin) ||
         (o.CustomHeightMax > 0 && height > o.CustomHeightMax);
}

// One Suggest call: the candidate, the window and what has been listed so far. Listed cards
// are held by reference: the caller keeps them until Take.
class Collector {
 public:
  // The age and the window are computed from the member self_, since the parameter has been moved
  // from by then. This relies on self_ being declared before them, as members are initialised in
  // declaration order. The options are kept by reference and must outlive the collector.
  Collector(MatchCard self, const SuggestOptions& options)
      : self_(std::move(self)), selfAge_(EffectiveAge(self_)), options_(options), window_(windowFor(self_, options)) {}

  // True only for cards already listed; a card that was refused is not remembered.
  bool Considered(std::int64_t id) const { return considered_.contains(id); }

  struct Admitted {
    int score;
    std::int64_t gap;
  };
  // Whether the card may be suggested, and at what score; nothing is listed.
  std::optional<Admitted> Admit(const MatchCard& c, bool hardLimits) const {
    if (c.ID == self_.ID || Considered(c.ID) || !oppositeGender(self_.Gender, c.Gender)) return std::nullopt;
    const std::int64_t gap = EffectiveAge(c) - selfAge_;
    const bool inWindow = window_.holds(gap);
    // Two switches lift the limits: the caller passes hardLimits as false for a partner with a
    // history, and the option lifts them for everyone.
    if (hardLimits && !options_.IgnoreHardLimits && (!inWindow || heightOutside(c.HeightCM, options_))) return std::nullopt;
    int score = ScorePair(self_, c);
    // Floored at 0: 70 becomes 58, while 8 becomes 0. A partner with a history pays this too when
    // the option is set, but without the option is listed outside the window at full score.
    if (options_.IgnoreHardLimits && !inWindow) score = std::max(0, score - kOutsideWindowPenalty);
    return Admitted{score, gap};
  }

  // Stores the addresses of both the card and the history entry, so neither may move or be
  // destroyed before Take has run.
  void Consider(const MatchCard& c, const pairs::PairInfo* history, bool hardLimits) {
    const std::optional<Admitted> admitted = Admit(c, hardLimits);
    if (!admitted) return;
    considered_.insert(c.ID);
    listed_.push_back({&c, history, admitted->score, admitted->gap});
  }

  // The best `limit` of the listed, each with its card's id only: the caller reads them whole.
  std::vector<Suggestion> Take(std::int64_t limit) const {
    // The sort moves these small keys instead of the listed entries; the full name is built once
    // per card rather than at each comparison, and index leads back to the entry.
    struct Key {
      int rank;
      int score;
      std::string name;
      std::size_t index;
    };
    std::vector<Key> keys;
    keys.reserve(listed_.size());
    for (std::size_t i = 0; i < listed_.size(); ++i) {
      const Listed& l = listed_[i];
      keys.push_back({statusRank(l.history ? l.history->Status : std::string()), l.score, candidate::FullName(*l.card), i});
    }
    const auto before = [](const Key& x, const Key& y) {
      if (x.rank != y.rank) return x.rank < y.rank;
      if (x.score != y.score) return x.score > y.score;
      return x.name < y.name;
    };
    // Compared as signed numbers, because the limit is signed; capping it at the number of keys
    // keeps the sort's middle iterator in range. Suggest has already replaced a limit of 0 or
    // less.
    const auto keep = static_cast<std::size_t>(std::min<std::int64_t>(limit, static_cast<std::int64_t>(keys.size())));
    // Only the first `keep` places are put in order; the rest stay unsorted and are not read.
    std::partial_sort(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(keep), keys.end(), before);
    std::vector<Suggestion> out;
    out.reserve(keep);
    for (std::size_t i = 0; i < keep; ++i) {
      const Listed& l = listed_[keys[i].index];
      Suggestion& s = out.emplace_back();
      s.Candidate.ID = l.card->ID;
      s.Score = l.score;
      s.AgeGap = l.gap;
      if (l.history) {
        s.PriorPairStatus = l.history->Status;
        if (l.history->Status == pairs::StatusRejected) {
          s.RejectReason = l.history->Reason;
          s.RejectNotes = l.history->Notes;
        }
      }
    }
    return out;
  }

 private:
  struct Listed {
    const MatchCard* card;
    const pairs::PairInfo* history;
    int score;
    std::int64_t gap;
  };
  MatchCard self_;
  std::int64_t selfAge_;
  const SuggestOptions& options_;
  AgeWindow window_;
  std::unordered_set<std::int64_t> considered_;
  std::vector<Listed> listed_;
};

// The pool holds only what scoring reads; the few suggestions kept are read whole. A card
// deleted in between drops out.
void readWhole(candidate::Repo& cards, std::vector<Suggestion>& list) {
  std::vector<std::int64_t> ids;
  ids.reserve(list.size());
  for (const Suggestion& s : list) ids.push_back(s.Candidate.ID);
  std::vector<Candidate> whole = cards.GetMany(ids);
  std::vector<Suggestion> out;
  out.reserve(whole.size());
  std::size_t next = 0;
  // Walks both lists in step, which needs GetMany to return the cards in the order of the ids. For
  // ids 7, 4, 9 and cards 7, 9, the 4 is skipped without advancing `next`, and 9 then finds its
  // card.
  for (Suggestion& s : list) {
    if (next == whole.size() || whole[next].ID != s.Candidate.ID) continue;
    s.Candidate = std::move(whole[next++]);
    out.push_back(std::move(s));
  }
  list = std::move(out);
}

}  // namespace

namespace {

enum class Gender { None, Male, Female };

// Read in place, without a copy: it runs for every card of the pool. Plain ASCII (what the
// program and the site store) is compared directly; anything else goes through the folding.
Gender genderOf(std::string_view g) {
  const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!g.empty() && space(g.front())) g.remove_prefix(1);
  while (!g.empty() && space(g.back())) g.remove_suffix(1);
  const auto asciiIs = [&](std::string_view word) {
    if (g.size() != word.size()) return false;
    for (std::size_t i = 0; i < g.size(); ++i) {
      const char c = g[i] >= 'A' && g[i] <= 'Z' ? static_cast<char>(g[i] + ('a' - 'A')) : g[i];
      if (c != word[i]) return false;
    }
    return true;
  };
  if (asciiIs("male")) return Gender::Male;
  if (asciiIs("female")) return Gender::Female;
  // Plain ASCII that matched neither word is settled here, the empty string included. Only text
  // with a byte of 0x80 or more, such as a no-break space after the word, pays for the folding.
  if (std::ranges::all_of(g, [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; })) return Gender::None;
  if (eqFold(g, "male")) return Gender::Male;
  if (eqFold(g, "female")) return Gender::Female;
  return Gender::None;
}

}  // namespace

// An unrecognised gender is opposite to nothing, not even to another unrecognised one.
bool oppositeGender(std::string_view x, std::string_view y) {
  const Gender gx = genderOf(x), gy = genderOf(y);
  return gx != Gender::None && gy != Gender::None && gx != gy;
}

std::vector<Suggestion> Engine::Suggest(std::int64_t candidateID, const SuggestOptions& options) {
  const Candidate self = Candidates.Get(candidateID);
  // Holding the shared pointer keeps the pool's cards alive while the collector points into them.
  const std::shared_ptr<const candidate::MatchPool> pool = Candidates.ActivePool();
  const std::map<std::int64_t, pairs::PairInfo> history = Pairs.PairInfoMap(candidateID);
  const std::int64_t limit = options.Limit <= 0 ? kDefaultLimit : options.Limit;

  Collector collector(candidate::MatchFieldsOf(self), options);
  for (const std::vector<MatchCard>& part : *pool) {
    for (const MatchCard& c : part) {
      const auto it = history.find(c.ID);
      const pairs::PairInfo* entry = it == history.end() ? nullptr : &it->second;
      // Having a history entry is what exempts a card from the age and height limits.
      collector.Consider(c, entry, entry == nullptr);
    }
  }
  // Partners who left the pool (in meetings, frozen, married) still belong to the history.
  std::deque<MatchCard> outside;
  for (const auto& [partnerID, entry] : history) {
    // The pool pass comes first, so a partner already listed there is not read and listed again.
    if (collector.Considered(partnerID) || entry.Status == pairs::StatusDeleted) continue;
    try {
      // The collector keeps the address of this card, and a deque's push_back leaves earlier
      // elements where they are; a vector could move them and leave those pointers dangling.
      outside.push_back(candidate::MatchFieldsOf(Candidates.Get(partnerID)));
    } catch (const std::exception&) {
      continue;  // an unreadable partner only drops out of the list
    }
    collector.Consider(outside.back(), &entry, false);
  }
  std::vector<Suggestion> kept = collector.Take(limit);
  readWhole(Candidates, kept);
  return kept;
}

std::map<std::int64_t, int> Engine::BestFreshScores(const std::vector<std::int64_t>& candidateIDs) {
  std::map<std::int64_t, int> best;
  if (candidateIDs.empty()) return best;
  const std::shared_ptr<const candidate::MatchPool> pool = Candidates.ActivePool();
  const SuggestOptions defaults;
  for (std::int64_t id : candidateIDs) {
    Candidate self;
    // Only a missing card is passed over; other failures end the whole call, unlike the partner
    // loop in Suggest.
    try {
      self = Candidates.Get(id);
    } catch (const NotFound&) {
      continue;  // deleted meanwhile: no suggestion to show
    }
    const std::map<std::int64_t, pairs::PairInfo> history = Pairs.PairInfoMap(id);
    const Collector collector(candidate::MatchFieldsOf(self), defaults);
    for (const std::vector<MatchCard>& part : *pool) {
      for (const MatchCard& c : part) {
        if (history.contains(c.ID)) continue;
        if (const auto admitted = collector.Admit(c, true)) {
          // An entry is created by the first admitted partner, so a card with none stays out of
          // the map instead of showing 0. Later partners can only raise the score.
          auto [it, fresh] = best.try_emplace(id, admitted->score);
          if (!fresh) it->second = std::max(it->second, admitted->score);
        }
      }
    }
  }
  return best;
}

// Applies no gender, age or height test: two cards that Suggest would never pair are still scored.
CompareResult Engine::Compare(std::int64_t a, std::int64_t b) {
  CompareResult r;
  r.A = Candidates.Get(a);
  r.B = Candidates.Get(b);
  r.Score = ScorePair(r.A, r.B);
  return r;
}

ScoreExplanation Engine::Explain(std::int64_t a, std::int64_t b) {
  const candidate::Candidate cardA = Candidates.Get(a);
  const candidate::Candidate cardB = Candidates.Get(b);
  return ExplainPair(cardA, cardB);
}

}  // namespace kelvarinth::match
