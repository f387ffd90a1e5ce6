#include "bridge/table.hpp"

#include <algorithm>

namespace kelvarinth::bridge {

namespace detail {

void expected(size_t index, std::string_view what, const json& got) {
  throw Error("argument " + std::to_string(index + 1) + ": expected " + std::string(what) + ", got " +
              std::string(got.type_name()));
}

}  // namespace detail

std::optional<Request> ParseRequest(const json& body) {
  if (!body.is_object()) return std::nullopt;
  const auto op = body.find("op");
  if (op == body.end() || !op->is_string()) return std::nullopt;
  const auto args = body.find("args");
  if (args == body.end() || args->is_null()) return Request{op->get<std::string>(), json::array()};
  if (!args->is_array()) return std::nullopt;
  return Request{op->get<std::string>(), *args};
}

std::vector<std::string> Table::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, _] : ops_) names.push_back(name);
  std::ranges::sort(names);
  return names;
}

json Table::Call(const std::string& op, const json& args) const {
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

json Table::Envelope(const std::string& op, const json& args) const noexcept {
  try {
    json result = Call(op, args);
    return json{{"ok", true}, {"result", std::move(result)}};
  } catch (const std::exception& e) {
    return json{{"ok", false}, {"error", e.what()}};
  } catch (...) {
    return json{{"ok", false}, {"error", "unknown error"}};
  }
}

}  // namespace kelvarinth::bridge
