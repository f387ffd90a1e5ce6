// A backup's database as a restore checks it: any file gives a verdict (ours, or a reason it
// is not), never a crash, and never leaves the check's files behind.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "backup/schema_check.hpp"
#include "backup/snapshot.hpp"
#include "error/error.hpp"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path dir = [] {
    const fs::path d = fs::temp_directory_path() / ("kelvarinth-schema-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(d);
    std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("kelvarinth-schema-fuzz-" + std::to_string(::getpid()))); });
    return d;
  }();
  const fs::path db = dir / "input.db";
  std::ofstream(db, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  try {
    kelvarinth::backup::CheckIntegrity(db);
    kelvarinth::backup::CheckDatabaseIsOurs(db, dir);
  } catch (const kelvarinth::Error&) {
  }
  if (fs::exists(dir / ".migrate-check.db") || fs::exists(dir / ".fresh.db")) std::abort();
  fs::remove(db);
  return 0;
}
