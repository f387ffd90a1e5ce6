#include "candidate/candidate.hpp"

#include "candidate/trim.hpp"

namespace kelvarinth::candidate {

std::string FullName(const Candidate& c) {
  std::string name = TrimSpace(c.FirstName + " " + c.LastName);
  return name.empty() ? "#" + std::to_string(c.ID) : name;
}

}  // namespace kelvarinth::candidate
