#include <windows.h>

#include <string>

#include "singleinstance/singleinstance.hpp"

namespace kelvarinth::singleinstance {
namespace {

std::wstring toWide(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), nullptr, 0);
  if (n <= 0) throw Error("singleinstance: invalid name");
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

[[noreturn]] void refuse(const ConfigDirFunc& configDir) {
  try {
    SignalShow(configDir);
  } catch (...) {
  }
  throw AlreadyRunning();
}

// An exclusive lock on the file, or INVALID_HANDLE_VALUE when another process holds it.
HANDLE lockFile(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw Error("open lock file: error " + std::to_string(GetLastError()));
  OVERLAPPED at{};
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD err = GetLastError();
    CloseHandle(h);
    if (err != ERROR_LOCK_VIOLATION) throw Error("lock file: error " + std::to_string(err));
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

}  // namespace

ReleaseFunc Acquire(const std::string& name, const ConfigDirFunc& configDir) {
  if (name.find('\0') != std::string::npos) throw Error("singleinstance: invalid name");
  const std::wstring full = L"Local\\" + toWide(name);
  HANDLE h = CreateMutexW(nullptr, FALSE, full.c_str());
  const DWORD err = GetLastError();
  if (err == ERROR_ALREADY_EXISTS) {
    if (h != nullptr) CloseHandle(h);
    refuse(configDir);
  }
  if (h == nullptr) throw Error("CreateMutex: error " + std::to_string(err));
  // The mutex is per sign-in; the lock in the configuration folder also keeps apart two
  // sessions that share the folder (and so the database).
  std::string dir;
  try {
    if (configDir) dir = configDir();
  } catch (const std::exception&) {
  }
  HANDLE file = INVALID_HANDLE_VALUE;
  if (!dir.empty()) {
    bool held = false;
    try {
      file = lockFile(toWide(dir) + L"\\" + toWide(kConfigLockFile));
      held = file == INVALID_HANDLE_VALUE;
    } catch (const std::exception&) {
      // A folder we cannot write holds no database we could write either; start-up says
      // what is wrong with it.
    }
    if (held) {
      CloseHandle(h);
      refuse(configDir);
    }
  }
  return [h, file] {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    CloseHandle(h);
  };
}

}  // namespace kelvarinth::singleinstance
