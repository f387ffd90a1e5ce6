/*
 * Checks an address, widens it from UTF-8 to UTF-16, quotes it as one argument and starts rundll32
 * with it, throwing the system's error number if the start fails.
 */
#include <windows.h>

#include <string>

#include "error/error.hpp"
#include "launcher/launcher.hpp"

namespace kelvarinth::launcher {
namespace {

std::wstring toWide(const std::string& s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// One argument of a Windows command line, quoted by the rules CommandLineToArgvW reads.
std::wstring quoteArgument(const std::wstring& arg) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // Backslashes need escaping only before a quote: each is doubled and one more escapes the
      // quote, so one backslash and a quote become three backslashes and a quote.
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out += c;
  }
  // Doubled, so that a trailing backslash does not escape the closing quote.
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

}  // namespace

void OpenWithSystem(const std::string& target) {
  CheckOpenable(target);
  std::wstring cmd = L"rundll32 url.dll,FileProtocolHandler " + quoteArgument(toWide(target));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    throw Error("exec: \"rundll32\": error " + std::to_string(GetLastError()));
  }
  // Closing the handles does not end the process.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

}  // namespace kelvarinth::launcher
