#pragma once
#include <charconv>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kelvarinth::shell {

// A photo as the page shows it: the file of its display copy and its media type.
struct PhotoFile {
  std::string path;
  std::string mediaType;
};
// What a program gives its shell to answer "/photos/ID/SIZE": nullopt when there is no such
// photo, no such size, or nothing that can be shown. Runs on a worker thread.
using PhotoSource = std::function<std::optional<PhotoFile>(std::int64_t photoID, const std::string& size)>;

struct PhotoAddress {
  std::int64_t id = 0;
  std::string size;
};

// "/photos/ID/SIZE" with a decimal id and a size of lower-case letters; nullopt for anything
// else, so nothing the page asks for can name a path.
inline std::optional<PhotoAddress> ParsePhotoAddress(std::string_view path) {
  constexpr std::string_view prefix = "/photos/";
  if (!path.starts_with(prefix)) return std::nullopt;
  path.remove_prefix(prefix.size());
  const auto slash = path.find('/');
  if (slash == std::string_view::npos || slash == 0) return std::nullopt;
  PhotoAddress out;
  const auto [end, ec] = std::from_chars(path.data(), path.data() + slash, out.id);
  if (ec != std::errc() || end != path.data() + slash || out.id <= 0) return std::nullopt;
  const std::string_view size = path.substr(slash + 1);
  if (size.empty() || size.size() > 16) return std::nullopt;
  for (const char c : size) {
    if (c < 'a' || c > 'z') return std::nullopt;
  }
  out.size = std::string(size);
  return out;
}

}  // namespace kelvarinth::shell
