// kelvarinth-web: the same page and operations as the desktop program, served to a
// browser on this machine. Used for end-to-end tests and where no desktop exists.
#include <signal.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>

#include "app/app.hpp"
#include "bridge/bindings.hpp"
#include "memory/idle_trim.hpp"
#include "programs/entry.hpp"
#include "shell/web/server.hpp"
#include "syncweb/http.hpp"
#include "shell/web/web_shell.hpp"

namespace {

using namespace kelvarinth;

struct Flags {
  std::string listen = "127.0.0.1:0";
  std::string token;
  std::string exportDir;
  bool noOpen = false;
  app::Deployment deployment = app::DefaultDeployment();
};

constexpr const char* kUsage =
    "usage: kelvarinth-web [--listen 127.0.0.1:PORT] [--token TOKEN] [--export-dir DIR] [--no-open]\n"
    "                      [--sync-base-url URL] [--sync-api-key KEY] [--feed-url URL] [--feed-base-url URL]\n";

Flags parseFlags(int argc, char** argv) {
  Flags f;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw Error(arg + ": missing value");
      return argv[++i];
    };
    if (arg == "--listen") f.listen = value();
    else if (arg == "--token") f.token = value();
    else if (arg == "--export-dir") f.exportDir = value();
    else if (arg == "--no-open") f.noOpen = true;
    else if (arg == "--sync-base-url") f.deployment.syncBaseURL = value();
    else if (arg == "--sync-api-key") f.deployment.syncAPIKey = value();
    else if (arg == "--feed-url") f.deployment.feedURL = value();
    else if (arg == "--feed-base-url") f.deployment.feedBaseURL = value();
    else throw Error("unknown option: " + arg);
  }
  if (!f.token.empty() && f.token.find_first_of(" \t\r\n") != std::string::npos) throw Error("--token: no spaces");
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread exists: with an arena per thread (eight per core) the memory freed after
  // a large search stays spread over them; two arenas and the idle trim give it back.
  memory::LimitArenas(2);
  programs::IgnoreFileSizeSignal();
  spdlog::set_default_logger(spdlog::stderr_color_mt("kelvarinth"));
  spdlog::set_pattern("%Y-%m-%dT%H:%M:%S %l %v");

  Flags flags;
  shell::web::ListenAddress listen;
  try {
    flags = parseFlags(argc, argv);
    listen = shell::web::ParseListenAddress(flags.listen);
  } catch (const std::exception& e) {
    std::cerr << "kelvarinth-web: " << e.what() << "\n" << kUsage;
    return 2;
  }

  // SIGINT and SIGTERM are taken by one thread with sigwait, so they must be blocked
  // before any other thread starts.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  singleinstance::ReleaseFunc release;
  try {
    release = singleinstance::Acquire(programs::kInstanceName, programs::ConfigDirFunc());
  } catch (const std::exception& e) {
    std::cerr << "kelvarinth-web: " << e.what() << "\n";
    return 1;
  }

  // Whoever asks to stop (QuitApp, a signal) finds the server here while it serves.
  std::mutex serverMu;
  shell::web::Server* running = nullptr;
  auto stopServer = [&] {
    std::lock_guard lock(serverMu);
    if (running) running->Stop();
  };
  auto quitLater = [&] {
    // Stopping from inside a request would cut off that request's own reply.
    std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      stopServer();
    }).detach();
  };
  shell::web::WebShell shell({flags.exportDir, flags.noOpen, quitLater});
  app::App application(shell, flags.deployment);

  auto stopWatching = std::make_shared<singleinstance::StopQueue>();
  std::thread watcher = singleinstance::WatchShowSignals(stopWatching, programs::ConfigDirFunc(),
                                                         [&application] { application.ShowWindow(); });

  application.startup();
  shell.SetConfigDir(application.ConfigDir());

  bridge::Table table;
  bridge::bindAll(table, application);
  memory::IdleTrimmer trimmer;
  table.SetAfterCall([&trimmer] { trimmer.Poke(); });

  const std::string token = flags.token.empty() ? shell::web::NewToken() : flags.token;
  int status = 0;
  {
    shell::web::Server server(
        {listen, token, &page::Tree(), programs::RuntimeScript("runtime_web.js"), &table, nullptr,
         shell::PageSecurityHeaders(syncweb::OriginOf(flags.deployment.feedBaseURL)),
         [&](std::int64_t id, const std::string& size) {
           auto file = application.PhotoForPage(id, size);
           trimmer.Poke();
           return file;
         }});
    try {
      const int port = server.Bind();
      {
        std::lock_guard lock(serverMu);
        running = &server;
      }
      std::thread([&stopSignals, &stopServer] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        stopServer();
      }).detach();
      const std::string host = listen.host == "::1" ? "[::1]" : listen.host;
      std::printf("listening on http://%s:%d/#token=%s\n", host.c_str(), port, token.c_str());
      std::fflush(stdout);
      if (!server.Serve()) status = 1;
    } catch (const std::exception& e) {
      std::cerr << "kelvarinth-web: " << e.what() << "\n";
      status = 1;
    }
    std::lock_guard lock(serverMu);
    running = nullptr;
  }

  application.shutdown();
  stopWatching->Close();
  watcher.join();
  release();
  return status;
}
