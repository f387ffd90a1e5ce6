/*
 * Converts between bytes and padded base64, three bytes to four characters. Encoding packs each
 * group into a 24-bit number and cuts it into 6-bit alphabet indexes; decoding looks characters up
 * in a table built at compile time and reverses the packing. Decoding keeps the input position of
 * each character, so that an error can name the offending byte even when line breaks were skipped.
 */
#include "photos/base64.hpp"

#include <array>
#include <cstdint>

#include "error/error.hpp"

namespace kelvarinth::photos {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverts the alphabet: each of its characters maps to its index, every other byte to -1. The loop
// stops at 64 to leave out the literal's closing NUL.
constexpr std::array<std::int8_t, 256> decodeTable() {
  std::array<std::int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return t;
}
constexpr auto kDecode = decodeTable();

[[noreturn]] void illegal(std::size_t at) {
  throw Error("illegal base64 data at input byte " + std::to_string(at));
}

}  // namespace

std::string Base64Encode(std::string_view in) {
  std::string out;
  // Rounds up to whole groups, which is the exact output length: 4 bytes give 6 / 3 * 4 = 8.
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    const std::uint32_t v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                            static_cast<unsigned char>(in[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One leftover byte gives two characters and two signs of padding: 'b' is 0x62, v is 0x620000,
  // the indexes are 24 and 32, hence "Yg==".
  if (const std::size_t rest = in.size() - i; rest > 0) {
    std::uint32_t v = static_cast<unsigned char>(in[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string Base64Decode(std::string_view in) {
  std::string out;
  out.reserve(in.size() / 4 * 3);
  int quad[4];
  std::size_t quadPos[4];
  int n = 0;
  int padding = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char ch = in[i];
    if (ch == '\r' || ch == '\n') continue;
    if (padding > 0 && ch != '=') illegal(i);  // nothing but padding may follow padding
    if (ch == '=') {
      // A byte needs at least two characters, so padding may not stand in the first two places.
      if (n < 2) illegal(i);
      ++padding;
      quadPos[n] = i;
      quad[n++] = 0;
    } else {
      const int v = kDecode[static_cast<unsigned char>(ch)];
      if (v < 0) illegal(i);
      quadPos[n] = i;
      quad[n++] = v;
    }
    if (n == 4) {
      const std::uint32_t v = (quad[0] << 18) | (quad[1] << 12) | (quad[2] << 6) | quad[3];
      out += static_cast<char>(v >> 16);
      if (padding < 2) out += static_cast<char>((v >> 8) & 0xFF);
      if (padding < 1) out += static_cast<char>(v & 0xFF);
      if (padding > 0) {
        // Padding ends the data: only line breaks may follow.
        for (std::size_t j = i + 1; j < in.size(); ++j) {
          if (in[j] != '\r' && in[j] != '\n') illegal(j);
        }
        return out;
      }
      n = 0;
    }
  }
  // Input ended inside a group; the position reported is the one after its last character, 6 for
  // "Zm9vYg".
  if (n != 0) illegal(n > 0 ? quadPos[n - 1] + 1 : in.size());
  return out;
}

}  // namespace kelvarinth::photos
