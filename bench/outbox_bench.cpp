// The outbox against the fake web service over a real socket, through App as the page calls it.
//   outbox_bench [QUEUED]
// 1. Saves of a web card while the service takes each request and never answers: the time of
//    every save (target: under 50 ms each).
// 2. QUEUED (default 1000) web cards saved while the service answers 503, then the service
//    comes back and one sync pass starts: the time until the outbox is empty (target: 10 s).
#include <fmt/format.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "fake_web.hpp"
#include "quiet_shell.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using kelvarinth::fakes::Answer;

// Failures of the service while it is down are expected here: the log stays quiet.
class SilentShell : public kelvarinth::bench::QuietShell {
 public:
  void LogError(const std::string&) override {}
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

kelvarinth::candidate::Candidate webCard(int i) {
  kelvarinth::candidate::Candidate c;
  c.ExternalID = fmt::format("web-{:06}", i);
  c.FirstName = fmt::format("first {}", i);
  c.LastName = "family";
  c.Gender = i % 2 == 0 ? "male" : "female";
  c.Hobbies = "reading, walking";
  return c;
}

bool drain(kelvarinth::app::App& app, std::chrono::seconds limit) {
  const auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    if (app.OutboxStatus()["waiting"] == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const int queued = argc > 1 ? std::atoi(argv[1]) : 1000;
  char tmpl[] = "/tmp/outbox-bench-XXXXXX";
  const std::filesystem::path home = mkdtemp(tmpl);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);

  kelvarinth::fakes::FakeWeb fake;
  fake.Set("GET", "/api/sync/pull.php", Answer::Json({{"ok", true}, {"serverTime", ""}, {"candidates", nlohmann::json::array()}}));
  SilentShell shell;
  int status = 0;
  {
    kelvarinth::app::App app(shell, kelvarinth::app::Deployment{fake.BaseURL(), std::string(48, 'a'), "", ""});
    app.startup();
    app.WaitForAutomaticBackup();

    // 1. The service hangs.
    Answer hang = Answer::Json({{"ok", true}});
    hang.held = true;
    fake.Set("POST", "/api/sync/push.php", hang);
    kelvarinth::candidate::Candidate card = app.UpsertCandidate(webCard(0));
    std::vector<double> saves;
    for (int i = 0; i < 50; ++i) {
      card.Hobbies = fmt::format("hobby {}", i);
      const auto start = Clock::now();
      card = app.UpsertCandidate(card);
      saves.push_back(ms(Clock::now() - start));
    }
    std::sort(saves.begin(), saves.end());
    fmt::print("save of a web card, service hanging: median {:.2f} ms, p95 {:.2f} ms, max {:.2f} ms (target < 50 ms)\n",
               saves[saves.size() / 2], saves[saves.size() * 95 / 100], saves.back());
    if (saves.back() >= 50) status = 1;
    fake.Release();
    drain(app, std::chrono::seconds(60));

    // 2. The service is down while QUEUED cards are saved, then comes back.
    fake.Set("POST", "/api/sync/push.php", Answer::Text("maintenance", 503));
    for (int i = 1; i <= queued; ++i) app.UpsertCandidate(webCard(i));
    const std::int64_t waiting = app.OutboxStatus()["waiting"];
    fake.Set("POST", "/api/sync/push.php", Answer::Json({{"ok", true}}));
    fake.ClearRequests();
    const auto back = Clock::now();
    app.SyncNow();
    const bool emptied = drain(app, std::chrono::seconds(120));
    const double took = ms(Clock::now() - back) / 1000;
    fmt::print("{} queued pushes delivered in {:.2f} s after the service came back ({} requests; target < 10 s){}\n",
               waiting, took, fake.RequestsTo("/api/sync/push.php").size(), emptied ? "" : " NOT EMPTIED");
    if (!emptied || took >= 10) status = 1;
    app.shutdown();
  }
  std::filesystem::remove_all(home);
  return status;
}
