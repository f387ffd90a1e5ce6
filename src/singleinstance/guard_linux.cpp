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

// An exclusive lock on `path`, or -1 when another process holds it; other failures throw.
int lockFile(const std::filesystem::path& path) {
  // O_CLOEXEC: programs we start (the system's opener) must not inherit the guard.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw Error("open " + path.string() + ": " + std::strerror(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err != EWOULDBLOCK) throw Error("flock " + path.string() + ": " + std::strerror(err));
    return -1;
  }
  return fd;
}

void unlock(int fd) {
  if (fd < 0) return;
  ::flock(fd, LOCK_UN);
  ::close(fd);
}

[[noreturn]] void refuse(const ConfigDirFunc& configDir) {
  try {
    SignalShow(configDir);
  } catch (...) {
  }
  throw AlreadyRunning();
}

}  // namespace

ReleaseFunc Acquire(const std::string& name, const ConfigDirFunc& configDir) {
  if (name.find('\0') != std::string::npos) throw Error("singleinstance: invalid name");
  const int runtimeFd = lockFile(lockPath(name));
  if (runtimeFd < 0) refuse(configDir);
  // Two sessions with different runtime folders share the configuration folder and so the
  // database: the lock inside that folder is what keeps them apart. Without a folder there
  // is no data to protect, and start-up reports the folder's failure itself.
  int configFd = -1;
  std::string dir;
  try {
    if (configDir) dir = configDir();
  } catch (const std::exception&) {
  }
  if (!dir.empty()) {
    try {
      configFd = lockFile(std::filesystem::path(dir) / kConfigLockFile);
    } catch (const std::exception&) {
      // A folder we cannot write holds no database we could write either; start-up says
      // what is wrong with it.
      configFd = -2;
    }
    if (configFd == -1) {
      unlock(runtimeFd);
      refuse(configDir);
    }
  }
  return [runtimeFd, configFd] {
    unlock(configFd);
    unlock(runtimeFd);
  };
}

}  // namespace kelvarinth::singleinstance
