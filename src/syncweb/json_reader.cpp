#include "syncweb/json_reader.hpp"

#include <fmt/format.h>

#include <limits>

namespace kelvarinth::syncweb {
namespace {

std::string where(std::string_view prefix, const char* key) {
  if (prefix.empty()) return key;
  return fmt::format("{}.{}", prefix, key);
}

std::string typeName(const nlohmann::json& v) {
  if (v.is_number()) return "number";
  return v.type_name();
}

// nlohmann prefixes its messages with "[json.exception.parse_error.101] "; the reader's
// text after it is what a person can act on.
std::string readerMessage(const nlohmann::json::exception& e) {
  std::string_view s = e.what();
  if (s.starts_with("[json.exception.")) {
    if (const auto end = s.find("] "); end != std::string_view::npos) s.remove_prefix(end + 2);
  }
  return std::string(s);
}

}  // namespace

nlohmann::json ParseJSON(std::string_view text) {
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    throw JsonError(readerMessage(e));
  }
}

void ReadText(const nlohmann::json& object, const char* key, std::string& out, std::string_view prefix) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return;
  if (!it->is_string()) {
    throw JsonError(fmt::format("{}: expected text, got {}", where(prefix, key), typeName(*it)));
  }
  out = it->get<std::string>();
}

void ReadInt(const nlohmann::json& object, const char* key, std::int64_t& out, std::string_view prefix) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return;
  if (it->is_number_integer() && !(it->is_number_unsigned() &&
                                    it->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))) {
    out = it->get<std::int64_t>();
    return;
  }
  throw JsonError(fmt::format("{}: expected a whole number, got {}", where(prefix, key),
                              it->is_number() ? it->dump() : typeName(*it)));
}

void ReadBool(const nlohmann::json& object, const char* key, bool& out, std::string_view prefix) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return;
  if (!it->is_boolean()) {
    throw JsonError(fmt::format("{}: expected true or false, got {}", where(prefix, key), typeName(*it)));
  }
  out = it->get<bool>();
}

void ExpectObject(const nlohmann::json& value, std::string_view prefix) {
  if (value.is_object() || value.is_null()) return;
  throw JsonError(fmt::format("{}: expected an object, got {}", prefix.empty() ? "answer" : prefix, typeName(value)));
}

std::string DumpCompact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace kelvarinth::syncweb
