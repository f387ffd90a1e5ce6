/*
 * Turns the page's request text into a call, runs the named handler and wraps its result or
 * failure as JSON text. ReadRequest parses the text and hands the tree to ParseRequest, which
 * checks its shape. EnvelopeText runs the handler through callText and turns what is thrown into
 * an error envelope, while Call lets the Error out. The handler's text goes into the envelope
 * unparsed; Call and Envelope parse it back into a value.
 */
#include "bridge/table.hpp"

#include <algorithm>

#include "bridge/invalid_text.hpp"
#include "jsonparse/parse.hpp"

namespace kelvarinth::bridge {

namespace detail {

void expected(size_t index, std::string_view what, const json& got) {
  throw Error("argument " + std::to_string(index + 1) + ": expected " + std::string(what) + ", got " +
              std::string(got.type_name()));
}

void outOfRange(size_t index) {
  throw Error("argument " + std::to_string(index + 1) + ": integer out of range");
}

}  // namespace detail

namespace {

// An error can carry a whole answer of the web service; the page shows a line, not 32 MB.
constexpr std::size_t kMaxErrorBytes = 2000;

// The ellipsis takes three bytes after the cut, so a capped message holds at most 2003.
std::string capped(std::string_view message) {
  if (message.size() <= kMaxErrorBytes) return std::string(message);
  // message[cut] is the first byte left out. While it is a continuation byte (10xxxxxx) the cut
  // falls inside a character, so it moves back to the lead byte: with a two-byte letter at 1999
  // and 2000, the cut becomes 1999.
  std::size_t cut = kMaxErrorBytes;
  while (cut > 0 && (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80) --cut;
  return std::string(message.substr(0, cut)) + "…";
}

}  // namespace

std::optional<Request> ParseRequest(json&& body) {
  if (!body.is_object()) return std::nullopt;
  const auto op = body.find("op");
  if (op == body.end() || !op->is_string()) return std::nullopt;
  Request call{op->get<std::string>(), json::array(), ""};
  if (const auto kind = body.find("kind"); kind != body.end() && kind->is_string()) call.kind = kind->get<std::string>();
  const auto args = body.find("args");
  if (args == body.end() || args->is_null()) return call;
  if (!args->is_array()) return std::nullopt;
  call.args = std::move(*args);
  return call;
}

Request ReadRequest(std::string_view text) {
  static constexpr const char* shape = R"(request must be {"op": NAME, "args": [...]})";
  json body;
  try {
    body = jsonparse::Parse(text);
  } catch (const jsonparse::TooDeep& e) {
    throw RequestError(Wrapped("request", e.what()));
  } catch (const jsonparse::ParseError&) {
    throw RequestError(InvalidTextArgument(text).value_or(shape));
  }
  // An escaped NUL parses, so the catch above does not see it. If it sits outside the arguments
  // there is none to name, and the call goes on to the shape check.
  if (HasEscapedNul(text))
    if (auto which = InvalidTextArgument(text)) throw RequestError(*which);
  auto call = ParseRequest(std::move(body));
  if (!call) throw RequestError(shape);
  return std::move(*call);
}

std::string RequestErrorEnvelope(const RequestError& e) {
  return json{{"ok", false}, {"error", e.what()}}.dump();
}

std::vector<std::string> Table::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, _] : ops_) names.push_back(name);
  std::ranges::sort(names);
  return names;
}

std::string Table::callText(const std::string& op, const json& args) const {
  const auto it = ops_.find(op);
  if (it == ops_.end()) throw Error("unknown operation: " + op);
  try {
    return it->second(args);
  } catch (const Error&) {
    throw;
  } catch (const json::exception& e) {
    throw Error(op + ": " + e.what());
  } catch (const std::exception& e) {
    throw Error(e.what());
  }
}

json Table::Call(const std::string& op, const json& args) const { return json::parse(callText(op, args)); }

std::string Table::EnvelopeText(const std::string& op, const json& args) const noexcept {
  // The destructor runs the hook on the success path and on both error paths, once the returned
  // text has been built.
  struct After {
    const std::function<void()>& fn;
    ~After() {
      if (fn) fn();
    }
  } after{afterCall_};
  try {
    std::string text = callText(op, args);
    std::string out;
    out.reserve(text.size() + 24);
    out += R"({"ok":true,"result":)";
    out += text;
    out += '}';
    return out;
  } catch (const std::exception& e) {
    return encode(json{{"ok", false}, {"error", capped(e.what())}});
  } catch (...) {
    return R"({"ok":false,"error":"unknown error"})";
  }
}

json Table::Envelope(const std::string& op, const json& args) const noexcept {
  return json::parse(EnvelopeText(op, args), nullptr, false);
}

}  // namespace kelvarinth::bridge
