#pragma once
#include <string>

#include "shell/shell.hpp"

namespace kelvarinth::shell::win {

// The system's file dialogs for the Windows window shell. `owner` is the window's HWND
// (kept opaque so that this header needs no windows.h). Both answer a UTF-8 path, or the
// empty text when the user cancelled, and must run on the window's thread.
std::string AskSavePath(void* owner, const Shell::SaveDialog& dialog);
std::string AskOpenPath(void* owner, const Shell::OpenDialog& dialog);

}  // namespace kelvarinth::shell::win
