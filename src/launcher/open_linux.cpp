#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <thread>

#include "error/error.hpp"
#include "launcher/launcher.hpp"

extern char** environ;

namespace kelvarinth::launcher {

void OpenWithSystem(const std::string& target) {
  CheckOpenable(target);
  std::string program = "xdg-open";
  std::string arg = target;
  char* argv[] = {program.data(), arg.data(), nullptr};
  pid_t pid = 0;
  const int err = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
  if (err != 0) throw Error(std::string("exec: \"xdg-open\": ") + std::strerror(err));
  // Nobody waits for the opener, but it must not stay behind as a zombie.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace kelvarinth::launcher
