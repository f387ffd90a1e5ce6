/*
 * Checks the path from request text to reply envelope with a small table of lambdas in place of
 * the real operations. One test drives Envelope through argument decoding, handler results and
 * thrown errors; another checks how a very long error is shortened. The last two cover the shape
 * of a parsed request and the reading of raw text, where each refused body must give its exact
 * message both in the exception and in the error envelope.
 */
#include "bridge/table.hpp"

#include <gtest/gtest.h>

namespace kelvarinth::bridge {
namespace {

struct Probe {
  std::int64_t id = 0;
  std::string name;
};
// A missing or null key keeps the member's default. The two members fail in different ways on a
// wrong type: id throws Error with its own message, name lets get throw the library's
// json::exception. The decoder catches both and puts the argument number in front.
void from_json(const json& j, Probe& p) {
  if (auto it = j.find("id"); it != j.end() && !it->is_null()) {
    if (!it->is_number()) throw Error("id: expected number");
    p.id = it->get<std::int64_t>();
  }
  if (auto it = j.find("name"); it != j.end() && !it->is_null()) p.name = it->get<std::string>();
}
void to_json(json& j, const Probe& p) { j = json{{"id", p.id}, {"name", p.name}}; }

// Between them the handlers give a whole number, an object and void, and throw both the program's
// Error and a plain standard exception, which callText handles in separate branches.
Table probeTable() {
  Table t;
  t.Add("Add", [](std::int64_t a, std::int64_t b) { return a + b; });
  t.Add("Echo", [](Probe p) { return p; });
  t.Add("Nothing", [] {});
  t.Add("Id", [](std::int64_t id) { return id; });
  t.Add("Fail", [](std::string why) -> int { throw Error(why); });
  t.Add("Crash", []() -> int { throw std::out_of_range("vector index"); });
  return t;
}

TEST(Bridge, EnvelopeCarriesResultsAndErrors) {
  const Table t = probeTable();
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the sum 9007199254740995 comes
  // out right only if the integers stay integers. 2.0 is a float with a whole value and is
  // accepted; 2.5 is not. 9223372036854775807 is the largest int64 and passes, while one more is
  // out of range. 9.2e19 and -1e300 are floats beyond the range the decoder converts, so they are
  // refused as not being integers rather than as out of range.
  const struct {
    std::string op;
    json args;
    json want;
  } cases[] = {
      {"Add", json::array({2, 9007199254740993LL}), {{"ok", true}, {"result", 9007199254740995LL}}},
      {"Add", json::array({2.0, 3}), {{"ok", true}, {"result", 5}}},
      {"Echo", json::array({json{{"name", "x"}}}), {{"ok", true}, {"result", {{"id", 0}, {"name", "x"}}}}},
      {"Echo", json::array({nullptr}), {{"ok", true}, {"result", {{"id", 0}, {"name", ""}}}}},
      {"Nothing", json::array(), {{"ok", true}, {"result", nullptr}}},
      {"Fail", json::array({"photo too large"}), {{"ok", false}, {"error", "photo too large"}}},
      {"Crash", json::array(), {{"ok", false}, {"error", "vector index"}}},
      {"Missing", json::array(), {{"ok", false}, {"error", "unknown operation: Missing"}}},
      {"Add", json::array({1}), {{"ok", false}, {"error", "Add: expected 2 arguments, got 1"}}},
      {"Add", json::array({1, "2"}), {{"ok", false}, {"error", "argument 2: expected integer, got string"}}},
      {"Add", json::array({1, 2.5}), {{"ok", false}, {"error", "argument 2: expected integer, got number"}}},
      {"Id", json::array({9223372036854775807ULL}), {{"ok", true}, {"result", 9223372036854775807LL}}},
      {"Add", json::array({1, 9223372036854775808ULL}), {{"ok", false}, {"error", "argument 2: integer out of range"}}},
      {"Add", json::array({18446744073709551615ULL, 1}), {{"ok", false}, {"error", "argument 1: integer out of range"}}},
      {"Add", json::array({1, 9.2e19}), {{"ok", false}, {"error", "argument 2: expected integer, got number"}}},
      {"Add", json::array({1, -1e300}), {{"ok", false}, {"error", "argument 2: expected integer, got number"}}},
      {"Echo", json::array({"card"}), {{"ok", false}, {"error", "argument 1: expected object, got string"}}},
      {"Echo", json::array({json{{"id", "7"}}}), {{"ok", false}, {"error", "argument 1: id: expected number"}}},
      {"Echo", json::array({json{{"name", 5}}}), {{"ok", false}}},
  };
  for (const auto& c : cases) {
    const json got = t.Envelope(c.op, c.args);
    // An expectation with just "ok" stands for an error worded by the JSON library: the test asks
    // for some message but does not tie itself to that wording.
    if (c.want.size() == 1) {
      EXPECT_EQ(got["ok"], false) << c.op << c.args.dump();
      EXPECT_TRUE(got["error"].is_string());
    } else {
      EXPECT_EQ(got, c.want) << c.op << c.args.dump();
    }
  }
}

// The message is more than 1 MiB of mostly two-byte Hebrew letters. The bound of 2003 is the
// 2000-byte cap plus the three bytes of the ellipsis. The dump at the end uses the library's
// strict mode, which throws on invalid UTF-8, so it would fail if the cut had left half a letter.
TEST(Bridge, AnErrorReachesThePageCappedOnACharacterBoundary) {
  const Table t = probeTable();
  std::string huge = "status failed: HTTP 500: ";
  while (huge.size() < (1u << 20)) huge += "שגיאה ";
  const std::string error = t.Envelope("Fail", json::array({huge}))["error"];
  EXPECT_LE(error.size(), 2003u);
  EXPECT_TRUE(error.starts_with("status failed: HTTP 500: שגיאה"));
  EXPECT_TRUE(error.ends_with("…"));
  EXPECT_NO_THROW((void)json::parse(json(error).dump())) << "still whole characters";
}

// A request without "args" is a call with no arguments, but "args" of another type is refused, as
// is an "op" that is not a string.
TEST(Bridge, RequestShape) {
  EXPECT_TRUE(ParseRequest(json{{"op", "AppInfo"}, {"args", json::array()}}));
  EXPECT_TRUE(ParseRequest(json{{"op", "AppInfo"}}));
  EXPECT_FALSE(ParseRequest(json::array()));
  EXPECT_FALSE(ParseRequest(json{{"op", 5}, {"args", json::array()}}));
  EXPECT_FALSE(ParseRequest(json{{"op", "X"}, {"args", "a"}}));
}

TEST(Bridge, RequestBodies) {
  const Table t = probeTable();
  const Request call = ReadRequest(R"({"op":"Add","args":[2,3]})");
  EXPECT_EQ(t.EnvelopeText(call.op, call.args), R"({"ok":true,"result":5})");
  // The kind is carried through to the caller, and a missing "args" does not stop the request from
  // being read.
  EXPECT_EQ(ReadRequest(R"({"kind":"runtime","op":"WindowSetDarkTheme"})").kind, "runtime");

  const std::string shape = R"(request must be {"op": NAME, "args": [...]})";
  const std::string tooDeep = "request: JSON nested deeper than 256 levels";
  // The 90,000-deep body (about 200 KB) once ended the program on a stack overflow while
  // the request was read and copied.
  const std::string deep = std::string(90'000, '[') + std::string(90'000, ']');
  const struct {
    std::string body;
    std::string error;
  } refused[] = {
      {"not json", shape},
      {"[1,2]", shape},
      {R"({"op":5})", shape},
      {R"({"op":"Add","args":"x"})", shape},
      {R"({"op":"Add","args":)" + deep + "}", tooDeep},
      {deep, tooDeep},
      // Text that is not UTF-8 names its argument, wherever it sits inside it.
      {"{\"op\":\"Add\",\"args\":[\"\xC3\x28\"]}", "argument 1: text is not valid UTF-8"},
      {"{\"op\":\"Add\",\"args\":[1,{\"a\":[\"ok\",\"\xED\xA0\x80\"]}]}", "argument 2: text is not valid UTF-8"},
      {"{\"op\":\"Add\",\"args\":[\"\xF4\x90\x80\x80\"]}", "argument 1: text is not valid UTF-8"},  // past U+10FFFF
      {"{\"op\":\"Add\",\"args\":[\"\xC0\xAF\"]}", "argument 1: text is not valid UTF-8"},  // overlong "/"
      {R"({"op":"Add","args":[1,"\ud800"]})", "argument 2: text is not valid UTF-8"},
      {R"({"op":"Add","args":[1,"x\udc00\ud800"]})", "argument 2: text is not valid UTF-8"},
      {R"({"op":"Add","args":[{"\udfff":1}]})", "argument 1: text is not valid UTF-8"},  // in a key
      {R"({"op":"Add","args":["a\u0000b"]})", "argument 1: text is not valid UTF-8"},
      {R"({"op":"Add","args":["\ufffd", "\u0000"]})", "argument 2: text is not valid UTF-8"},
      {"{\"op\":\"\xFF\",\"args\":[]}", shape},
      {R"({"op":"Add","args":[1,"\ud800"])", shape},  // not JSON whatever the text
  };
  // Well-formed text stays as it came: a surrogate pair, an escaped backslash before "u0000".
  EXPECT_EQ(ReadRequest(R"({"op":"Add","args":["\ud83d\ude00","\\u0000"]})").args,
            json::array({"\xF0\x9F\x98\x80", "\\u0000"}));
  // A body that is read without an exception reaches ADD_FAILURE. An exception of another type is
  // not caught here and fails the test as well.
  for (const auto& c : refused) {
    try {
      ReadRequest(c.body);
      ADD_FAILURE() << "accepted " << c.body.substr(0, 40);
    } catch (const RequestError& e) {
      EXPECT_EQ(e.what(), c.error);
      EXPECT_EQ(json::parse(RequestErrorEnvelope(e)), (json{{"ok", false}, {"error", c.error}}));
    }
  }
}

}  // namespace
}  // namespace kelvarinth::bridge
