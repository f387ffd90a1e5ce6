#include "photos/copy_maker.hpp"

#include <exception>

namespace kelvarinth::photos {

CopyMaker::CopyMaker(const Repo& photos) : photos_(photos), worker_([this] { run(); }) {}

CopyMaker::~CopyMaker() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  worker_.join();
}

void CopyMaker::Make(std::int64_t candidateID, std::string fileName) {
  {
    std::lock_guard lock(mu_);
    queue_.emplace_back(candidateID, std::move(fileName));
  }
  wake_.notify_one();
}

void CopyMaker::run() {
  for (;;) {
    std::pair<std::int64_t, std::string> next;
    {
      std::unique_lock lock(mu_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    // The viewer copy first: the documents draw from it.
    for (const DisplaySize size : {DisplaySize::Viewer, DisplaySize::Tile}) {
      try {
        photos_.DisplayOf(next.first, next.second, size);
      } catch (const std::exception&) {
        // Deleted meanwhile, or no picture after all: whoever asks for it hears why.
      }
    }
  }
}

}  // namespace kelvarinth::photos
