#pragma once
#include <string>
#include <utility>
#include <vector>

namespace kelvarinth::shell {

using PageHeaders = std::vector<std::pair<std::string, std::string>>;

// What the page may load and who may frame it, sent with every file of the page by both
// programs. The page runs only its own scripts and styles (the build inlines none) and
// talks only to its own origin; pictures may also be data: URLs (a photo chosen for upload),
// blob: URLs (photos the browser mode fetched with the token) and the feed's images from
// `imageOrigin` ("scheme://host:port", empty for none). Nothing
// may show the page inside a frame.
inline PageHeaders PageSecurityHeaders(const std::string& imageOrigin) {
  std::string images = "'self' data: blob:";
  if (!imageOrigin.empty()) images += " " + imageOrigin;
  return {
      {"Content-Security-Policy",
       "default-src 'self'; script-src 'self'; style-src 'self'; img-src " + images +
           "; font-src 'self' data:; connect-src 'self'; object-src 'none'; base-uri 'none'; "
           "form-action 'none'; frame-ancestors 'none'"},
      {"X-Frame-Options", "DENY"},
  };
}

}  // namespace kelvarinth::shell
