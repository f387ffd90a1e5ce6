#pragma once
#include <map>
#include <string>
#include <string_view>

namespace kelvarinth::syncweb {

// Query values by key; a std::map keeps the keys in ascending order, the order in which
// they are written.
using Query = std::map<std::string, std::string>;

// Percent-encodes a text as a query component: letters, digits and "-_.~" stay, a space
// becomes "+", every other byte becomes %XX with upper-case hex digits.
std::string QueryEscape(std::string_view text);

// The inverse of QueryEscape; a malformed escape is kept as it stands.
std::string QueryUnescape(std::string_view text);

// "k1=v1&k2=v2" with keys in ascending order, both sides escaped; empty for no keys.
std::string FormEncode(const Query& query);

}  // namespace kelvarinth::syncweb
