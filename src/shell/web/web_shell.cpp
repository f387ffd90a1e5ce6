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

std::string WebShell::AskSavePath(const SaveDialog& dialog) {
  std::filesystem::path dir = options_.exportDir;
  if (dir.empty()) {
    if (configDir_.empty()) throw Error("export folder not available");
    dir = std::filesystem::path(configDir_) / "exports";
  }
  // The suggested name is ours, but it is built from card fields: keep it a plain name.
  const std::filesystem::path name = std::filesystem::path(dialog.suggestedName).filename();
  if (name.empty() || name == "." || name == "..") throw Error("invalid file name");
  return (dir / name).string();
}

}  // namespace kelvarinth::shell::web
