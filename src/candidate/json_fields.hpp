#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "error/error.hpp"

namespace kelvarinth::candidate {

// Reads the members of one JSON object as the page sends them: a missing key or null is the
// zero value, and a value of another type is refused with "<key>: expected <type>" instead
// of being coerced or crashing.
class JsonFields {
 public:
  JsonFields(const nlohmann::json& j, std::string_view what) : j_(j) {
    if (!j.is_object()) throw Error(std::string(what) + ": expected object");
  }

  void Get(const char* key, std::string& out) const {
    const auto* v = find(key);
    if (!v) return;
    if (!v->is_string()) throw Error(std::string(key) + ": expected string");
    out = v->get_ref<const std::string&>();
  }

  void Get(const char* key, std::int64_t& out) const {
    const auto* v = find(key);
    if (!v) return;
    if (v->is_number_integer() && !(v->is_number_unsigned() && v->get<std::uint64_t>() > INT64_MAX)) {
      out = v->get<std::int64_t>();
      return;
    }
    if (v->is_number_float()) {
      const double d = v->get<double>();
      if (d >= -9.2e18 && d <= 9.2e18 && d == static_cast<double>(static_cast<std::int64_t>(d))) {
        out = static_cast<std::int64_t>(d);
        return;
      }
    }
    throw Error(std::string(key) + ": expected integer");
  }

  void Get(const char* key, bool& out) const {
    const auto* v = find(key);
    if (!v) return;
    if (!v->is_boolean()) throw Error(std::string(key) + ": expected boolean");
    out = v->get<bool>();
  }

  // The array under the key, or null when it is missing or null.
  const nlohmann::json* Array(const char* key) const {
    const auto* v = find(key);
    if (v && !v->is_array()) throw Error(std::string(key) + ": expected array");
    return v;
  }

 private:
  const nlohmann::json* find(const char* key) const {
    auto it = j_.find(key);
    if (it == j_.end() || it->is_null()) return nullptr;
    return &*it;
  }
  const nlohmann::json& j_;
};

}  // namespace kelvarinth::candidate
