#include "jsonparse/parse.hpp"

#include <string>

namespace kelvarinth::jsonparse {
namespace {

// nlohmann prefixes its messages with "[json.exception.parse_error.101] "; the reader's
// text after it is what a person can act on.
std::string readerMessage(const nlohmann::json::exception& e) {
  std::string_view s = e.what();
  if (s.starts_with("[json.exception.")) {
    if (const auto end = s.find("] "); end != std::string_view::npos) s.remove_prefix(end + 2);
  }
  return std::string(s);
}

}  // namespace

nlohmann::json Parse(std::string_view text, std::size_t maxDepth) {
  using event = nlohmann::json::parse_event_t;
  // The callback sees each array or object as it opens, with the number of containers
  // already open around it; throwing stops the reader there, and what was built so far
  // is at most `maxDepth` deep, so freeing it is safe too.
  const auto limit = [maxDepth](int depth, event e, nlohmann::json&) {
    if ((e == event::object_start || e == event::array_start) && static_cast<std::size_t>(depth) >= maxDepth) {
      throw TooDeep("JSON nested deeper than " + std::to_string(maxDepth) + " levels");
    }
    return true;
  };
  try {
    return nlohmann::json::parse(text.begin(), text.end(), limit);
  } catch (const nlohmann::json::exception& e) {
    throw ParseError(readerMessage(e));
  }
}

}  // namespace kelvarinth::jsonparse
