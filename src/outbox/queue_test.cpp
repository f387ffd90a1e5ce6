/*
 * Checks the outbox queue directly, and then together with a Sender that works on its own thread.
 * Both use a real store in a temporary home, with Service in place of the remote side. Since
 * deliveries happen in the background, the sender tests poll with eventually, and they take the
 * service's lock to switch it between down and up.
 */
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <vector>

#include "outbox/queue.hpp"
#include "outbox/sender.hpp"
#include "temp_home.hpp"

namespace kelvarinth::outbox {
namespace {

using namespace std::chrono_literals;

// The store is opened inside home and queue refers to the store, so the members must stay declared
// in this order, whatever the initialiser list says.
struct Fixture {
  Fixture() : store(store::Store::Open(home.Root() / "k.db")), queue(*store) {}
  void add(const std::string& kind, const std::string& card, int n) {
    // The item is committed on return, but no sender is told of it; a test has to nudge, retry or
    // flush if a sender is already idle.
    store->Transaction([&](SQLite::Database& db) { Add(db, kind, card, {{"n", n}}, "t"); });
  }
  testsupport::TempHome home;
  std::unique_ptr<store::Store> store;
  Queue queue;
};

// A service that fails while `down` is set, refuses items whose body says so, and keeps
// the order in which it took the rest.
struct Service {
  // Runs on the sender's thread while tests read the results, hence the lock. Being down is
  // checked first, so an item that would be refused is retried until the service is back.
  Outcome operator()(const Item& item) {
    std::lock_guard lock(mu);
    ++calls;
    if (down) return {Outcome::Kind::Retry, "down"};
    if (item.body.value("refuse", false)) return {Outcome::Kind::Ended, "remote profile is newer"};
    got.push_back(item.publicId + ":" + std::to_string(item.body.value("n", 0)));
    // A default Outcome means delivered.
    return {};
  }
  std::vector<std::string> received() {
    std::lock_guard lock(mu);
    return got;
  }
  std::mutex mu;
  bool down = false;
  int calls = 0;
  std::vector<std::string> got;
};

// Polls for about five seconds, then checks one last time, so a slow machine delays a test before
// it fails it.
bool eventually(const std::function<bool()>& cond) {
  for (int i = 0; i < 500; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return cond();
}

TEST(OutboxQueue, ANewerProfileReplacesTheWaitingOneAndStatusesAllStay) {
  Fixture f;
  f.add(kProfile, "w1", 1);
  f.add(kStatus, "w1", 2);
  f.add(kProfile, "w2", 3);
  f.add(kProfile, "w1", 4);
  f.add(kStatus, "w1", 5);
  std::vector<int> bodies;
  // The profile with 4 removed the one with 1 and took a place behind 3, so the bodies come out as
  // 2, 3, 4, 5.
  while (auto item = f.queue.Front()) {
    bodies.push_back(item->body["n"]);
    f.queue.Delivered(item->id);
  }
  EXPECT_EQ(bodies, (std::vector<int>{2, 3, 4, 5}));
  EXPECT_EQ(f.queue.Waiting(), 0);
}

TEST(OutboxQueue, AnItemWrittenInARolledBackChangeIsNotThere) {
  Fixture f;
  // Add uses the connection of the transaction, so the throw takes its row back together with the
  // local change.
  EXPECT_THROW(f.store->Transaction([&](SQLite::Database& db) {
    Add(db, kStatus, "w1", {{"n", 1}}, "t");
    throw Error("the local change failed");
  }),
               Error);
  EXPECT_EQ(f.queue.Waiting(), 0);
}

TEST(OutboxSender, KeepsOrderThroughFailuresAndEndsRefusedItems) {
  Fixture f;
  Service service;
  service.down = true;
  f.add(kStatus, "a", 1);
  f.add(kProfile, "b", 2);
  // The thread starts here and works on the service itself through std::ref, not on a copy.
  // Declared last, the sender is destroyed first and joins its thread while queue and service
  // still exist.
  Sender sender(f.queue, std::ref(service), [] { return std::string("now"); }, Backoff{20ms, 80ms});
  ASSERT_TRUE(eventually([&] { return sender.Current().failedAttempts >= 3; }));
  EXPECT_EQ(sender.Current().lastFailure, "down");
  f.store->Transaction([&](SQLite::Database& db) { Add(db, kProfile, "c", {{"n", 3}, {"refuse", true}}, "t"); });
  f.add(kStatus, "d", 4);
  sender.Nudge();
  EXPECT_EQ(f.queue.Waiting(), 4);
  {
    std::lock_guard lock(service.mu);
    service.down = false;
  }
  ASSERT_TRUE(eventually([&] { return f.queue.Waiting() == 0; }));
  // "c" was refused and so is missing here, and its refusal did not hold back "d".
  EXPECT_EQ(service.received(), (std::vector<std::string>{"a:1", "b:2", "d:4"}));
  const auto ended = f.queue.RecentlyEnded(10);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].publicId, "c");
  EXPECT_EQ(ended[0].error, "remote profile is newer");
  EXPECT_EQ(sender.Current().failedAttempts, 0);
}

// While the service is down the sender waits longer each time; a sync pass tries at once.
TEST(OutboxSender, BacksOffAndRetriesAtOnceWhenAsked) {
  Fixture f;
  Service service;
  service.down = true;
  f.add(kStatus, "a", 1);
  Sender sender(f.queue, std::ref(service), [] { return std::string("now"); }, Backoff{200ms, 10s});
  ASSERT_TRUE(eventually([&] { return sender.Current().failedAttempts == 3; }));  // 200 + 400 ms
  // Attempts fall at about 0, 200 and 600 ms and the next is due near 1400 ms, so this sleep ends
  // well inside the wait.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(sender.Current().failedAttempts, 3) << "the next wait is 800 ms";
  EXPECT_TRUE(sender.Current().waiting);
  {
    std::lock_guard lock(service.mu);
    service.down = false;
  }
  sender.RetryNow();
  ASSERT_TRUE(eventually([&] { return f.queue.Waiting() == 0; }));
  EXPECT_EQ(service.received(), std::vector<std::string>{"a:1"});
}

TEST(OutboxSender, FlushWaitsForTheItemsAskedAboutAndGivesUpOnAFailure) {
  Fixture f;
  Service service;
  f.add(kStatus, "a", 1);
  // A backoff of 10 s is longer than the 5 s limit of Flush, so no timed retry can take part in
  // the results below.
  Sender sender(f.queue, std::ref(service), [] { return std::string("now"); }, Backoff{10s, 10s});
  EXPECT_TRUE(sender.Flush([&] { return f.queue.WaitingFor({"a"}); }, 5s));
  {
    std::lock_guard lock(service.mu);
    service.down = true;
  }
  f.add(kStatus, "b", 2);
  // Flush forces an attempt on "b" and returns once that attempt has failed; the item stays in the
  // queue for later.
  EXPECT_FALSE(sender.Flush([&] { return f.queue.WaitingFor({"b"}); }, 5s));
  EXPECT_TRUE(f.queue.WaitingFor({"b"}));
  // "a" was delivered and "c" was never added; one waiting id in the list would be enough for
  // true.
  EXPECT_FALSE(f.queue.WaitingFor({"a", "c"}));
}

}  // namespace
}  // namespace kelvarinth::outbox
