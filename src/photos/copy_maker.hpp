#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "photos/repo.hpp"

namespace kelvarinth::photos {

// Makes the display copies of newly stored photos on a thread of its own, so that the first
// view of a card and its first document find them made instead of decoding phone photos
// then. A copy asked for before its turn is made by whoever asks, as always (one maker per
// copy): nothing waits for this thread.
class CopyMaker {
 public:
  explicit CopyMaker(const Repo& photos);
  // Finishes the copy under way; what is still queued is made when first asked for.
  ~CopyMaker();
  CopyMaker(const CopyMaker&) = delete;
  CopyMaker& operator=(const CopyMaker&) = delete;

  void Make(std::int64_t candidateID, std::string fileName);

 private:
  void run();

  const Repo& photos_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<std::pair<std::int64_t, std::string>> queue_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace kelvarinth::photos
