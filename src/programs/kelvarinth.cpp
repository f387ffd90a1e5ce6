// kelvarinth: the desktop program. One window per user; a second start brings the
// first window forward and exits.
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "app/app.hpp"
#include "bridge/bindings.hpp"
#include "memory/idle_trim.hpp"
#include "programs/entry.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "syncweb/http.hpp"

namespace {

using namespace kelvarinth;

// Standard error always; the log file in the configuration directory when it can be had.
void setUpLog() {
  std::vector<spdlog::sink_ptr> sinks{std::make_shared<spdlog::sinks::stderr_color_sink_mt>()};
  try {
    const std::string dir = programs::ConfigDirFunc()();
    sinks.push_back(std::make_shared<spdlog::sinks::basic_file_sink_mt>(
        (std::filesystem::path(dir) / "kelvarinth.log").string()));
  } catch (const std::exception&) {
    // Start-up reports the directory's failure itself.
  }
  auto logger = std::make_shared<spdlog::logger>("kelvarinth", sinks.begin(), sinks.end());
  logger->flush_on(spdlog::level::info);
  spdlog::set_default_logger(logger);
  spdlog::set_pattern("%Y-%m-%dT%H:%M:%S %l %v");
}

}  // namespace

int main() {
  // Before any thread exists: with an arena per thread (eight per core) the memory freed after
  // a large search stays spread over them; two arenas and the idle trim give it back.
  memory::LimitArenas(2);
  shell::gtk::GtkShell::DrawOnProcessor();
  programs::IgnoreFileSizeSignal();
  singleinstance::ReleaseFunc release;
  try {
    release = singleinstance::Acquire(programs::kInstanceName, programs::ConfigDirFunc());
  } catch (const singleinstance::AlreadyRunning&) {
    try {
      singleinstance::SignalShow(programs::ConfigDirFunc());
    } catch (...) {
    }
    return 0;
  } catch (const std::exception& e) {
    // Without the guard a second copy could write the same database; without a word the
    // user would see nothing happen at all.
    const std::string details = std::string("the single-instance lock cannot be taken (") + e.what() +
                                "); check that XDG_RUNTIME_DIR names a folder you can write";
    std::cerr << "kelvarinth: " << details << "\n";
    shell::gtk::ShowStartupError(details);
    return 1;
  }
  setUpLog();

  shell::gtk::GtkShell shell({"קלברינת", 1280, 860, 960, 640, 11, 15, 25, 1}, page::Tree(),
                             programs::RuntimeScript("runtime_gtk.js"));
  shell.SetPageHeaders(shell::PageSecurityHeaders(syncweb::OriginOf(app::DefaultDeployment().feedBaseURL)));
  app::App application(shell, app::DefaultDeployment());
  memory::IdleTrimmer trimmer;
  shell.SetPhotoSource([&](std::int64_t id, const std::string& size) {
    auto file = application.PhotoForPage(id, size);
    trimmer.Poke();
    return file;
  });

  auto stopWatching = std::make_shared<singleinstance::StopQueue>();
  std::thread watcher = singleinstance::WatchShowSignals(stopWatching, programs::ConfigDirFunc(),
                                                         [&application] { application.ShowWindow(); });

  bridge::Table table;
  bridge::bindAll(table, application);
  table.SetAfterCall([&trimmer] { trimmer.Poke(); });
  try {
    shell.Run(table, {[&] { application.startup(); }, [&] { application.shutdown(); },
                      [&] { return application.beforeClose(); }});
  } catch (const std::exception& e) {
    std::cerr << "Error: " << e.what() << "\n";
  }

  stopWatching->Close();
  watcher.join();
  release();
  return 0;
}
