/*
 * Runs an HTTP or HTTPS server on a loopback port in its own thread and replies from a table of
 * scripted answers. A request first goes to the control paths, then is recorded, matched to an
 * answer by method and path, held back if the answer asks for it, and sent. Test code and server
 * threads share the routes, the recorded requests and the flags, all under mu_, while stopCv_
 * wakes handlers that are waiting. Both constructors must create server_ before start(), and the
 * destructor must wake the waiting handlers before it joins.
 */
#include "fake_web.hpp"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace kelvarinth::fakes {
namespace {

std::string lower(std::string s) {
  // The parameter is unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 127 can be.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Collects six bits per character and emits a byte whenever eight are ready. "TWE=" gives 19, 22,
// 4: after two characters 12 bits are held and 1238 >> 4 is 77, 'M'; the third leaves 10 bits,
// which yield 97, 'a'. The two bits left over are dropped. Old high bits of value may shift out,
// since only the low ones are read.
std::string decodeBase64(const std::string& in) {
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  int bits = 0;
  unsigned value = 0;
  for (const char c : in) {
    if (c == '=' || std::isspace(static_cast<unsigned char>(c))) continue;
    const auto pos = kAlphabet.find(c);
    if (pos == std::string::npos) throw std::runtime_error("script: bad base64");
    value = (value << 6) | static_cast<unsigned>(pos);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xFF);
    }
  }
  return out;
}

Answer answerFromScript(const nlohmann::json& r) {
  Answer a;
  a.status = r.value("status", 200);
  // The first key found wins, in the order json, base64, text. Each kind brings its own default
  // content type, which an explicit contentType replaces below; with none of the three the body is
  // empty.
  if (r.contains("json")) {
    a.body = r["json"].dump();
  } else if (r.contains("base64")) {
    a.body = decodeBase64(r["base64"].get<std::string>());
    a.contentType = "application/octet-stream";
  } else {
    a.body = r.value("text", "");
    a.contentType = "text/plain";
  }
  a.contentType = r.value("contentType", a.contentType);
  if (r.contains("headers")) {
    for (const auto& [name, value] : r["headers"].items()) a.headers.emplace_back(name, value.get<std::string>());
  }
  a.delay = std::chrono::milliseconds(r.value("delayMs", 0));
  a.stall = r.value("stall", false);
  return a;
}

// A key and a certificate for 127.0.0.1 signed by itself, valid for a day.
void writeSelfSigned(const std::string& dir, std::string& certPath, std::string& keyPath) {
  certPath = dir + "/cert.pem";
  keyPath = dir + "/key.pem";
  EVP_PKEY* key = EVP_RSA_gen(2048);
  X509* cert = X509_new();
  if (key == nullptr || cert == nullptr) throw std::runtime_error("fake web: cannot make a key");
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // The offsets are in seconds from now: 86400 is 24 × 60 × 60.
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Using the subject as issuer makes the certificate self-signed. Signing comes last because the
  // signature covers the fields set above.
  X509_set_issuer_name(cert, name);
  X509_sign(cert, key, EVP_sha256());
  FILE* f = std::fopen(certPath.c_str(), "w");
  PEM_write_X509(f, cert);
  std::fclose(f);
  f = std::fopen(keyPath.c_str(), "w");
  PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
  X509_free(cert);
  EVP_PKEY_free(key);
}

}  // namespace

Answer Answer::Json(const nlohmann::json& body, int status) {
  Answer a;
  a.status = status;
  a.body = body.dump();
  return a;
}

Answer Answer::Text(std::string body, int status) {
  Answer a;
  a.status = status;
  a.body = std::move(body);
  a.contentType = "text/plain";
  return a;
}

std::string Recorded::Header(const std::string& name) const {
  // Matches in any case because the handler stores names in lower case. An absent header and an
  // empty one both give ""; Has() tells them apart.
  const auto it = headers.find(lower(name));
  return it == headers.end() ? "" : it->second;
}

FakeWeb::FakeWeb() : server_(std::make_unique<httplib::Server>()) { start(); }

FakeWeb::FakeWeb(const std::string& selfSignedDir) : tls_(true) {
  std::string cert, key;
  // The files must exist before the SSLServer is built, as it loads them from these paths.
  writeSelfSigned(selfSignedDir, cert, key);
  server_ = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
  start();
}

void FakeWeb::start() {
  setupHandlers();
  // Binding happens here, not in the thread, so that the port is known when the constructor
  // returns and a failure reaches the caller.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake web: cannot bind 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() does nothing until the accept loop runs, so a fake that is destroyed at once
  // would otherwise never be joined.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeWeb::~FakeWeb() {
  {
    // The flag changes under the mutex so that a handler between testing it and going to sleep
    // can't miss the notification. Handlers must wake before the join, which otherwise would wait
    // for a held or delayed answer.
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  stopCv_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeWeb::BaseURL() const {
  return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

void FakeWeb::Set(const std::string& method, const std::string& path, Answer answer) {
  std::lock_guard lock(mu_);
  // Replaces the standing answer only; answers already queued for the route are still used first.
  routes_[{method, path}].standing = std::make_unique<Answer>(std::move(answer));
}

void FakeWeb::Queue(const std::string& method, const std::string& path, Answer answer) {
  std::lock_guard lock(mu_);
  routes_[{method, path}].queued.push_back(std::move(answer));
}

void FakeWeb::LoadScript(const nlohmann::json& script) {
  // Built aside and swapped in at the end, so a script that throws halfway leaves the current
  // routes untouched.
  std::map<std::pair<std::string, std::string>, Route> routes;
  for (const auto& r : script.value("routes", nlohmann::json::array())) {
    Route& route = routes[{r.value("method", "GET"), r.at("path").get<std::string>()}];
    Answer a = answerFromScript(r);
    // Entries may share a method and path: the "once" ones queue in script order, and of the
    // others the last one stands.
    if (r.value("once", false)) {
      route.queued.push_back(std::move(a));
    } else {
      route.standing = std::make_unique<Answer>(std::move(a));
    }
  }
  std::lock_guard lock(mu_);
  routes_ = std::move(routes);
}

void FakeWeb::EnableControl() {
  std::lock_guard lock(mu_);
  control_ = true;
}

bool FakeWeb::control(const std::string& method, const std::string& path, const std::string& body,
                      std::string& answer) {
  {
    // The lock ends with this block because Requests(), LoadScript() and ClearRequests() take mu_
    // themselves, and locking it twice in one thread would deadlock. False sends the request on to
    // the scripted routes.
    std::lock_guard lock(mu_);
    if (!control_ || !path.starts_with("/__fake/")) return false;
  }
  if (method == "GET" && path == "/__fake/requests") {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& r : Requests()) {
      nlohmann::json headers = nlohmann::json::object();
      // A JSON object holds one value per name, so a repeated header shows its last value here.
      for (const auto& [name, value] : r.headers) headers[name] = value;
      list.push_back({{"method", r.method}, {"path", r.path}, {"query", r.query}, {"body", r.body}, {"headers", headers}});
    }
    answer = list.dump();
  } else if (method == "POST" && path == "/__fake/script") {
    LoadScript(nlohmann::json::parse(body));
    answer = "{}";
  } else if (method == "POST" && path == "/__fake/reset") {
    ClearRequests();
    answer = "{}";
  } else {
    answer = "{\"error\": \"unknown control path\"}";
  }
  return true;
}

void FakeWeb::ClearRequests() {
  std::lock_guard lock(mu_);
  requests_.clear();
}

std::vector<Recorded> FakeWeb::Requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

std::vector<Recorded> FakeWeb::RequestsTo(const std::string& path) const {
  std::vector<Recorded> out;
  // Requests() returns a copy, so its elements can be moved out without touching the record.
  for (auto& r : Requests()) {
    if (r.path == path) out.push_back(std::move(r));
  }
  return out;
}

// With A and B queued and C standing, four calls give A, B, C, C. Taking from the queue under the
// lock keeps two simultaneous requests from getting the same queued answer.
bool FakeWeb::pick(const std::string& method, const std::string& path, Answer& out) {
  std::lock_guard lock(mu_);
  const auto it = routes_.find({method, path});
  if (it == routes_.end()) return false;
  Route& route = it->second;
  if (!route.queued.empty()) {
    out = std::move(route.queued.front());
    route.queued.pop_front();
    return true;
  }
  if (!route.standing) return false;
  out = *route.standing;
  return true;
}

void FakeWeb::Release() {
  {
    std::lock_guard lock(mu_);
    released_ = true;
  }
  stopCv_.notify_all();
}

bool FakeWeb::waitOrStop(std::chrono::milliseconds d) {
  std::unique_lock lock(mu_);
  // True means the full time passed, false that the fake is stopping. Release() notifies the same
  // variable, but the predicate ignores it, so a delay isn't cut short.
  return !stopCv_.wait_for(lock, d, [this] { return stopping_; });
}

void FakeWeb::setupHandlers() {
  auto handle = [this](const httplib::Request& req, httplib::Response& res) {
    try {
      if (std::string answer; control(req.method, req.path, req.body, answer)) {
        res.set_content(answer, "application/json");
        return;
      }
    } catch (const std::exception& e) {
      res.status = 400;
      res.set_content(e.what(), "text/plain");
      return;
    }
    Recorded rec;
    rec.method = req.method;
    rec.path = req.path;
    // The path comes without its query, so this is cut from the raw target: "/a?x=1" gives "x=1".
    if (const auto q = req.target.find('?'); q != std::string::npos) rec.query = req.target.substr(q + 1);
    rec.body = req.body;
    for (const auto& [name, value] : req.headers) rec.headers.emplace(lower(name), value);
    {
      // Recorded before an answer is picked, so requests that get 404, or are still waiting, show
      // up too.
      std::lock_guard lock(mu_);
      requests_.push_back(rec);
    }
    Answer a;
    if (!pick(req.method, req.path, a)) {
      res.status = 404;
      res.set_content("no answer scripted for " + req.method + " " + req.path, "text/plain");
      return;
    }
    if (a.delay.count() > 0 && !waitOrStop(a.delay)) return;
    if (a.held) {
      std::unique_lock lock(mu_);
      // Waiting gives up the mutex, so other requests go on meanwhile. An answer with both a delay
      // and a hold serves the delay first.
      stopCv_.wait(lock, [this] { return stopping_ || released_; });
      if (stopping_) return;
    }
    res.status = a.status;
    for (const auto& [name, value] : a.headers) res.set_header(name.c_str(), value);
    if (a.stall) {
      // The provider runs after this handler has returned, so it owns its data instead of
      // referring to the local answer. A body of 5 bytes sends 2.
      auto half = std::make_shared<std::string>(a.body.substr(0, a.body.size() / 2));
      // Returning true without calling sink.done() keeps the response unfinished, and the library
      // calls again.
      res.set_chunked_content_provider(a.contentType, [this, half, sent = false](size_t, httplib::DataSink& sink) mutable {
        if (!sent) {
          sent = true;
          sink.write(half->data(), half->size());
          return true;
        }
        // Hold the connection open until the client gives up or the fake stops.
        return waitOrStop(std::chrono::milliseconds(100)) && sink.is_writable();
      });
      return;
    }
    res.set_content(a.body, a.contentType);
  };
  server_->Get(".*", handle);
  server_->Post(".*", handle);
  server_->Put(".*", handle);
  server_->Delete(".*", handle);
}

}  // namespace kelvarinth::fakes
