#pragma once
#include <string>

namespace kelvarinth::launcher {

// The address may come from the remote feed, so only what a person would expect to
// open is accepted: http:, https: and mailto: addresses, and a PDF (a regular file that
// is not executable and begins with "%PDF-") given as an absolute path or a file: URL.
// Anything else throws Error("unsupported address").
void CheckOpenable(const std::string& target);

// Starts the system's handler for the address (no command shell in between) and
// returns without waiting; the child is reaped in the background.
void OpenWithSystem(const std::string& target);

}  // namespace kelvarinth::launcher
