#pragma once
#include <functional>
#include <memory>
#include <string>

#include "bridge/table.hpp"
#include "embedded/tree.hpp"
#include "shell/page_policy.hpp"
#include "shell/photo_address.hpp"

namespace kelvarinth::shell::web {

// Where the browser mode listens. Only loopback addresses are accepted: the page
// reaches every card and photo, so it must never be served to the network.
struct ListenAddress {
  std::string host = "127.0.0.1";
  int port = 0;
};
// Parses "HOST:PORT" ("[::1]:PORT" for IPv6); throws Error for a malformed or
// non-loopback address.
ListenAddress ParseListenAddress(const std::string& text);

// A random token of 32 hexadecimal digits from the system's random source.
std::string NewToken();

// The HTTP side of the browser mode: the page and its assets, the runtime script, and
// the calls of the bound operations.
class Server {
 public:
  struct Options {
    ListenAddress listen;
    std::string token;
    const embedded::Tree* page = nullptr;  // index.html and assets/
    std::string runtimeScript;             // served at /runtime.js
    const bridge::Table* table = nullptr;
    std::function<void(const std::string& op)> onRuntime;  // window theme calls
    PageHeaders pageHeaders;                                // sent with every answer
    PhotoSource photos;  // "/photos/ID/SIZE", under the same Host and token checks as a call
  };

  explicit Server(Options options);
  ~Server();

  // Binds the socket; returns the port (the chosen one when the port was 0).
  int Bind();
  // Serves until Stop; returns false when serving failed.
  bool Serve();
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelvarinth::shell::web
