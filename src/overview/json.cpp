/*
 * Turns the two finished views into JSON through to_json overloads, which nlohmann finds by
 * argument-dependent lookup when a view is converted to json. Each overload fills its arrays
 * first, then moves them into one object that replaces whatever j held. Nothing is counted or
 * filtered here; an absent optional either loses its key or becomes null.
 */
#include <nlohmann/json.hpp>

#include "overview/overview.hpp"

namespace kelvarinth::overview {
namespace {

// Gives meeting and waiting entries the same four keys; the caller adds its own with update, which
// would overwrite a key of the same name.
nlohmann::json pairNames(std::int64_t a, std::int64_t b, const std::string& nameA, const std::string& nameB) {
  return {{"candidateAId", a}, {"candidateBId", b}, {"nameA", nameA}, {"nameB", nameB}};
}

nlohmann::json cardLine(const CardLine& c) {
  nlohmann::json j{{"id", c.ID}, {"name", c.Name}, {"gender", c.Gender}, {"createdAt", c.CreatedAt},
                   {"waitingDays", c.WaitingDays}};
  // Without a score the key is left out, not written as null.
  if (c.BestScore) j["bestScore"] = *c.BestScore;
  return j;
}

}  // namespace

void to_json(nlohmann::json& j, const TodayView& v) {
  // Explicit arrays make an empty list come out as [], where a default json value would be null.
  nlohmann::json meetings = nlohmann::json::array(), waiting = nlohmann::json::array(),
                 never = nlohmann::json::array(), site = nlohmann::json::array(), birthdays = nlohmann::json::array();
  for (const UpcomingMeeting& m : v.Meetings) {
    nlohmann::json e = pairNames(m.CandidateAID, m.CandidateBID, m.NameA, m.NameB);
    // Body, EndAt and the Unix times stay out of the output.
    e.update({{"id", m.ID}, {"pairId", m.PairID}, {"title", m.Title}, {"startAt", m.StartAt}, {"color", m.Color}});
    meetings.push_back(std::move(e));
  }
  for (const WaitingPair& w : v.Waiting) {
    nlohmann::json e = pairNames(w.CandidateAID, w.CandidateBID, w.NameA, w.NameB);
    e.update({{"pairId", w.PairID}, {"lastActivity", w.LastActivity}, {"days", w.Days}});
    waiting.push_back(std::move(e));
  }
  for (const CardLine& c : v.NeverPaired) never.push_back(cardLine(c));
  for (const CardLine& c : v.NewFromSite) site.push_back(cardLine(c));
  for (const Birthday& b : v.Birthdays) {
    birthdays.push_back({{"id", b.ID},
                         {"name", b.Name},
                         {"date", b.Date},
                         {"hebrewMonth", b.HebrewMonth},
                         {"hebrewDay", b.HebrewDay},
                         {"hebrewLabel", b.HebrewLabel},
                         {"age", b.Age}});
  }
  // Totals come from the view's own counts, not the array sizes: with 7 lonely cards and a limit
  // of 6, the array holds 6 and the total says 7.
  j = nlohmann::json{{"meetings", std::move(meetings)},
                     {"waiting", std::move(waiting)},
                     {"neverPaired", std::move(never)},
                     {"newFromSite", std::move(site)},
                     {"birthdays", std::move(birthdays)},
                     {"totals",
                      {{"waiting", v.WaitingTotal}, {"neverPaired", v.NeverPairedTotal}, {"newFromSite", v.NewFromSiteTotal}}}};
}

void to_json(nlohmann::json& j, const DashboardView& v) {
  nlohmann::json months = nlohmann::json::array(), ages = nlohmann::json::array();
  for (const MonthCounts& m : v.PerMonth) {
    months.push_back({{"month", m.Month}, {"started", m.Started}, {"weddings", m.Weddings}, {"ended", m.Ended},
                      {"meetings", m.Meetings}});
  }
  for (const AgeGroup& a : v.AgeGroups) {
    // The open last group, from 51, gets a null upper bound. Both branches are wrapped in json
    // because the conditional needs one common type.
    ages.push_back({{"from", a.From}, {"to", a.To ? nlohmann::json(*a.To) : nlohmann::json(nullptr)},
                    {"male", a.Male}, {"female", a.Female}});
  }
  // Starts as an object so that an empty map gives {}; a status no card has gets no key.
  nlohmann::json status = nlohmann::json::object();
  for (const auto& [name, count] : v.ByStatus) status[name] = count;
  j = nlohmann::json{{"byStatus", std::move(status)},
                     {"perMonth", std::move(months)},
                     {"ageGroups", std::move(ages)},
                     {"avgDaysToWedding", v.AvgDaysToWedding ? nlohmann::json(*v.AvgDaysToWedding) : nlohmann::json(nullptr)}};
}

}  // namespace kelvarinth::overview
