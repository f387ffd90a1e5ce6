#include "match/scoring.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "match/text_fold.hpp"

namespace kelvarinth::match {
namespace {

using candidate::Candidate;

double baseForAgeGap(std::int64_t gap) {
  if (gap <= 2) return 73;
  if (gap <= 5) return 67;
  if (gap <= 8) return 61;
  if (gap <= 12) return 57;
  return 47;
}

// The same field compared loosely: a match earns, two different stated values cost.
double overlapPoints(const std::string& x, const std::string& y, double match, double clash) {
  if (overlapFold(x, y)) return match;
  if (!x.empty() && !y.empty()) return -clash;
  return 0;
}

double exactPoints(const std::string& x, const std::string& y, double points) {
  return !x.empty() && eqFold(x, y) ? points : 0;
}

double heightPoints(std::int64_t x, std::int64_t y) {
  if (x <= 0 || y <= 0) return 0;
  const std::int64_t diff = std::llabs(x - y);
  if (diff <= 10) return 4;
  if (diff > 25) return -3;
  return 0;
}

// A bound of 0 is no bound; a side without any bound has no opinion.
double ageWishPoints(const Candidate& wisher, std::int64_t partnerAge) {
  const bool hasMin = wisher.WantAgeMin > 0, hasMax = wisher.WantAgeMax > 0;
  if (!hasMin && !hasMax) return 0;
  const bool outside = (hasMin && partnerAge < wisher.WantAgeMin) || (hasMax && partnerAge > wisher.WantAgeMax);
  return outside ? -6 : 5;
}

double wishPoints(const std::string& wish, const std::string& partnerValue, double points) {
  return !wish.empty() && overlapFold(partnerValue, wish) ? points : 0;
}

// Thin cards rank lower: every empty key field costs a little. Style is not counted.
int missingKeyFields(const Candidate& c) {
  int n = 0;
  for (const std::string* field : {&c.Community, &c.Kehillah, &c.City, &c.Religiosity, &c.Education}) {
    if (trimSpace(*field).empty()) ++n;
  }
  return n;
}

}  // namespace

std::int64_t EffectiveAge(const Candidate& c) { return c.HebrewAge != 0 ? c.HebrewAge : c.Age; }

int ScorePair(const Candidate& a, const Candidate& b) {
  const std::int64_t ageA = EffectiveAge(a), ageB = EffectiveAge(b);
  double score = baseForAgeGap(std::llabs(ageA - ageB));
  score += overlapPoints(a.Community, b.Community, 12, 4);
  score += overlapPoints(a.Kehillah, b.Kehillah, 6, 2);
  score += exactPoints(a.City, b.City, 6);
  score += exactPoints(a.Religiosity, b.Religiosity, 8);
  score += exactPoints(a.Style, b.Style, 6);
  score += exactPoints(a.Education, b.Education, 4);
  score += heightPoints(a.HeightCM, b.HeightCM);
  score += ageWishPoints(a, ageB);
  score += ageWishPoints(b, ageA);
  score += wishPoints(a.WantCommunity, b.Community, 5);
  score += wishPoints(b.WantCommunity, a.Community, 5);
  score += wishPoints(a.WantKehillah, b.Kehillah, 3);
  score += wishPoints(b.WantKehillah, a.Kehillah, 3);
  score -= static_cast<double>(missingKeyFields(a) + missingKeyFields(b)) * 0.7;
  score = std::clamp(score, 0.0, 100.0);
  return static_cast<int>(std::round(score));
}

}  // namespace kelvarinth::match
