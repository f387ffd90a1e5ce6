#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "error/error.hpp"

namespace kelvarinth::syncweb {

// No HTTP answer arrived: the address was refused, the connection failed, the time-out
// ran out, or the transfer broke. The message names the request and the reason.
class TransportError : public Error {
 public:
  using Error::Error;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  Headers headers;
  // Headers that carry a secret: sent only while the request's address has this
  // origin, so a redirect to another host never receives them.
  Headers originHeaders;
  std::string originHeadersFor;
  std::optional<std::string> body;
  // Covers the connection, every redirect, the headers and the body together.
  std::chrono::milliseconds timeout{25000};
  // Nothing beyond this many bytes of the body is read; 0 reads no body at all.
  std::size_t maxBody = 0;
  // When false, an answer of 400 or more comes back without its body being read.
  bool readErrorBody = true;
  // When set, the body goes here piece by piece instead of into the response; answering
  // false ends the transfer with an error.
  std::function<bool(std::string_view)> sink;
  // Asked while the transfer runs; answering true ends it with a TransportError.
  std::function<bool()> cancelled;
};

struct HttpResponse {
  long status = 0;
  std::string body;
  std::size_t received = 0;  // bytes of the body taken, also those given to a sink
  bool truncated = false;  // the body went on past maxBody
};

// Sends the request over libcurl, verifying TLS certificates, following up to ten
// redirects itself so that originHeaders never leave their origin.
HttpResponse Perform(const HttpRequest& request);

// "scheme://host:port" in lower case with the scheme's default port filled in; the
// empty text when the address is not an absolute http or https address.
std::string OriginOf(const std::string& url);

}  // namespace kelvarinth::syncweb
