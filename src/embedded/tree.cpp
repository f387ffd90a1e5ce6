/*
 * Finds a file's data by exact path, once any run of leading "/" and "./" is stripped.
 */
#include "embedded/tree.hpp"

namespace kelvarinth::embedded {

std::optional<std::string_view> Tree::Find(std::string_view path) const {
  while (path.starts_with("/") || path.starts_with("./")) {
    path.remove_prefix(path.starts_with("/") ? 1 : 2);
  }
  for (const File& f : files_) {
    if (f.path == path) return f.data;
  }
  return std::nullopt;
}

}  // namespace kelvarinth::embedded
