#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "outbox/queue.hpp"

namespace kelvarinth::outbox {

// What became of one attempt to deliver an item.
struct Outcome {
  enum class Kind { Delivered, Retry, Ended };
  Kind kind = Kind::Delivered;
  std::string error;
};

using Deliver = std::function<Outcome(const Item&)>;
using Now = std::function<std::string()>;  // the time stamp written with an ended item

struct Backoff {
  std::chrono::milliseconds first{1000};
  std::chrono::milliseconds most{std::chrono::minutes(5)};
};

// Delivers the outbox on a thread of its own, first item first: a later item never
// overtakes one that failed. A new item goes out at once unless the service is known to be
// down; then attempts wait twice as long each time, up to Backoff::most, and RetryNow (a
// sync pass) tries at once.
class Sender {
 public:
  Sender(Queue& queue, Deliver deliver, Now now, Backoff backoff = {});
  ~Sender();  // stops the thread; an attempt under way finishes first
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;

  // Stops sending until Resume; an attempt under way is waited for (a restore replaces
  // the table underneath, so no answer may be written into the new one).
  void Pause();
  void Resume();

  void Nudge();     // something was added
  void RetryNow();  // try now even while waiting out a failure

  // Tries until nothing the predicate asks about is waiting. False when an attempt fails
  // meanwhile or `limit` passes first.
  bool Flush(const std::function<bool()>& stillWaiting, std::chrono::milliseconds limit);

  struct State {
    std::string lastFailure;  // the newest failure, cleared by the next delivery
    std::int64_t failedAttempts = 0;  // in a row
    bool waiting = false;             // between attempts after a failure
  };
  State Current() const;

 private:
  void run();
  bool attemptOne(std::uint64_t number);  // false when there was nothing to send

  Queue& queue_;
  Deliver deliver_;
  Now now_;
  Backoff backoff_;

  mutable std::mutex mu_;
  std::condition_variable wake_;      // the thread waits on it
  std::condition_variable attempted_;  // Flush waits on it
  bool stop_ = false;
  bool nudged_ = false;
  bool forced_ = false;
  bool paused_ = false;
  bool busy_ = false;  // an attempt is under way
  std::chrono::steady_clock::time_point retryAt_{};
  std::chrono::milliseconds delay_{0};
  std::uint64_t attempts_ = 0;
  std::uint64_t started_ = 0;      // attempts begun
  std::uint64_t failedStart_ = 0;  // which of them failed last
  State state_;
  std::thread thread_;
};

}  // namespace kelvarinth::outbox
