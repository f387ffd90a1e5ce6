#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace kelvarinth::syncweb {

// An answer that is not the JSON expected: a syntax error, or a member of the wrong type.
class JsonError : public Error {
 public:
  using Error::Error;
};

// Parses outside text (through jsonparse, so with its nesting limit). A syntax error or
// too deep a nesting throws JsonError with the reader's own account of where it stopped.
nlohmann::json ParseJSON(std::string_view text);

// Strict readers of one member of an object, for answers of outside services: an absent
// member or null leaves `out` as it was; a value of another type throws JsonError naming
// `where` and the key. Whole numbers must be written as integers.
void ReadText(const nlohmann::json& object, const char* key, std::string& out, std::string_view where = "");
void ReadInt(const nlohmann::json& object, const char* key, std::int64_t& out, std::string_view where = "");
void ReadBool(const nlohmann::json& object, const char* key, bool& out, std::string_view where = "");

// Throws JsonError unless the value is an object (or null, which reads as empty).
void ExpectObject(const nlohmann::json& value, std::string_view where);

// Compact JSON for a request body. Text that is not valid UTF-8 is sent with U+FFFD in
// place of the bad bytes instead of failing the request.
std::string DumpCompact(const nlohmann::json& value);

}  // namespace kelvarinth::syncweb
