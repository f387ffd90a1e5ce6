#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/app.hpp"
#include "fake_web.hpp"
#include "recording_shell.hpp"
#include "temp_home.hpp"

// What goes to the web service waits in the outbox: the local change never waits for the
// service, nothing is lost while it is down, and it receives the changes in their order.

namespace kelvarinth::app {
namespace {

using namespace std::chrono_literals;
using fakes::Answer;
using nlohmann::json;

const std::string kKey = "0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr const char* kPush = "/api/sync/push.php";
constexpr const char* kStatus = "/api/sync/status.php";

// An application on the fake service whose outbox, after a failure, waits for a sync pass
// (or a long back-off), so that the test decides when the service is tried again.
struct Offline {
  explicit Offline(outbox::Backoff backoff = {std::chrono::seconds(60), std::chrono::seconds(60)}) {
    fake.Set("POST", "/api/sync/lock.php", Answer::Json({{"ok", true}}));
    fake.Set("GET", "/api/sync/pull.php", Answer::Json({{"ok", true}, {"serverTime", ""}, {"candidates", json::array()}}));
    up();
    start(backoff);
  }
  void start(outbox::Backoff backoff) {
    app = std::make_unique<App>(shell, Deployment{fake.BaseURL(), kKey, "", ""});
    app->SetOutboxBackoff(backoff);
    app->startup();
  }
  void up() {
    fake.Set("POST", kPush, Answer::Json({{"ok", true}}));
    fake.Set("POST", kStatus, Answer::Json({{"ok", true}}));
  }
  void down() {
    fake.Set("POST", kPush, Answer::Text("maintenance", 503));
    fake.Set("POST", kStatus, Answer::Text("maintenance", 503));
  }
  std::int64_t card(const std::string& id, const std::string& first, const std::string& gender) {
    candidate::Candidate c;
    c.ExternalID = id;
    c.FirstName = first;
    c.LastName = "Levi";
    c.Gender = gender;
    return app->UpsertCandidate(c).ID;
  }
  void save(std::int64_t id, const std::string& hobbies) {
    candidate::Candidate c = app->GetCandidate(id);
    c.Hobbies = hobbies;
    app->UpsertCandidate(c);
  }
  // Until nothing waits; false when it still does after ten seconds.
  bool drained() {
    for (int i = 0; i < 1000; ++i) {
      if (app->OutboxStatus()["waiting"] == 0) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  // Until the sender has failed and waits before trying again.
  bool failedOnce() {
    for (int i = 0; i < 1000; ++i) {
      if (app->OutboxStatus()["retrying"] == true) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  // What the service took, as "status:<card>:<word>" and "profile:<card>:<hobbies>".
  std::vector<std::string> received() {
    std::vector<std::string> out;
    for (const auto& r : fake.Requests()) {
      if (r.path == kPush) out.push_back("profile:" + r.Json()["publicId"].get<std::string>() + ":" + r.Json()["hobbies"].get<std::string>());
      if (r.path == kStatus) out.push_back("status:" + r.Json()["publicId"].get<std::string>() + ":" + r.Json()["status"].get<std::string>());
    }
    return out;
  }

  testsupport::TempHome home;
  testsupport::RecordingShell shell;
  fakes::FakeWeb fake;
  std::unique_ptr<App> app;
};

TEST(Outbox, ChangesMadeWhileTheServiceIsDownArriveInOrderWithoutSupersededProfiles) {
  Offline s;
  const std::int64_t a = s.card("wa", "Avi", "male");
  const std::int64_t b = s.card("wb", "Dina", "female");
  const pairs::Pair p = s.app->StartMeetings(a, b, 80);
  ASSERT_TRUE(s.drained());

  s.down();
  s.save(a, "chess");  // superseded below
  ASSERT_TRUE(s.failedOnce());
  s.app->DropPair(p.ID);  // both cards free again
  s.save(b, "music");
  s.save(a, "chess, hiking");  // the newest profile of a replaces the waiting one
  const json waiting = s.app->OutboxStatus();
  EXPECT_EQ(waiting["waiting"], 4);
  EXPECT_EQ(waiting["lastFailure"], "push failed: HTTP 503: maintenance");
  EXPECT_EQ(waiting["retrying"], true);
  EXPECT_EQ(s.app->GetCandidate(a).Status, "active") << "the local change stands";

  s.up();
  s.fake.ClearRequests();
  s.app->SyncNow();  // every pass tries the outbox at once
  ASSERT_TRUE(s.drained());
  EXPECT_EQ(s.received(), (std::vector<std::string>{"status:wa:active", "status:wb:active", "profile:wb:music",
                                                    "profile:wa:chess, hiking"}));
  const json after = s.app->OutboxStatus();
  EXPECT_EQ(after["lastFailure"], "");
  EXPECT_EQ(after["retrying"], false);
}

TEST(Outbox, WaitingChangesSurviveARestart) {
  Offline s;
  const std::int64_t a = s.card("wa", "Avi", "male");
  ASSERT_TRUE(s.drained());
  s.down();
  s.save(a, "first");
  s.save(a, "second");
  ASSERT_EQ(s.app->OutboxStatus()["waiting"], 1);
  s.app->shutdown();
  s.app.reset();

  s.up();
  s.fake.ClearRequests();
  s.start({});
  ASSERT_TRUE(s.drained());
  EXPECT_EQ(s.received(), std::vector<std::string>{"profile:wa:second"});
}

// A 409 ("remote profile is newer") or a card locked by another matchmaker ends that item:
// sending it again would never pass, and the items behind it must not wait for ever.
TEST(Outbox, RefusalsEndTheirItemAndAreShown) {
  Offline s;
  const std::int64_t a = s.card("wa", "Avi", "male");
  const std::int64_t b = s.card("wb", "Dina", "female");
  ASSERT_TRUE(s.drained());
  s.fake.ClearRequests();
  s.fake.Queue("POST", kPush, Answer::Text("newer", 409));
  s.fake.Queue("POST", kStatus, Answer::Text("held", 409));
  s.save(a, "refused");
  s.app->RejectPair(a, b, "", "");
  s.save(b, "taken");
  ASSERT_TRUE(s.drained());
  EXPECT_EQ(s.received(), (std::vector<std::string>{"profile:wa:refused", "status:wa:active", "status:wb:active",
                                                    "profile:wb:taken"}));
  const json status = s.app->OutboxStatus();
  ASSERT_EQ(status["ended"].size(), 2u);
  EXPECT_EQ(status["ended"][0]["error"], "already locked on server");
  EXPECT_EQ(status["ended"][1]["error"], "remote profile is newer");
  EXPECT_EQ(status["ended"][1]["name"], "Avi Levi");
  EXPECT_EQ(status["ended"][1]["kind"], "profile");
  EXPECT_EQ(s.shell.Errors().at(0), "web push: remote profile is newer");
}

// The service takes the request and never answers: saves and workflow steps still answer,
// and the waiting items go out once it does.
TEST(Outbox, LocalChangesDoNotWaitForAHangingService) {
  Offline s(outbox::Backoff{});
  const std::int64_t a = s.card("wa", "Avi", "male");
  const std::int64_t b = s.card("wb", "Dina", "female");
  ASSERT_TRUE(s.drained());
  s.fake.ClearRequests();
  Answer hang = Answer::Json({{"ok", true}});
  hang.held = true;
  s.fake.Set("POST", kPush, hang);
  s.fake.Set("POST", kStatus, hang);
  auto steps = std::async(std::launch::async, [&] {
    s.save(a, "one");
    s.save(b, "two");
    s.app->RejectPair(a, b, "", "");
    s.save(a, "three");
  });
  ASSERT_EQ(steps.wait_for(20s), std::future_status::ready) << "a local change waited for the service";
  steps.get();
  EXPECT_GE(s.app->OutboxStatus()["waiting"].get<int>(), 4);
  s.fake.Release();
  ASSERT_TRUE(s.drained());
  EXPECT_EQ(s.received(), (std::vector<std::string>{"profile:wa:one", "profile:wb:two", "status:wa:active",
                                                    "status:wb:active", "profile:wa:three"}));
}

// A status of an earlier pair still waiting would reach the service after a new lock and
// free the card it takes: the lock waits for it, or is refused while the service fails.
TEST(Outbox, ALockComesAfterWhatWaitsForItsCards) {
  Offline s;
  const std::int64_t a = s.card("wa", "Avi", "male");
  const std::int64_t b = s.card("wb", "Dina", "female");
  ASSERT_TRUE(s.drained());
  s.down();
  s.app->RejectPair(a, b, "", "");
  try {
    s.app->StartMeetings(a, b, 70);
    ADD_FAILURE() << "locked before the waiting statuses went out";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(),
                 "earlier changes of these cards have not reached the web service yet; try again when it answers");
  }
  EXPECT_TRUE(s.app->ListActivePairs().empty());

  s.up();
  s.fake.ClearRequests();
  s.app->StartMeetings(a, b, 70);
  std::vector<std::string> paths;
  for (const auto& r : s.fake.Requests()) paths.push_back(r.path + ":" + r.Json()["publicId"].get<std::string>());
  EXPECT_EQ(paths, (std::vector<std::string>{"/api/sync/status.php:wa", "/api/sync/status.php:wb",
                                             "/api/sync/lock.php:wa", "/api/sync/lock.php:wb"}));
}

}  // namespace
}  // namespace kelvarinth::app
