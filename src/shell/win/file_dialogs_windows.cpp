/*
 * Shows the Windows common open and save dialogs and returns the chosen path as UTF-8. Both public
 * functions build a filter text and hand it to run, which converts the texts to UTF-16, fills the
 * dialog structure and tells a cancel from a failure.
 */
#include "shell/win/file_dialogs.hpp"

#include <windows.h>
#include <commdlg.h>

#include "error/error.hpp"

namespace kelvarinth::shell::win {
namespace {

// The first call asks for the length, the second fills the buffer. Empty input returns early
// because MultiByteToWideChar treats a length of 0 as an error.
std::wstring wide(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

// With -1 as the length the count includes the terminating null, so n is 1 for an empty text, and
// n - 1 characters are kept.
std::string narrow(const wchar_t* s) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<std::size_t>(n - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s, -1, out.data(), n, nullptr, nullptr);
  return out;
}

// "Name\0*.ext\0\0", the form the dialogs take their filter in.
std::wstring filter(const std::string& name, const std::string& pattern) {
  // The length 8 is given explicitly because the literal contains nulls, at which a plain
  // conversion would stop. The added null closes the list.
  if (pattern.empty()) return std::wstring(L"*.*\0*.*\0", 8) + L'\0';
  std::wstring f = wide(name.empty() ? pattern : name);
  f.push_back(L'\0');
  f += wide(pattern);
  f.push_back(L'\0');
  f.push_back(L'\0');
  return f;
}

std::string run(bool save, void* owner, const std::string& title, const std::string& suggested, const std::wstring& filterText) {
  std::wstring file(MAX_PATH * 4, L'\0');
  const std::wstring initial = wide(suggested);
  // Copies at most one character less than the buffer holds, so a null stays at the end;
  // wstring::copy writes none itself.
  initial.copy(file.data(), std::min(initial.size(), file.size() - 1));
  const std::wstring caption = wide(title);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = static_cast<HWND>(owner);
  ofn.lpstrFilter = filterText.c_str();
  ofn.lpstrFile = file.data();
  // Counted in characters, not bytes: 260 * 4 = 1040.
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrTitle = caption.empty() ? nullptr : caption.c_str();
  ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | (save ? OFN_OVERWRITEPROMPT : (OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST));
  const BOOL ok = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  if (!ok) {
    // A cancel also makes the dialog function return FALSE; the extended error is 0 in that case
    // and nonzero for a real failure.
    if (CommDlgExtendedError() != 0) throw Error("file dialog failed");
    return "";  // cancelled
  }
  // Going through c_str ends the text at the first null and drops the unused rest of the buffer.
  return narrow(file.c_str());
}

}  // namespace

std::string AskSavePath(void* owner, const Shell::SaveDialog& dialog) {
  return run(true, owner, dialog.title, dialog.suggestedName, filter(dialog.filterName, dialog.filterPattern));
}

std::string AskOpenPath(void* owner, const Shell::OpenDialog& dialog) {
  return run(false, owner, dialog.title, "", filter(dialog.filterName, dialog.filterPattern));
}

}  // namespace kelvarinth::shell::win
