#!/usr/bin/env bash
# Compile-only check of the Windows forms of the platform layer (configuration folder,
# single-instance guard, opener, file dialogs) with mingw-w64, so they do not rot unseen.
# Usage: windows_check.sh SOURCE-ROOT GENERATED-HEADERS-DIR
set -euo pipefail
root=$1
generated=$2
cxx=$(command -v x86_64-w64-mingw32-g++-posix || command -v x86_64-w64-mingw32-g++)
files=(
  src/paths/paths.cpp src/paths/paths_windows.cpp
  src/singleinstance/signal.cpp src/singleinstance/guard_windows.cpp
  src/launcher/check.cpp src/launcher/open_windows.cpp
  src/shell/win/file_dialogs_windows.cpp
)
status=0
for f in "${files[@]}"; do
  if "$cxx" -std=c++23 -fsyntax-only -Wall -Wextra -I"$root/src" -I"$generated" "$root/$f"; then
    echo "ok: $f"
  else
    echo "FAILED: $f"
    status=1
  fi
done
exit $status
