/*
 * Tests the HTTP server over real loopback sockets, with the serving loop on a thread of its own.
 * One test stops the server before or shortly after Serve begins and checks that serving ends. The
 * other two start a Running fixture and send requests with httplib: one then inspects the accepted
 * sockets of this process, the other compares status codes and headers for good and bad requests.
 * Bind comes before the thread starts, because the clients need the port, and Stop comes before
 * the join.
 */
#include "shell/web/server.hpp"

#include <gtest/gtest.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace kelvarinth::shell::web {
namespace {

namespace fs = std::filesystem;

// A server of this process on a free loopback port, serving one photo file.
struct Running {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folder.
  fs::path dir = fs::temp_directory_path() / ("server-test-" + std::to_string(::getpid()));
  bridge::Table table;
  std::unique_ptr<Server> server;
  int port = 0;
  std::thread serving;

  Running() {
    fs::create_directories(dir);
    std::ofstream(dir / "7.jpg", std::ios::binary) << "\xFF\xD8\xFF copy";
    Server::Options o;
    o.token = "secret";
    o.table = &table;
    // Answers for id 7 in size "tile" and nothing else, so a 404 for another id or size comes from
    // this callback's empty result. It captures this, so the fixture must outlive the server's use
    // of it.
    o.photos = [this](std::int64_t id, const std::string& size) -> std::optional<PhotoFile> {
      if (id != 7 || size != "tile") return std::nullopt;
      return PhotoFile{(dir / "7.jpg").string(), "image/jpeg"};
    };
    server = std::make_unique<Server>(std::move(o));
    // Port 0 in the default options lets the system choose a free port. The assignment happens
    // before the thread starts, so the tests read a settled value.
    port = server->Bind();
    serving = std::thread([this] { server->Serve(); });
  }
  ~Running() {
    // The order matters: Stop makes Serve return, the join waits for that, and only then is the
    // folder the photos come from removed.
    server->Stop();
    serving.join();
    fs::remove_all(dir);
  }
};

// The TCP sockets of this process whose local port is `port` and that are connections, not
// the listening socket: the server's side of each accepted connection.
std::vector<int> acceptedSockets(int port) {
  std::vector<int> out;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    // Each entry name is a descriptor number. The list also holds files, pipes and the descriptor
    // of this very directory scan; getsockname fails on those and they are skipped.
    const int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    int listening = 0;
    socklen_t optLen = sizeof listening;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.ss_family != AF_INET) continue;
    // The test's own client socket is in this process too, but its local port is a different one.
    // The server's port is the client's peer port, so this comparison leaves the client's side
    // out.
    if (ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port) != port) continue;
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &optLen) != 0 || listening) continue;
    out.push_back(fd);
  }
  return out;
}

// The program announces its port and then serves; a stop (SIGTERM) can come at any moment
// between the two, or before Serve runs at all, and must still end it.
TEST(WebServer, AStopAtAnyMomentOfTheStartEndsServing) {
  using namespace std::chrono_literals;
  bridge::Table table;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    Server::Options o;
    o.token = "secret";
    o.table = &table;
    Server server(std::move(o));
    server.Bind();
    std::promise<void> served;
    auto done = served.get_future();
    // Even rounds stop first, so Serve must notice a stop that was requested before it ran.
    if (round % 2 == 0) server.Stop();  // before Serve has begun
    std::thread serving([&] {
      server.Serve();
      // The promise allows a wait with a time limit, which a thread join does not offer.
      served.set_value();
    });
    if (round % 2 == 1) {
      // Odd rounds sweep the delay from 25 microseconds in round 1 to 975 in round 39, so that the
      // stop lands at different points of the start.
      std::this_thread::sleep_for(std::chrono::microseconds(round * 25));
      server.Stop();
    }
    const bool ended = done.wait_for(5s) == std::future_status::ready;
    EXPECT_TRUE(ended) << "still serving after the stop";
    while (!ended && done.wait_for(100ms) != std::future_status::ready) server.Stop();
    // The loop above repeats the stop until Serve has returned, so a failed round is reported
    // without hanging here.
    serving.join();
  }
}

TEST(WebServer, AcceptedConnectionsSendSmallAnswersWithoutDelay) {
  Running r;
  httplib::Client client("127.0.0.1", r.port);
  client.set_keep_alive(true);
  // The request makes the server accept a connection, and keep-alive holds it open so that its
  // socket can be found afterwards.
  ASSERT_TRUE(client.Get("/photos/7/tile", {{"Authorization", "Bearer secret"}}));
  const auto sockets = acceptedSockets(r.port);
  ASSERT_FALSE(sockets.empty()) << "the kept-alive connection is open";
  for (const int fd : sockets) {
    int nodelay = 0;
    socklen_t len = sizeof nodelay;
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nodelay, &len), 0);
    EXPECT_NE(nodelay, 0) << "fd " << fd;
  }
}

TEST(WebServer, PhotosPassTheSameChecksAsCalls) {
  Running r;
  const std::string host = "127.0.0.1:" + std::to_string(r.port);
  // The wrong token has as many characters as the right one, so a length check alone would not
  // reject it. The foreign Host comes with a valid token, which shows that the 403 is due to the
  // host.
  struct Case {
    const char* path;
    httplib::Headers headers;
    int status;
  } const cases[] = {
      {"/photos/7/tile", {{"Authorization", "Bearer secret"}}, 200},
      {"/photos/7/tile?v=1.jpg", {{"Authorization", "Bearer secret"}}, 200},
      {"/photos/7/tile", {}, 401},
      {"/photos/7/tile", {{"Authorization", "Bearer wrong!"}}, 401},
      {"/photos/7/tile", {{"Authorization", "Bearer secret"}, {"Host", "evil.example:" + std::to_string(r.port)}}, 403},
      {"/photos/7/viewer", {{"Authorization", "Bearer secret"}}, 404},
      {"/photos/8/tile", {{"Authorization", "Bearer secret"}}, 404},
      {"/photos/7/../../etc", {{"Authorization", "Bearer secret"}}, 404},
  };
  for (const Case& c : cases) {
    // A new client for each case, so no connection is carried over from the one before.
    httplib::Client client("127.0.0.1", r.port);
    const auto res = client.Get(c.path, c.headers);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path;
    if (c.status == 200) {
      EXPECT_EQ(res->body, "\xFF\xD8\xFF copy");
      EXPECT_EQ(res->get_header_value("Content-Type"), "image/jpeg");
      EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), "") << "no other origin may read it";
    }
  }
}

}  // namespace
}  // namespace kelvarinth::shell::web
