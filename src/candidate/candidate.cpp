/*
 * Derives display names and matching cards from candidates, and refuses texts that are too long.
 * Both FullName forms share one helper, so a card is named alike in either type. CheckFieldSize
 * tests a single text, while CheckTextSizes encodes a whole card as JSON and tests each field and
 * then the sum.
 */
#include "candidate/candidate.hpp"

#include <nlohmann/json.hpp>

#include "candidate/text_limits.hpp"
#include "candidate/trim.hpp"
#include "error/error.hpp"

namespace kelvarinth::candidate {

namespace {

// Trimming the joined text covers a missing half: an empty first name with "Levi" gives "Levi",
// and two blank names with id 7 give "#7".
std::string fullName(const std::string& first, const std::string& last, std::int64_t id) {
  std::string name = TrimSpace(first + " " + last);
  return name.empty() ? "#" + std::to_string(id) : name;
}

}  // namespace

std::string FullName(const Candidate& c) { return fullName(c.FirstName, c.LastName, c.ID); }

std::string FullName(const MatchCard& c) { return fullName(c.FirstName, c.LastName, c.ID); }

MatchCard MatchFieldsOf(const Candidate& c) {
  return MatchCard{.ID = c.ID,
                   .FirstName = c.FirstName,
                   .LastName = c.LastName,
                   .Gender = c.Gender,
                   .City = c.City,
                   .Community = c.Community,
                   .Kehillah = c.Kehillah,
                   .Religiosity = c.Religiosity,
                   .Style = c.Style,
                   .Education = c.Education,
                   .HeightCM = c.HeightCM,
                   .WantAgeMin = c.WantAgeMin,
                   .WantAgeMax = c.WantAgeMax,
                   .WantCommunity = c.WantCommunity,
                   .WantKehillah = c.WantKehillah,
                   .Status = c.Status,
                   .Age = c.Age,
                   .HebrewAge = c.HebrewAge};
}

// The size is in bytes, not characters: a Hebrew letter counts as two. A text of exactly the limit
// passes.
void CheckFieldSize(std::string_view key, std::string_view text) {
  if (text.size() > kMaxFieldBytes) throw Error("the field \"" + std::string(key) + "\" is longer than 64 KiB");
}

void CheckTextSizes(const Candidate& c) {
  // By the keys the page knows the fields by, so the refusal can name the one to shorten.
  nlohmann::json j = c;
  std::size_t total = 0;
  for (const auto& [key, value] : j.items()) {
    std::size_t bytes = 0;
    if (value.is_string()) {
      bytes = value.get_ref<const std::string&>().size();
    } else if (key == "references") {
      // All texts of all references count together as one field, so many short ones can exceed the
      // limit too. Numbers add nothing.
      for (const auto& r : value)
        for (const auto& field : r)
          if (field.is_string()) bytes += field.get_ref<const std::string&>().size();
    }
    if (bytes > kMaxFieldBytes) throw Error("the field \"" + key + "\" is longer than 64 KiB");
    total += bytes;
  }
  if (total > kMaxCardBytes) throw Error("the card is longer than 1 MiB");
}

}  // namespace kelvarinth::candidate
