#pragma once
// Giving memory back to the system once the work is done. A search of fifty thousand cards
// or a document with phone photos allocates hundreds of megabytes for a moment; the C
// library keeps what was freed in its arenas for the next allocation, so an idle program
// would go on holding it. After a quiet spell this trims every arena.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kelvarinth::memory {

class IdleTrimmer {
 public:
  explicit IdleTrimmer(std::chrono::milliseconds quiet = std::chrono::milliseconds(1500));
  ~IdleTrimmer();
  IdleTrimmer(const IdleTrimmer&) = delete;
  IdleTrimmer& operator=(const IdleTrimmer&) = delete;

  // Work just ended: trim once nothing more has happened for the quiet spell.
  void Poke();
  // How many trims ran (for tests and the log).
  int Trims() const;

 private:
  void run();

  const std::chrono::milliseconds quiet_;
  mutable std::mutex mu_;
  std::condition_variable wake_;
  std::chrono::steady_clock::time_point last_{};
  bool pending_ = false;
  bool stop_ = false;
  int trims_ = 0;
  std::thread thread_;
};

// Bounds the C library's arenas: each thread that allocates otherwise may get an arena of
// its own (eight per core), and freed memory is kept per arena.
void LimitArenas(int arenas);

}  // namespace kelvarinth::memory
