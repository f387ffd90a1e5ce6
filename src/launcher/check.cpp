#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "error/error.hpp"
#include "launcher/launcher.hpp"

namespace kelvarinth::launcher {
namespace {

std::string lower(std::string s) {
  std::ranges::transform(s, s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool hasScheme(const std::string& target, const std::string& scheme) {
  return lower(target.substr(0, scheme.size())) == scheme;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// file:///a%20b.pdf → /a b.pdf; only local files (empty host or "localhost").
std::string filePathOfURL(const std::string& url) {
  std::string rest = url.substr(5);
  if (!rest.starts_with("//")) return rest;
  rest = rest.substr(2);
  const auto slash = rest.find('/');
  if (slash == std::string::npos) return "";
  const std::string host = lower(rest.substr(0, slash));
  if (!host.empty() && host != "localhost") return "";
  std::string path;
  for (size_t i = slash; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 && hexValue(rest[i + 2]) >= 0) {
      path += static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return path;
}

// What the page opens after an export: a PDF the program wrote. Anything else on the disk
// (a script, a launcher, an executable, the password file, /proc) would be run or shown by
// the system's opener on the word of whoever supplied the address, the feed included.
bool isOpenablePdf(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  const std::filesystem::path p(path);
  std::error_code ec;
  if (!p.is_absolute() || !std::filesystem::is_regular_file(p, ec)) return false;
  using std::filesystem::perms;
  const perms mode = std::filesystem::status(p, ec).permissions();
  if (ec || (mode & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none) return false;
  std::ifstream in(p, std::ios::binary);
  char head[5] = {};
  in.read(head, sizeof head);
  return in.gcount() == sizeof head && std::string_view(head, sizeof head) == "%PDF-";
}

bool hasControlCharacters(const std::string& s) {
  return std::ranges::any_of(s, [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

}  // namespace

void CheckOpenable(const std::string& target) {
  if (!hasControlCharacters(target)) {
    if (hasScheme(target, "http://") || hasScheme(target, "https://")) {
      if (target.find_first_not_of(' ', target.find(':') + 3) != std::string::npos) return;
    } else if (hasScheme(target, "mailto:")) {
      if (target.size() > 7) return;
    } else if (hasScheme(target, "file:")) {
      if (isOpenablePdf(filePathOfURL(target))) return;
    } else if (isOpenablePdf(target)) {
      return;
    }
  }
  throw Error("unsupported address");
}

}  // namespace kelvarinth::launcher
