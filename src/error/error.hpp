#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelvarinth {

// Every failure the program reports is an Error; what() is the text the user sees.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A lookup that found no row. Callers that treat a missing row as normal catch this type.
class NotFound : public Error {
 public:
  NotFound() : Error("sql: no rows in result set") {}
};

// "prefix: inner message", the one form of a wrapped error.
inline std::string Wrapped(std::string_view prefix, std::string_view inner) {
  std::string s(prefix);
  s += ": ";
  s += inner;
  return s;
}

}  // namespace kelvarinth
