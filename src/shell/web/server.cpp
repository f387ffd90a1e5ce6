#include "shell/web/server.hpp"

#include <arpa/inet.h>
#include <sys/random.h>

#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "error/error.hpp"

namespace kelvarinth::shell::web {
namespace {

constexpr size_t kMaxBody = 32u << 20;

bool isLoopback(const std::string& host) {
  if (host == "localhost" || host == "::1") return true;
  in_addr addr{};
  return inet_pton(AF_INET, host.c_str(), &addr) == 1 && (ntohl(addr.s_addr) >> 24) == 127;
}

std::string contentType(std::string_view path) {
  const auto dot = path.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? "" : path.substr(dot + 1);
  if (ext == "html") return "text/html; charset=utf-8";
  if (ext == "js" || ext == "mjs") return "text/javascript; charset=utf-8";
  if (ext == "css") return "text/css; charset=utf-8";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "png") return "image/png";
  if (ext == "ico") return "image/x-icon";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "webp") return "image/webp";
  if (ext == "woff2") return "font/woff2";
  if (ext == "woff") return "font/woff";
  if (ext == "ttf") return "font/ttf";
  if (ext == "json") return "application/json";
  return "application/octet-stream";
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

ListenAddress ParseListenAddress(const std::string& text) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos) throw Error("--listen: expected HOST:PORT, got \"" + text + "\"");
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string portText = text.substr(colon + 1);
  int port = -1;
  const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  if (ec != std::errc() || end != portText.data() + portText.size() || port < 0 || port > 65535) {
    throw Error("--listen: invalid port \"" + portText + "\"");
  }
  if (!isLoopback(host)) throw Error("--listen: refusing non-loopback address \"" + host + "\"");
  return ListenAddress{host, port};
}

std::string NewToken() {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error(std::string("random: ") + std::strerror(errno));
    }
    got += static_cast<size_t>(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += hex[b >> 4];
    token += hex[b & 15];
  }
  return token;
}

struct Server::Impl {
  Options options;
  httplib::Server http;
  int port = 0;
  std::atomic<bool> stopAsked{false};
  std::atomic<bool> serving{false};

  bool hostAllowed(const httplib::Request& req) const {
    const std::string host = req.get_header_value("Host");
    const std::string suffix = ":" + std::to_string(port);
    return host == "127.0.0.1" + suffix || host == "localhost" + suffix || host == options.listen.host + suffix;
  }

  bool authorized(const httplib::Request& req) const {
    const std::string auth = req.get_header_value("Authorization");
    constexpr std::string_view bearer = "Bearer ";
    return auth.starts_with(bearer) && constantTimeEqual(std::string_view(auth).substr(bearer.size()), options.token);
  }

  // The checks every POST passes: the right Host (a page of another origin cannot
  // rebind a name to us), then the token.
  bool admit(const httplib::Request& req, httplib::Response& res) const {
    if (!hostAllowed(req)) {
      res.status = 403;
      res.set_content("forbidden host", "text/plain");
      return false;
    }
    if (!authorized(req)) {
      res.status = 401;
      res.set_content("missing or wrong token", "text/plain");
      return false;
    }
    return true;
  }

  // A photo's display copy. An <img> cannot carry the token, so the page fetches it with the
  // same Authorization header as a call and shows it from a blob: address: the token never
  // travels in an address (history, logs) or a cookie (which every port of this host would get).
  void servePhoto(const httplib::Request& req, httplib::Response& res) const {
    if (!admit(req, res)) return;
    const auto address = ParsePhotoAddress(req.path);
    std::optional<PhotoFile> file;
    if (address && options.photos) file = options.photos(address->id, address->size);
    std::string bytes;
    if (file) {
      std::ifstream in(file->path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (bytes.empty()) {
      res.status = 404;
      res.set_content("no such photo", "text/plain");
      return;
    }
    // Asked again each time: a copy is made again when its file was replaced or repaired on disk.
    res.set_header("Cache-Control", "private, no-cache");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_content(bytes, file->mediaType);
  }

  void routes() {
    http.set_payload_max_length(kMaxBody);
    // Answers go out as a header write and a body write; with Nagle's algorithm the second
    // waits for the client's delayed acknowledgement of the first, 40 ms on every call of a
    // kept-alive connection. Set on the listening socket, which Linux hands to every accepted one.
    http.set_tcp_nodelay(true);
    httplib::Headers always;
    for (const auto& [name, value] : options.pageHeaders) always.emplace(name, value);
    http.set_default_headers(std::move(always));
    // Over loopback, compressing costs far more than it saves (the library's brotli runs at
    // its top quality: a second for the page's script, many for a long card list), and the
    // library has no switch for it: drop the offer before any handler runs. The request is
    // the server's own object, so removing a header from it is well defined.
    http.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
      const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
      return httplib::Server::HandlerResponse::Unhandled;
    });
    http.Get("/runtime.js", [this](const httplib::Request&, httplib::Response& res) {
      res.set_header("Cache-Control", "no-store");
      res.set_content(options.runtimeScript, "text/javascript; charset=utf-8");
    });
    http.Get(R"(/photos/.*)", [this](const httplib::Request& req, httplib::Response& res) { servePhoto(req, res); });
    http.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      std::string path = req.path == "/" ? "index.html" : req.path;
      const auto data = options.page ? options.page->Find(path) : std::nullopt;
      if (!data) {
        res.status = 404;
        res.set_content("not found", "text/plain");
        return;
      }
      res.set_header("X-Content-Type-Options", "nosniff");
      res.set_content(std::string(*data), contentType(path));
    });
    http.Post("/api/call", [this](const httplib::Request& req, httplib::Response& res) {
      if (!admit(req, res)) return;
      bridge::Request call;
      try {
        call = bridge::ReadRequest(req.body);
      } catch (const bridge::RequestError& e) {
        res.status = 400;
        res.set_content(bridge::RequestErrorEnvelope(e), "application/json");
        return;
      }
      res.set_content(options.table->EnvelopeText(call.op, call.args), "application/json");
    });
    http.Post("/api/runtime", [this](const httplib::Request& req, httplib::Response& res) {
      if (!admit(req, res)) return;
      std::string op;
      try {
        op = bridge::ReadRequest(req.body).op;
      } catch (const bridge::RequestError&) {
      }
      static const char* known[] = {"WindowSetDarkTheme", "WindowSetLightTheme", "WindowSetSystemDefaultTheme"};
      if (std::ranges::find(known, op) == std::end(known)) {
        res.status = 400;
        res.set_content(R"({"ok":false,"error":"unknown runtime operation"})", "application/json");
        return;
      }
      if (options.onRuntime) options.onRuntime(op);
      res.set_content(R"({"ok":true,"result":null})", "application/json");
    });
  }
};

Server::Server(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->routes();
}

Server::~Server() = default;

int Server::Bind() {
  const auto& l = impl_->options.listen;
  const std::string host = l.host == "localhost" ? "127.0.0.1" : l.host;
  // Without SO_REUSEPORT (the library's default sets it): a second program on a port in use
  // would otherwise share it, and the two would split the page's calls between two data
  // folders. SO_REUSEADDR only lets a restart take the port from a closed one's TIME_WAIT.
  impl_->http.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  errno = 0;
  if (l.port == 0) {
    impl_->port = impl_->http.bind_to_any_port(host);
  } else {
    impl_->port = impl_->http.bind_to_port(host, l.port) ? l.port : -1;
  }
  if (impl_->port < 0) {
    const char* why = errno == EADDRINUSE ? "address in use" : "cannot bind";
    throw Error("listen " + l.host + ":" + std::to_string(l.port) + ": " + why);
  }
  return impl_->port;
}

bool Server::Serve() {
  impl_->serving = true;
  if (impl_->stopAsked) {
    impl_->serving = false;
    return true;
  }
  const bool ok = impl_->http.listen_after_bind();
  impl_->serving = false;
  return ok;
}

// The port is announced before Serve runs its loop, so a stop can come in between, when the
// library's own stop finds nothing running and does nothing: the program would then serve on
// and never end. A stop asked before Serve starts makes it return at once; one asked while it
// starts waits for the loop, then ends it.
void Server::Stop() {
  impl_->stopAsked = true;
  while (impl_->serving && !impl_->http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  impl_->http.stop();
}

}  // namespace kelvarinth::shell::web
