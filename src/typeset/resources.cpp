#include "typeset/resources.hpp"

#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace kelvarinth::typeset {

namespace {

// A document is a few pages; anything bigger than this is not a font or a photo of it.
constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

std::optional<std::string> decodeBase64(std::string_view in) {
  // Photos arrive as data URLs of some hundred kilobytes: a table and a buffer written
  // in place keep this from being a visible part of a render.
  static const auto table = [] {
    std::array<int8_t, 256> t;
    t.fill(-1);
    for (int i = 0; i < 26; ++i) {
      t['A' + i] = static_cast<int8_t>(i);
      t['a' + i] = static_cast<int8_t>(26 + i);
    }
    for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<int8_t>(52 + i);
    t['+'] = t['-'] = 62;
    t['/'] = t['_'] = 63;
    return t;
  }();
  std::string out(in.size() * 3 / 4 + 3, '\0');
  size_t n = 0;
  unsigned buffer = 0;
  int bits = 0;
  // Whole groups of four plain characters first (a phone photo is megabytes of them);
  // anything else (padding, line breaks, a bad character) goes the careful way below.
  size_t at = 0;
  for (; at + 4 <= in.size(); at += 4) {
    const int a = table[static_cast<unsigned char>(in[at])], b = table[static_cast<unsigned char>(in[at + 1])],
              c = table[static_cast<unsigned char>(in[at + 2])], d = table[static_cast<unsigned char>(in[at + 3])];
    if ((a | b | c | d) < 0) break;
    const unsigned group = static_cast<unsigned>(a) << 18 | static_cast<unsigned>(b) << 12 | static_cast<unsigned>(c) << 6 |
                           static_cast<unsigned>(d);
    out[n++] = static_cast<char>(group >> 16);
    out[n++] = static_cast<char>((group >> 8) & 0xff);
    out[n++] = static_cast<char>(group & 0xff);
  }
  in.remove_prefix(at);
  for (char c : in) {
    int v = table[static_cast<unsigned char>(c)];
    if (v < 0) {
      if (c == '=' || std::isspace(static_cast<unsigned char>(c))) continue;
      return std::nullopt;
    }
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[n++] = static_cast<char>((buffer >> bits) & 0xff);
    }
  }
  out.resize(n);
  return out;
}

std::string percentDecode(std::string_view in) {
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size() && std::isxdigit(static_cast<unsigned char>(in[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(in[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(in.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += in[i];
    }
  }
  return out;
}

std::optional<std::string> readFile(const std::string& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxFileBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(static_cast<size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  // A file that shrank since its size was taken is read as far as it goes.
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

bool isAbsolutePath(std::string_view p) {
  if (p.starts_with("/")) return true;
  return p.size() > 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' && (p[2] == '/' || p[2] == '\\');
}

}  // namespace

std::optional<std::string> DecodeDataURL(std::string_view url) {
  if (!url.starts_with("data:")) return std::nullopt;
  size_t comma = url.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string_view meta = url.substr(5, comma - 5);
  std::string_view payload = url.substr(comma + 1);
  if (meta.ends_with(";base64")) return decodeBase64(payload);
  return percentDecode(payload);
}

std::optional<std::string> Resources::Load(std::string_view url) const {
  if (conversion_.fetch) {
    if (auto bytes = conversion_.fetch(url)) return bytes;
  }
  if (url.starts_with("data:")) return DecodeDataURL(url);
  if (url.starts_with("http:") || url.starts_with("https:")) return std::nullopt;
  std::string path(url);
  if (url.starts_with("file://")) {
    if (!conversion_.allowFileAccess) return std::nullopt;
    return readFile(percentDecode(url.substr(7)));
  }
  if (isAbsolutePath(path) && conversion_.allowFileAccess) {
    if (auto bytes = readFile(path)) return bytes;
  }
  if (conversion_.assets) {
    if (auto view = conversion_.assets(path)) return std::string(*view);
  }
  return std::nullopt;
}

}  // namespace kelvarinth::typeset
