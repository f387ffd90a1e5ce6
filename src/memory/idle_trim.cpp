/*
 * Returns freed heap memory to the system from a background thread, once Poke has not been called
 * for the quiet spell. Callers and thread share their flags under mu_, and every change that must
 * wake the thread is followed by a notify.
 */
#include "memory/idle_trim.hpp"

#include <malloc.h>

namespace kelvarinth::memory {

IdleTrimmer::IdleTrimmer(std::chrono::milliseconds quiet) : quiet_(quiet), thread_([this] { run(); }) {}

IdleTrimmer::~IdleTrimmer() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void IdleTrimmer::Poke() {
  {
    std::lock_guard lock(mu_);
    last_ = std::chrono::steady_clock::now();
    pending_ = true;
  }
  wake_.notify_all();
}

int IdleTrimmer::Trims() const {
  std::lock_guard lock(mu_);
  return trims_;
}

void IdleTrimmer::run() {
  std::unique_lock lock(mu_);
  while (!stop_) {
    if (!pending_) {
      wake_.wait(lock, [this] { return stop_ || pending_; });
      continue;
    }
    const auto due = last_ + quiet_;
    if (std::chrono::steady_clock::now() < due) {
      // A Poke during this wait moves last_, so the due time is worked out again: with 1500 ms,
      // pokes at 0 and 1000 ms give one trim at about 2500 ms.
      wake_.wait_until(lock, due);
      continue;
    }
    // Cleared before unlocking, so a Poke that arrives during the trim sets it again and earns
    // another one.
    pending_ = false;
    lock.unlock();
    ::malloc_trim(0);
    lock.lock();
    ++trims_;
  }
}

void LimitArenas(int arenas) { ::mallopt(M_ARENA_MAX, arenas); }

}  // namespace kelvarinth::memory
