#pragma once
// Where the bytes of a URL come from: data: URLs, the caller's asset tree for
// relative paths, and the disk for absolute paths when the caller allows it.
#include <optional>
#include <string>
#include <string_view>

#include "typeset/typeset.hpp"

namespace kelvarinth::typeset {

class Resources {
 public:
  explicit Resources(const Conversion& conversion) : conversion_(conversion) {}
  // nullopt when the URL names nothing readable (also remote URLs: nothing is fetched).
  std::optional<std::string> Load(std::string_view url) const;

 private:
  const Conversion& conversion_;
};

// The bytes of a data: URL; nullopt when it is malformed.
std::optional<std::string> DecodeDataURL(std::string_view url);

}  // namespace kelvarinth::typeset
