#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace kelvarinth::fakes {

// One scripted answer of the fake service.
struct Answer {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};  // wait this long before answering
  bool stall = false;                  // send the headers and half the body, then never finish
  bool held = false;                   // answer only once Release() is called (or the fake stops)

  static Answer Json(const nlohmann::json& body, int status = 200);
  static Answer Text(std::string body, int status = 200);
};

// A request as the fake received it.
struct Recorded {
  std::string method;
  std::string path;   // without the query
  std::string query;  // raw, as sent
  std::string body;
  std::multimap<std::string, std::string> headers;  // names in lower case

  bool Has(const std::string& name) const { return headers.count(name) > 0; }
  std::string Header(const std::string& name) const;
  nlohmann::json Json() const { return nlohmann::json::parse(body); }
};

// The maker's web service and feed, in process, on 127.0.0.1 and a free port. Answers
// are scripted per method and path: queued answers are used once each, in order, then
// the standing answer; a request that matches neither gets 404. Every request is kept.
class FakeWeb {
 public:
  FakeWeb();
  // Serves HTTPS with a fresh self-signed certificate written into `dir`, which no client
  // that verifies certificates accepts.
  explicit FakeWeb(const std::string& selfSignedDir);
  ~FakeWeb();
  FakeWeb(const FakeWeb&) = delete;
  FakeWeb& operator=(const FakeWeb&) = delete;

  std::string BaseURL() const;  // "http://127.0.0.1:PORT" (https for the TLS fake)
  int Port() const { return port_; }

  void Set(const std::string& method, const std::string& path, Answer answer);
  void Queue(const std::string& method, const std::string& path, Answer answer);
  // {"routes": [{"method", "path", "status", "json" | "text" | "base64", "contentType",
  //   "headers": {name: value}, "delayMs", "stall", "once"}]}; replaces every answer.
  void LoadScript(const nlohmann::json& script);
  void ClearRequests();
  // Lets every held answer go, now and from now on.
  void Release();
  // Serves /__fake/requests, /__fake/script and /__fake/reset, for a fake run as its own
  // program and driven by another process.
  void EnableControl();

  std::vector<Recorded> Requests() const;
  std::vector<Recorded> RequestsTo(const std::string& path) const;

 private:
  struct Route {
    std::deque<Answer> queued;
    std::unique_ptr<Answer> standing;
  };
  void start();
  void setupHandlers();
  bool pick(const std::string& method, const std::string& path, Answer& out);
  bool waitOrStop(std::chrono::milliseconds d);
  bool control(const std::string& method, const std::string& path, const std::string& body, std::string& answer);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  bool tls_ = false;

  mutable std::mutex mu_;
  std::condition_variable stopCv_;
  bool stopping_ = false;
  bool released_ = false;
  bool control_ = false;
  std::map<std::pair<std::string, std::string>, Route> routes_;
  std::vector<Recorded> requests_;
};

}  // namespace kelvarinth::fakes
