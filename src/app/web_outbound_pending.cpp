#include "app/app.hpp"

// What the web calls of the match workflow do while web sync is off: nothing, successfully.
// The sync client's own versions replace these.

namespace kelvarinth::app {

void App::lockWebCards(std::int64_t, std::int64_t, const pairs::Pair&) {}

void App::pushWebStatus(std::int64_t, std::int64_t, const std::string&, const std::string&) {}

}  // namespace kelvarinth::app
