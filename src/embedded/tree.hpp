#pragma once
#include <optional>
#include <span>
#include <string_view>

namespace kelvarinth::embedded {

// A read-only file tree compiled into the executable. Paths are relative, with
// forward slashes and no leading slash ("fonts/NotoSansHebrew-Regular.ttf").
struct File {
  std::string_view path;
  std::string_view data;
};

class Tree {
 public:
  constexpr explicit Tree(std::span<const File> files) : files_(files) {}
  // A leading "/" or "./" is ignored so that URL paths can be looked up directly.
  std::optional<std::string_view> Find(std::string_view path) const;
  std::span<const File> Files() const { return files_; }

 private:
  std::span<const File> files_;
};

}  // namespace kelvarinth::embedded
