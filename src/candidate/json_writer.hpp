#pragma once
#include <string>
#include <vector>

#include "candidate/candidate.hpp"

namespace kelvarinth::candidate {

// Appends the cards as a JSON array, byte for byte what nlohmann's dump() writes for the
// same list (keys in sorted order, non-ASCII left as UTF-8), without building the object
// tree first: for a list of tens of thousands of cards the tree costs more than the text.
void AppendJSON(std::string& out, const std::vector<Candidate>& list);

}  // namespace kelvarinth::candidate
