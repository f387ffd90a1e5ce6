#include "shell/web/web_shell.hpp"

#include <spdlog/spdlog.h>

#include "error/error.hpp"
#include "launcher/launcher.hpp"

namespace kelvarinth::shell::web {

WebShell::WebShell(Options options) : options_(std::move(options)) {}

void WebShell::LogError(const std::string& message) { spdlog::error("{}", message); }

void WebShell::LogInfo(const std::string& message) { spdlog::info("{}", message); }

void WebShell::LogWarning(const std::string& message) { spdlog::warn("{}", message); }

void WebShell::Quit() {
  if (options_.onQuit) options_.onQuit();
}

void WebShell::Show() { spdlog::info("show requested"); }

void WebShell::Unminimise() {}

void WebShell::SetWindowTheme(Theme) {}

void WebShell::OpenExternal(const std::string& target) {
  if (options_.noOpen) {
    spdlog::info("open: {}", target);
    return;
  }
  launcher::OpenWithSystem(target);
}

std::filesystem::path WebShell::exportDir() const {
  std::filesystem::path dir = options_.exportDir;
  if (dir.empty()) {
    if (configDir_.empty()) throw Error("export folder not available");
    dir = std::filesystem::path(configDir_) / "exports";
  }
  return dir;
}

namespace {

// Nobody is asked in the browser mode, so an existing file is never replaced: two cards with the
// same name export as "Name.pdf" and "Name (2).pdf".
std::filesystem::path freeName(const std::filesystem::path& dir, const std::filesystem::path& name) {
  std::error_code ec;
  std::filesystem::path candidate = dir / name;
  const std::string stem = name.stem().string();
  const std::string ext = name.extension().string();
  // A folder that cannot be looked into gets the plain name; writing there reports the reason.
  for (int n = 2; std::filesystem::exists(candidate, ec); ++n) {
    if (n > 9999) throw Error("export folder has no free file name for " + name.string());
    candidate = dir / (stem + " (" + std::to_string(n) + ")" + ext);
  }
  return candidate;
}

}  // namespace

std::string WebShell::AskSavePath(const SaveDialog& dialog) {
  const std::filesystem::path dir = exportDir();
  // The suggested name is ours, but it is built from card fields: keep it a plain name.
  const std::filesystem::path name = std::filesystem::path(dialog.suggestedName).filename();
  if (name.empty() || name == "." || name == "..") throw Error("invalid file name");
  return freeName(dir, name).string();
}

}  // namespace kelvarinth::shell::web

namespace kelvarinth::shell::web {

std::string WebShell::AskOpenPath(const OpenDialog& dialog) {
  const std::filesystem::path dir = exportDir();
  // "*.zip" -> ".zip"; an empty pattern takes any file.
  const std::string suffix = dialog.filterPattern.starts_with("*") ? dialog.filterPattern.substr(1) : dialog.filterPattern;
  std::filesystem::path newest;
  std::filesystem::file_time_type newestTime{};
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file(ec) || !name.ends_with(suffix)) continue;
    const auto t = entry.last_write_time(ec);
    if (newest.empty() || t > newestTime || (t == newestTime && entry.path() > newest)) {
      newest = entry.path();
      newestTime = t;
    }
  }
  if (newest.empty()) throw Error("no file to open in the export folder " + dir.string());
  return newest.string();
}

}  // namespace kelvarinth::shell::web
