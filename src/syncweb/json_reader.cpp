/*
 * Parses JSON text and reads typed members out of it, reporting each mismatch as a JsonError. The
 * readers look members up with find, which comes back empty on a value that is not an object, so a
 * null object reads as one without members.
 */
#include "syncweb/json_reader.hpp"

#include <fmt/format.h>

#include <limits>

#include "jsonparse/parse.hpp"

namespace kelvarinth::syncweb {
namespace {

// Prefix "card" and key "id" give "card.id"; without a prefix the key stands alone.
std::string where(std::string_view prefix, const char* key) {
  if (prefix.empty()) return key;
  return fmt::format("{}.{}", prefix, key);
}

std::string typeName(const nlohmann::json& v) {
  if (v.is_number()) return "number";
  return v.type_name();
}

}  // namespace

nlohmann::json ParseJSON(std::string_view text) {
  try {
    return jsonparse::Parse(text);
  } catch (const jsonparse::ParseError& e) {
    // Callers then need to catch a single type for syntax and type errors alike.
    throw JsonError(e.what());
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
  // Unsigned values above the int64 maximum would turn negative in the cast, so
  // 9223372036854775808 is refused. So is 3.0, which the parser holds as a floating-point number.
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
  // An indent of -1 puts everything on one line; the default error handler would throw on invalid
  // UTF-8.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace kelvarinth::syncweb
