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

}  // namespace

ReleaseFunc Acquire(const std::string& name, const ConfigDirFunc& configDir) {
  if (name.find('\0') != std::string::npos) throw Error("singleinstance: invalid name");
  const std::wstring full = L"Local\\" + toWide(name);
  HANDLE h = CreateMutexW(nullptr, FALSE, full.c_str());
  const DWORD err = GetLastError();
  if (err == ERROR_ALREADY_EXISTS) {
    if (h != nullptr) CloseHandle(h);
    try {
      SignalShow(configDir);
    } catch (...) {
    }
    throw AlreadyRunning();
  }
  if (h == nullptr) throw Error("CreateMutex: error " + std::to_string(err));
  return [h] { CloseHandle(h); };
}

}  // namespace kelvarinth::singleinstance
