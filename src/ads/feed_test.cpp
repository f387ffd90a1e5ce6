/*
 * Checks address resolution on its own and the whole fetch against a fake web server. The FeedTest
 * fixture puts the instance ID folder in a temporary home and points the feed address at the fake,
 * so that fetch() sends a request and decodes a prepared answer. A test registers that answer with
 * fake.Set before it calls fetch().
 */
#include "ads/feed.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "error/error.hpp"
#include "fake_web.hpp"
#include "temp_home.hpp"

namespace kelvarinth::ads {
namespace {

using fakes::Answer;
using namespace std::chrono_literals;
const TimePoint kNow{std::chrono::seconds(1718000000)};

TEST(AbsoluteURL, ResolvesByTheRulesOfReferences) {
  const std::string base = "https://site.example/ads/";
  struct Case {
    std::string address, want;
  };
  // The base ends in a slash, so "banner.png" lands inside /ads/, "../top.png" climbs to the root,
  // and "//cdn.example/a.png" takes only the scheme from the base.
  const std::vector<Case> cases = {
      {"banner.png", "https://site.example/ads/banner.png"},
      {"  banner.png ", "https://site.example/ads/banner.png"},
      {"img/b.png?x=1", "https://site.example/ads/img/b.png?x=1"},
      {"../top.png", "https://site.example/top.png"},
      {"/root.png", "https://site.example/root.png"},
      {"//cdn.example/a.png", "https://cdn.example/a.png"},
      {"https://other.example/x.png", "https://other.example/x.png"},
      {"http://other.example/x.png", "http://other.example/x.png"},
      {"", ""},
      {"   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(absoluteURL(base, c.address), c.want) << c.address;
  EXPECT_EQ(absoluteURL("not a base", "banner.png"), "banner.png");
}

class FeedTest : public ::testing::Test {
 protected:
  FeedOptions options() const {
    return FeedOptions{.UserAgent = "kelvarinth/1.0.7", .AppKey = "kelvarinth", .Version = "1.0.7", .Dir = home.Root().string()};
  }
  // The base is on another host than the fake server, so a link resolved against the request
  // address by mistake would show up in the results.
  FeedAddress address() const { return {fake.BaseURL() + "/ads/feed.php", "https://site.example/ads/"}; }
  Config fetch() { return Fetch(options(), address(), kNow); }

  testsupport::TempHome home;
  fakes::FakeWeb fake;
};

TEST_F(FeedTest, ReadsTheHebrewDocument) {
  // The second ad has a blank image and must vanish although it has a link; the third has neither
  // link nor title and must survive with empty ones. The padded texts check the trimming.
  fake.Set("GET", "/ads/feed.php",
           Answer::Json({{"מרווח_דקות", 30},
                         {"פרסומות",
                          {{{"תמונה", " banner.png "}, {"קישור", "/go"}, {"כותרת", " כותרת "}},
                           {{"תמונה", "   "}, {"קישור", "x"}},
                           {{"תמונה", "https://cdn.example/b.png"}}}},
                         {"עדכון", {{"יש_חדש", true}, {"גרסה_אחרונה", " 1.1.0 "}, {"קישור", " dl/setup.exe "}}},
                         {"other", 1}}));
  const nlohmann::json got = fetch();
  EXPECT_EQ(got, nlohmann::json::parse(R"({
    "intervalMinutes": 30,
    "items": [
      {"image": "https://site.example/ads/banner.png", "link": "https://site.example/go", "title": "כותרת"},
      {"image": "https://cdn.example/b.png", "link": "", "title": ""}],
    "update": {"hasUpdate": true, "clientVersion": "", "latestVersion": "1.1.0", "message": "", "url": "dl/setup.exe"}})"));

  const auto req = fake.Requests().at(0);
  // Fetch has already stored an identifier in this folder, so this call reads the same one back
  // instead of drawing new random letters.
  const std::string iid = InstanceID(FeedOptions{.AppKey = "kelvarinth", .Dir = home.Root().string()}, kNow);
  EXPECT_EQ(req.query, "app=kelvarinth&iid=" + iid + "&ver=1.0.7");
  EXPECT_EQ(req.Header("accept"), "application/json");
  EXPECT_EQ(req.Header("user-agent"), "kelvarinth/1.0.7");
  EXPECT_FALSE(req.Has("x-api-key"));
}

TEST_F(FeedTest, FillsWhatTheFeedLeavesOut) {
  // Null takes another route than 0 and -3: the field keeps its initial 0, and then the same
  // default of 5 applies.
  for (const nlohmann::json& interval : {nlohmann::json(0), nlohmann::json(-3), nlohmann::json(nullptr)}) {
    fake.Set("GET", "/ads/feed.php", Answer::Json({{"מרווח_דקות", interval}}));
    const nlohmann::json got = fetch();
    EXPECT_EQ(got, nlohmann::json::parse(R"({"intervalMinutes": 5, "items": [],
      "update": {"hasUpdate": false, "clientVersion": "", "latestVersion": "", "message": "", "url": ""}})"));
  }
}

TEST_F(FeedTest, FailuresSayWhatWentWrong) {
  struct Case {
    const char* name;
    Answer answer;
    std::string wantPrefix;
  };
  // A number sent as the text "5" must be refused, not converted. The two-mebibyte document is
  // valid JSON and fails only because the body is cut at 1 MiB.
  const std::vector<Case> cases = {
      {"not found", Answer::Text("missing", 404), "ads http 404"},
      {"redirect without target", Answer::Text("", 302), "ads http 302"},
      {"not json", Answer::Text("<html>", 200), "ads json: parse error"},
      {"empty 204", Answer::Text("", 204), "ads json: parse error"},
      {"wrong type", Answer::Json({{"מרווח_דקות", "5"}}), "ads json: מרווח_דקות: expected a whole number"},
      {"ads not a list", Answer::Json({{"פרסומות", {{"תמונה", "x"}}}}), "ads json: פרסומות: expected a list"},
      {"two mebibytes", Answer::Json({{"פרסומות", nlohmann::json::array()}, {"pad", std::string(2u << 20, 'x')}}),
       "ads json: parse error"},
  };
  for (const auto& c : cases) {
    fake.Set("GET", "/ads/feed.php", c.answer);
    try {
      fetch();
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Error& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with(c.wantPrefix)) << c.name << ": " << e.what();
    }
  }
}

TEST_F(FeedTest, TimeOutAndBadAddress) {
  Answer slow = Answer::Json({{"מרווח_דקות", 5}});
  slow.delay = 5s;
  fake.Set("GET", "/ads/feed.php", slow);
  FeedOptions o = options();
  // Far below the 5-second delay, so the request has to give up before the answer comes.
  o.Timeout = 200ms;
  EXPECT_THROW(Fetch(o, address(), kNow), Error);
  // libcurl refuses this address while the request URL is being built, so nothing is sent.
  EXPECT_THROW(Fetch(options(), FeedAddress{"::not an address", ""}, kNow), Error);
}

}  // namespace
}  // namespace kelvarinth::ads
