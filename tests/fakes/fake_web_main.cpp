// kelvarinth-fake-web SCRIPT.json
// Serves the fake web service and feed from a script on 127.0.0.1 for the page's
// end-to-end tests. Prints "listening on http://127.0.0.1:PORT" once ready, then serves
// until SIGINT or SIGTERM. A second, private listener is not needed: the fake's own
// control paths live under /__fake/ on the same port:
//   GET  /__fake/requests  every request so far (method, path, query, body, headers)
//   POST /__fake/script    replaces the script with the JSON body
//   POST /__fake/reset     forgets the requests
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <unistd.h>

#include "fake_web.hpp"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kelvarinth-fake-web SCRIPT.json\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "kelvarinth-fake-web: cannot read " << argv[1] << "\n";
    return 2;
  }
  nlohmann::json script;
  try {
    script = nlohmann::json::parse(in);
  } catch (const std::exception& e) {
    std::cerr << "kelvarinth-fake-web: " << argv[1] << ": " << e.what() << "\n";
    return 2;
  }

  kelvarinth::fakes::FakeWeb fake;
  try {
    fake.LoadScript(script);
  } catch (const std::exception& e) {
    std::cerr << "kelvarinth-fake-web: script: " << e.what() << "\n";
    return 2;
  }
  fake.EnableControl();
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::cout << "listening on " << fake.BaseURL() << std::endl;
  while (g_stop == 0) pause();
  return 0;
}
