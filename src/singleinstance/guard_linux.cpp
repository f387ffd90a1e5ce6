#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "singleinstance/singleinstance.hpp"

namespace kelvarinth::singleinstance {
namespace {

// The lock lives in the per-user runtime folder; without one, in the shared temp folder
// with the user id in the name so that two users do not shut each other out.
std::filesystem::path lockPath(const std::string& name) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
    return std::filesystem::path(runtime) / (name + ".lock");
  }
  return std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getuid()) + ".lock");
}

}  // namespace

ReleaseFunc Acquire(const std::string& name, const ConfigDirFunc& configDir) {
  if (name.find('\0') != std::string::npos) throw Error("singleinstance: invalid name");
  const std::filesystem::path path = lockPath(name);
  // O_CLOEXEC: programs we start (the system's opener) must not inherit the guard.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw Error("open " + path.string() + ": " + std::strerror(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err != EWOULDBLOCK) throw Error("flock " + path.string() + ": " + std::strerror(err));
    try {
      SignalShow(configDir);
    } catch (...) {
    }
    throw AlreadyRunning();
  }
  return [fd] {
    ::flock(fd, LOCK_UN);
    ::close(fd);
  };
}

}  // namespace kelvarinth::singleinstance
