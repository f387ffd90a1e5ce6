/*
 * Runs the client against fake web servers and checks both sides: the requests a fake recorded and
 * the results, exceptions or files the client produced. A typical test scripts an answer with Set,
 * builds a client with make, calls an operation and then reads the fake's request list, so the
 * answer has to be set before the call. Failures are compared as text through errorOf, or by
 * exception type where the type matters.
 */
#include "syncweb/client.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "error/error.hpp"
#include "fake_web.hpp"
#include "syncweb/errors.hpp"
#include "syncweb/http.hpp"
#include "syncweb/json_reader.hpp"
#include "temp_home.hpp"

namespace kelvarinth::syncweb {
namespace {

using fakes::Answer;
using namespace std::chrono_literals;

class ClientTest : public ::testing::Test {
 protected:
  Client make(Settings s, std::chrono::milliseconds timeout = 25s) {
    // Client holds mutexes and const members and cannot be moved; returning the unnamed object
    // builds it in the caller's place, which a named local would not allow.
    return Client(std::move(s), home.Root() / "sync.json", timeout);
  }
  Client make() { return make(Settings{true, fake.BaseURL(), "secret-key", ""}); }

  testsupport::TempHome home;
  fakes::FakeWeb fake;
};

// Returns the exception's text, or "" when fn returns normally, so an expected "" in a table of
// cases means success.
std::string errorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(ClientURL, JoinsBaseAndPathAndEncodesTheQuery) {
  struct Case {
    std::string base, path;
    Query query;
    std::string want;
  };
  // Trailing slashes of the base are dropped however many there are, while its own path ("/root")
  // stays. In the last case z is given before a but comes out after it, as the query is ordered by
  // name; "é" is encoded as its two UTF-8 bytes, %C3%A9.
  const std::vector<Case> cases = {
      {"https://s.example", "/api/sync/pull.php", {}, "https://s.example/api/sync/pull.php"},
      {"https://s.example/", "/api/sync/pull.php", {}, "https://s.example/api/sync/pull.php"},
      {"https://s.example//", "/api/sync/pull.php", {}, "https://s.example/api/sync/pull.php"},
      {"https://s.example/root/", "/x", {}, "https://s.example/root/x"},
      {"https://s.example", "/p", {{"since", "2024-05-01 10:00:00"}}, "https://s.example/p?since=2024-05-01+10%3A00%3A00"},
      {"https://s.example", "/p", {{"ids", "a,b"}}, "https://s.example/p?ids=a%2Cb"},
      {"https://s.example", "/p", {{"z", "1"}, {"a", "é&=/~"}}, "https://s.example/p?a=%C3%A9%26%3D%2F~&z=1"},
  };
  for (const auto& c : cases) {
    // The settings path need not exist: building a client and a URL does no file access.
    const Client client(Settings{true, c.base, "k", ""}, "/nonexistent/sync.json");
    EXPECT_EQ(client.url(c.path, c.query), c.want);
  }
}

TEST_F(ClientTest, SendsTheHeadersOfTheProtocol) {
  fake.Set("POST", "/api/sync/lock.php", Answer::Text("", 204));
  fake.Set("GET", "/api/sync/pull.php", Answer::Json({{"ok", true}}));
  Client client = make();
  client.SetInstanceID("QKBM-1718000000");
  client.Lock("A", "", "7");
  client.SetInstanceID("   ");
  client.Pull();

  const auto reqs = fake.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].Header("x-api-key"), "secret-key");
  EXPECT_EQ(reqs[0].Header("user-agent"), "kelvarinth-desktop/1.0");
  EXPECT_EQ(reqs[0].Header("x-instance-id"), "QKBM-1718000000");
  EXPECT_EQ(reqs[0].Header("content-type"), "application/json");
  // The JSON library orders object keys by name, which makes the body text predictable; an empty
  // partner is sent as "" rather than left out.
  EXPECT_EQ(reqs[0].body, R"({"pairId":"7","partnerPublicId":"","publicId":"A"})");
  EXPECT_EQ(reqs[1].Header("x-api-key"), "secret-key");
  EXPECT_FALSE(reqs[1].Has("x-instance-id"));
  EXPECT_FALSE(reqs[1].Has("content-type"));
  EXPECT_EQ(reqs[1].query, "");
}

TEST_F(ClientTest, NothingIsSentWhenSyncIsOffOrTheKeyIsBlank) {
  // Each record breaks one condition of enabled(): the switch, the key, then the base address.
  for (const Settings& s : {Settings{false, fake.BaseURL(), "k", ""}, Settings{true, fake.BaseURL(), "  \t", ""},
                            Settings{true, "  ", "k", ""}}) {
    Client client = make(s);
    EXPECT_FALSE(client.enabled());
    EXPECT_EQ(errorOf([&] { client.Pull(); }), "sync disabled or missing api key");
    EXPECT_EQ(errorOf([&] { client.Lock("a", "b", "1"); }), "sync disabled or missing api key");
  }
  EXPECT_TRUE(fake.Requests().empty());
}

TEST_F(ClientTest, JudgesEachEndpointsStatus) {
  struct Case {
    const char* name;
    std::string method, path;
    Answer answer;
    std::function<void(Client&)> call;
    std::string want;  // empty: success
  };
  // A 409 has its own exception for lock, status and push, but is a plain failure for pull, ack
  // and the status query. The rest probes the limit of 400: a 500 fails with its body quoted, line
  // break included, while 204, 399 and a 302 that names no target pass as success.
  const std::vector<Case> cases = {
      {"lock 409", "POST", "/api/sync/lock.php", Answer::Text("held", 409), [](Client& c) { c.Lock("a", "b", "1"); },
       "already locked on server"},
      {"status 409", "POST", "/api/sync/status.php", Answer::Text("held", 409),
       [](Client& c) { c.SetStatus("a", "active", "1"); }, "already locked on server"},
      {"push 409", "POST", "/api/sync/push.php", Answer::Text("newer", 409), [](Client& c) { c.PushProfile({{"a", 1}}); },
       "remote profile is newer"},
      {"pull 409", "GET", "/api/sync/pull.php", Answer::Text("busy", 409), [](Client& c) { c.Pull(); },
       "pull failed: HTTP 409: busy"},
      {"ack 409", "POST", "/api/sync/ack.php", Answer::Text("no", 409), [](Client& c) { c.Ack({"a"}); },
       "ack failed: HTTP 409: no"},
      {"status get 409", "GET", "/api/sync/status.php", Answer::Text("no", 409), [](Client& c) { c.FetchStatuses({"a"}); },
       "status get failed: HTTP 409: no"},
      {"lock 500", "POST", "/api/sync/lock.php", Answer::Text("boom\nline 2", 500), [](Client& c) { c.Lock("a", "b", "1"); },
       "lock failed: HTTP 500: boom\nline 2"},
      {"status 500", "POST", "/api/sync/status.php", Answer::Text("x", 500), [](Client& c) { c.SetStatus("a", "s", "1"); },
       "status failed: HTTP 500: x"},
      {"push 500", "POST", "/api/sync/push.php", Answer::Text("x", 500), [](Client& c) { c.PushProfile({}); },
       "push failed: HTTP 500: x"},
      {"pull 500", "GET", "/api/sync/pull.php", Answer::Text("", 500), [](Client& c) { c.Pull(); }, "pull failed: HTTP 500: "},
      {"lock 204", "POST", "/api/sync/lock.php", Answer::Text("", 204), [](Client& c) { c.Lock("a", "b", "1"); }, ""},
      {"ack 302 without location", "POST", "/api/sync/ack.php", Answer::Text("moved", 302), [](Client& c) { c.Ack({"a"}); }, ""},
      {"push 399", "POST", "/api/sync/push.php", Answer::Text("odd", 399), [](Client& c) { c.PushProfile({}); }, ""},
  };
  for (const auto& c : cases) {
    fake.Set(c.method, c.path, c.answer);
    Client client = make();
    EXPECT_EQ(errorOf([&] { c.call(client); }), c.want) << c.name;
  }
  Client client = make();
  fake.Set("POST", "/api/sync/lock.php", Answer::Text("held by 9", 409));
  try {
    client.Lock("a", "b", "1");
  } catch (const LockError& e) {
    // The exception's text is fixed, so what the server said about the holder must be found in
    // Body.
    EXPECT_EQ(e.Status, "conflict");
    EXPECT_EQ(e.Body, "held by 9");
  }
  fake.Set("POST", "/api/sync/push.php", Answer::Text("v2", 409));
  EXPECT_THROW(client.PushProfile({}), PushConflict);
}

TEST_F(ClientTest, PullSendsTheMarkAndDecodesStrictly) {
  Client client = make(Settings{true, fake.BaseURL(), "k", "2024-05-01 10:00:00"});
  fake.Set("GET", "/api/sync/pull.php",
           Answer::Json({{"ok", true},
                         {"serverTime", "2024-05-02 00:00:00"},
                         {"candidates",
                          {{{"publicId", "w1"}, {"heightCm", 180}, {"photos", {{{"id", 3}, {"url", "http://x/1.jpg"}}}}},
                           {{"publicId", "w2"}, {"firstName", nullptr}}}}}));
  const PullResult r = client.Pull();
  EXPECT_EQ(fake.Requests().at(0).query, "since=2024-05-01+10%3A00%3A00");
  EXPECT_EQ(r.serverTime, "2024-05-02 00:00:00");
  ASSERT_EQ(r.candidates.size(), 2u);
  EXPECT_EQ(r.candidates[0].heightCm, 180);
  ASSERT_EQ(r.candidates[0].photos.size(), 1u);
  EXPECT_EQ(r.candidates[0].photos[0].url, "http://x/1.jpg");
  EXPECT_EQ(r.candidates[1].firstName, "");

  struct Bad {
    const char* name;
    Answer answer;
    std::string wantPart;
  };
  // No value is converted to fit: "180" is not taken as 180 nor 20.5 as 20, and the error names
  // the place of the wrong value, such as candidates[0].photos[0].url. The 90,000 brackets go far
  // past the depth limit of 256 and must end in an ordinary error rather than a crash.
  const std::vector<Bad> bad = {
      {"not json", Answer::Text("<html>maintenance</html>"), "parse error"},
      {"204 empty", Answer::Text("", 204), "parse error"},
      {"nested too deep", Answer::Text(R"({"candidates":)" + std::string(90'000, '[') + std::string(90'000, ']') + "}"),
       "JSON nested deeper than 256 levels"},
      {"number as text", Answer::Json({{"candidates", {{{"heightCm", "180"}}}}}), "candidates[0].heightCm: expected a whole number"},
      {"fraction", Answer::Json({{"candidates", {{{"wantAgeMin", 20.5}}}}}), "candidates[0].wantAgeMin: expected a whole number"},
      {"list not a list", Answer::Json({{"candidates", "none"}}), "candidates: expected a list"},
      {"photo url not text", Answer::Json({{"candidates", {{{"photos", {{{"url", 5}}}}}}}}),
       "candidates[0].photos[0].url: expected text"},
  };
  for (const auto& b : bad) {
    fake.Set("GET", "/api/sync/pull.php", b.answer);
    const std::string err = errorOf([&] { client.Pull(); });
    EXPECT_NE(err.find(b.wantPart), std::string::npos) << b.name << ": " << err;
  }
}

TEST_F(ClientTest, AnswersPastThirtyTwoMebibytesAreNotRead) {
  // A valid document padded beyond the cap: only a cut-off prefix is read, so it fails.
  std::string big = R"({"ok":true,"serverTime":"x","pad":")" + std::string(kMaxAnswerBytes, 'a') + R"("})";
  fake.Set("GET", "/api/sync/pull.php", Answer::Text(big));
  Client client = make();
  // The cut falls inside the pad string, so the closing quote and brace are missing and the
  // failure is a JsonError, not a TransportError.
  EXPECT_THROW(client.Pull(), JsonError);
}

TEST_F(ClientTest, ASlowOrStalledServiceRunsIntoTheTimeOut) {
  Client client = make(Settings{true, fake.BaseURL(), "k", ""}, 300ms);
  Answer slow = Answer::Json({{"ok", true}});
  slow.delay = 5s;
  fake.Set("GET", "/api/sync/pull.php", slow);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(client.Pull(), TransportError);
  Answer stalled = Answer::Json({{"ok", true}, {"candidates", nlohmann::json::array()}});
  stalled.stall = true;
  fake.Set("GET", "/api/sync/pull.php", stalled);
  EXPECT_THROW(client.Pull(), TransportError);
  // Two limits of 300 ms make about 0.6 s; 3 s leaves room for a slow machine and still lies below
  // the 5 s delay.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST_F(ClientTest, UnreachableServiceIsATransportError) {
  std::string closedAddress;
  {
    // The inner block ends the fake's life, leaving an address that was valid a moment ago but has
    // nothing behind it.
    fakes::FakeWeb gone;
    closedAddress = gone.BaseURL();
  }
  Client client = make(Settings{true, closedAddress, "k", ""});
  const std::string err = errorOf([&] { client.Pull(); });
  // Just the start is compared: method and quoted URL are known here, while the reason after them
  // can vary with the platform.
  EXPECT_TRUE(err.starts_with("GET \"" + closedAddress + "/api/sync/pull.php\": ")) << err;
}

TEST_F(ClientTest, CertificatesAreVerified) {
  fakes::FakeWeb selfSigned(home.Root().string());
  selfSigned.Set("GET", "/api/sync/pull.php", Answer::Json({{"ok", true}}));
  selfSigned.Set("GET", "/p.jpg", Answer::Text("x"));
  Client client = make(Settings{true, selfSigned.BaseURL(), "k", ""});
  const std::string err = errorOf([&] { client.Pull(); });
  // Looks for the word in the error so that a failure for some other reason, such as a closed
  // port, does not pass for a certificate check.
  EXPECT_NE(err.find("certificate"), std::string::npos) << err;
  EXPECT_THROW(client.Download(selfSigned.BaseURL() + "/p.jpg"), TransportError);
  // No request may arrive at all, or the key would have gone to a server whose certificate was
  // refused.
  EXPECT_TRUE(selfSigned.Requests().empty());
}

TEST_F(ClientTest, AckAndStatusQueryBuildTheirRequests) {
  Client client = make();
  client.Ack({});
  EXPECT_TRUE(fake.Requests().empty());
  fake.Set("POST", "/api/sync/ack.php", Answer::Json({{"ok", true}}));
  client.Ack({"b", "a"});
  EXPECT_EQ(fake.Requests().at(0).body, R"({"publicIds":["b","a"]})");

  EXPECT_TRUE(client.FetchStatuses({}).empty());
  fake.Set("GET", "/api/sync/status.php",
           Answer::Json({{"ok", true}, {"statuses", {{"a", {{"status", "engaged"}}}, {"b", {{"status", "active"}}}}}}));
  const auto statuses = client.FetchStatuses({"a", "b"});
  // The first recorded status request is the one with both ids, which also shows that the empty
  // call above sent nothing.
  EXPECT_EQ(fake.RequestsTo("/api/sync/status.php").at(0).query, "ids=a%2Cb");
  EXPECT_EQ(statuses, (std::map<std::string, std::string>{{"a", "engaged"}, {"b", "active"}}));
}

TEST_F(ClientTest, DownloadSendsTheKeyOnlyToTheServiceItself) {
  // The second fake listens on an address of its own, which makes it another origin.
  fakes::FakeWeb elsewhere;
  fake.Set("GET", "/photos/1.jpg", Answer::Text("own"));
  elsewhere.Set("GET", "/photos/2.jpg", Answer::Text("other"));
  Answer redirect = Answer::Text("", 302);
  redirect.headers.emplace_back("Location", elsewhere.BaseURL() + "/photos/2.jpg");
  fake.Set("GET", "/photos/moved.jpg", redirect);

  Client client = make(Settings{true, fake.BaseURL() + "/", "secret-key", ""});
  client.SetInstanceID("ABCD-1");
  EXPECT_EQ(client.Download(fake.BaseURL() + "/photos/1.jpg"), "own");
  EXPECT_EQ(client.Download(elsewhere.BaseURL() + "/photos/2.jpg"), "other");
  // The redirect is followed: the first hop goes to the service with the key, the second to
  // elsewhere without it.
  EXPECT_EQ(client.Download(fake.BaseURL() + "/photos/moved.jpg"), "other");

  const auto own = fake.RequestsTo("/photos/1.jpg").at(0);
  EXPECT_EQ(own.Header("x-api-key"), "secret-key");
  EXPECT_EQ(own.Header("user-agent"), "kelvarinth-desktop/1.0");
  // Downloads do not carry the instance identifier, not even to the service, though one is set.
  EXPECT_FALSE(own.Has("x-instance-id"));
  EXPECT_EQ(fake.RequestsTo("/photos/moved.jpg").at(0).Header("x-api-key"), "secret-key");
  const auto other = elsewhere.Requests();
  ASSERT_EQ(other.size(), 2u);
  for (const auto& r : other) EXPECT_FALSE(r.Has("x-api-key")) << r.path;

  // Sync being off or the key blank does not stop a download; the callers decide.
  Client off = make(Settings{false, fake.BaseURL(), " ", ""});
  EXPECT_EQ(off.Download(fake.BaseURL() + "/photos/1.jpg"), "own");
}

TEST_F(ClientTest, DownloadFailures) {
  Client client = make();
  fake.Set("GET", "/missing.jpg", Answer::Text(std::string(1000, 'x'), 404));
  // The 1000 bytes of the error page are not quoted; the status is the whole message.
  EXPECT_EQ(errorOf([&] { client.Download(fake.BaseURL() + "/missing.jpg"); }), "download HTTP 404");
  const std::string relative = errorOf([&] { client.Download("photos/1.jpg"); });
  EXPECT_NE(relative.find("not an absolute"), std::string::npos) << relative;
  EXPECT_TRUE(fake.RequestsTo("photos/1.jpg").empty());

  fake.Set("GET", "/huge.jpg", Answer::Text(std::string(kMaxPhotoBytes + 4096, 'p')));
  // Download hands back the first 8 MiB of a longer file without an error; DownloadToFile refuses
  // such a file.
  EXPECT_EQ(client.Download(fake.BaseURL() + "/huge.jpg").size(), kMaxPhotoBytes);
}

TEST_F(ClientTest, ARedirectToAnotherOriginCarriesNoHeaderOfOurs) {
  fakes::FakeWeb elsewhere;
  elsewhere.Set("POST", "/api/sync/ack.php", Answer::Json({{"ok", true}}));
  // A 307 keeps method and body, so the POST itself reaches the other origin and its headers can
  // be inspected there.
  Answer moved = Answer::Text("", 307);
  moved.headers.emplace_back("Location", elsewhere.BaseURL() + "/api/sync/ack.php");
  fake.Set("POST", "/api/sync/ack.php", moved);
  Client client = make();
  client.SetInstanceID("ABCD-1");
  client.Ack({"p1"});
  const auto first = fake.RequestsTo("/api/sync/ack.php").at(0);
  EXPECT_EQ(first.Header("x-api-key"), "secret-key");
  EXPECT_EQ(first.Header("x-instance-id"), "ABCD-1");
  const auto there = elsewhere.RequestsTo("/api/sync/ack.php").at(0);
  EXPECT_FALSE(there.Has("x-api-key"));
  EXPECT_FALSE(there.Has("x-instance-id"));
  EXPECT_EQ(there.body, R"({"publicIds":["p1"]})") << "a 307 repeats the request as it was";
}

TEST_F(ClientTest, DownloadToFileWritesAsItArrivesAndRefusesACutFile) {
  Client client = make();
  // The explicit length takes exactly the eight signature bytes; the line breaks among them would
  // be altered by a text-mode stream on some platforms. With 3 MiB behind them the photo stays
  // under the 8 MiB limit.
  const std::string photo = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(3u << 20, '\x07');
  fake.Set("GET", "/p.png", Answer::Text(photo));
  // One byte over the limit, the smallest size that must be refused.
  fake.Set("GET", "/huge.jpg", Answer::Text(std::string(kMaxPhotoBytes + 1, 'p')));
  fake.Set("GET", "/gone.jpg", Answer::Text("no", 404));
  const auto file = home.Root() / "staged";
  client.DownloadToFile(fake.BaseURL() + "/p.png", file, 25s);
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), photo);
  EXPECT_EQ(errorOf([&] { client.DownloadToFile(fake.BaseURL() + "/huge.jpg", file, 25s); }),
            "download: larger than 8388608 bytes");
  EXPECT_EQ(errorOf([&] { client.DownloadToFile(fake.BaseURL() + "/gone.jpg", file, 25s); }), "download HTTP 404");
}

TEST_F(ClientTest, SettingsChangeOnlyAfterASuccessfulWrite) {
  Client client = make();
  client.PersistSince("");
  EXPECT_FALSE(std::filesystem::exists(client.Path()));
  client.PersistSince("2024-05-01 10:00:00");
  EXPECT_EQ(LoadSettings(home.Root(), "d").settings.since, "2024-05-01 10:00:00");

  // ReplaceSettings passes the current record; taking it by value gives the lambda a copy that it
  // can change and return.
  client.ReplaceSettings([](Settings s) {
    s.enabled = false;
    return s;
  });
  EXPECT_FALSE(client.GetSettings().enabled);
  EXPECT_FALSE(LoadSettings(home.Root(), "d").settings.enabled);

  // The directory "gone" is not created, so SaveSettings fails and both write paths can be tested
  // for what they leave in memory.
  Client homeless(Settings{true, fake.BaseURL(), "k", "old"}, home.Root() / "gone" / "sync.json");
  EXPECT_THROW(homeless.ReplaceSettings([](Settings s) {
    s.apiKey = "new";
    return s;
  }),
               Error);
  EXPECT_EQ(homeless.GetSettings().apiKey, "k");
  // The mark moves in memory even when it cannot be written.
  EXPECT_THROW(homeless.PersistSince("m2"), Error);
  EXPECT_EQ(homeless.GetSettings().since, "m2");
}

}  // namespace
}  // namespace kelvarinth::syncweb
