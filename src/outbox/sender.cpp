#include "outbox/sender.hpp"

#include <algorithm>

namespace kelvarinth::outbox {

namespace {
// How long to wait before reading an outbox that could not be read (a restore closing the
// store, say); no failure of the service.
constexpr auto kUnreadableWait = std::chrono::milliseconds(500);
}  // namespace

Sender::Sender(Queue& queue, Deliver deliver, Now now, Backoff backoff)
    : queue_(queue), deliver_(std::move(deliver)), now_(std::move(now)), backoff_(backoff) {
  thread_ = std::thread([this] { run(); });
}

Sender::~Sender() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  wake_.notify_all();
  attempted_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Sender::Pause() {
  std::unique_lock lock(mu_);
  paused_ = true;
  attempted_.wait(lock, [&] { return !busy_; });
}

void Sender::Resume() {
  {
    std::lock_guard lock(mu_);
    paused_ = false;
    forced_ = true;
    nudged_ = true;
  }
  wake_.notify_all();
}

void Sender::Nudge() {
  {
    std::lock_guard lock(mu_);
    nudged_ = true;
  }
  wake_.notify_all();
}

void Sender::RetryNow() {
  {
    std::lock_guard lock(mu_);
    forced_ = true;
    nudged_ = true;
  }
  wake_.notify_all();
}

Sender::State Sender::Current() const {
  std::lock_guard lock(mu_);
  return state_;
}

bool Sender::Flush(const std::function<bool()>& stillWaiting, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  // Only an attempt begun after this call counts: one already under way may have failed
  // before the service came back.
  std::uint64_t startedBefore = 0;
  {
    std::lock_guard lock(mu_);
    startedBefore = started_;
  }
  RetryNow();
  for (;;) {
    std::uint64_t seen = 0;
    {
      std::lock_guard lock(mu_);
      if (failedStart_ > startedBefore || stop_) return false;
      seen = attempts_;  // read before the check below, so an attempt in between is not missed
    }
    if (!stillWaiting()) return true;
    std::unique_lock lock(mu_);
    if (!attempted_.wait_until(lock, until, [&] { return attempts_ != seen || stop_; })) return !stillWaiting();
  }
}

void Sender::run() {
  std::unique_lock lock(mu_);
  while (!stop_) {
    wake_.wait(lock, [&] { return stop_ || !paused_; });
    if (stop_) break;
    const bool backingOff = state_.waiting && !forced_;
    if (backingOff) {
      // Waiting out a failure: only the time or a forced retry ends the wait.
      wake_.wait_until(lock, retryAt_, [&] { return stop_ || forced_ || paused_; });
      if (stop_) break;
      if (paused_) continue;
    }
    forced_ = false;
    nudged_ = false;
    busy_ = true;
    const std::uint64_t number = ++started_;
    lock.unlock();
    bool sent = false;
    bool unreadable = false;
    try {
      sent = attemptOne(number);
    } catch (const std::exception&) {
      unreadable = true;
    }
    lock.lock();
    busy_ = false;
    attempted_.notify_all();
    if (unreadable) {
      wake_.wait_for(lock, kUnreadableWait, [&] { return stop_; });
      continue;
    }
    if (!sent && !state_.waiting) wake_.wait(lock, [&] { return stop_ || nudged_; });
  }
}

bool Sender::attemptOne(std::uint64_t number) {
  const std::optional<Item> item = queue_.Front();
  if (!item) return false;
  const Outcome outcome = deliver_(*item);
  switch (outcome.kind) {
    case Outcome::Kind::Delivered:
      queue_.Delivered(item->id);
      break;
    case Outcome::Kind::Ended:
      queue_.End(item->id, outcome.error, now_());
      break;
    case Outcome::Kind::Retry:
      queue_.Attempted(item->id, outcome.error);
      break;
  }
  {
    std::lock_guard lock(mu_);
    ++attempts_;
    if (outcome.kind == Outcome::Kind::Retry) {
      failedStart_ = number;
      ++state_.failedAttempts;
      state_.lastFailure = outcome.error;
      state_.waiting = true;
      delay_ = delay_.count() == 0 ? backoff_.first : std::min(delay_ * 2, backoff_.most);
      retryAt_ = std::chrono::steady_clock::now() + delay_;
    } else {
      // The service answered: whatever waits goes out now.
      state_.failedAttempts = 0;
      state_.waiting = false;
      delay_ = std::chrono::milliseconds(0);
      state_.lastFailure = outcome.kind == Outcome::Kind::Ended ? outcome.error : std::string();
    }
  }
  attempted_.notify_all();
  return true;
}

}  // namespace kelvarinth::outbox
