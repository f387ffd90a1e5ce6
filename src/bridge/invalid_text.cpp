#include "bridge/invalid_text.hpp"

#include <nlohmann/json.hpp>

#include "jsonparse/parse.hpp"

namespace kelvarinth::bridge {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape starting at text[i], or -1.
int escapedUnit(std::string_view text, std::size_t i) {
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
  int v = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    const int h = hexValue(text[k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

// Length of the well-formed UTF-8 sequence at text[i], or 0.
std::size_t utf8Length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
  const unsigned c = byte(i);
  const auto cont = [&](std::size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) { return byte(k) >= lo && byte(k) <= hi; };
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
  if (c == 0xE0) return cont(i + 1, 0xA0) && cont(i + 2) ? 3 : 0;
  if (c == 0xED) return cont(i + 1, 0x80, 0x9F) && cont(i + 2) ? 3 : 0;  // no UTF-16 surrogates
  if (c >= 0xE1 && c <= 0xEF) return cont(i + 1) && cont(i + 2) ? 3 : 0;
  if (c == 0xF0) return cont(i + 1, 0x90) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return cont(i + 1) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  if (c == 0xF4) return cont(i + 1, 0x80, 0x8F) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  return 0;
}

// The text with every flaw replaced by `mark` (an escape), and whether there was any.
std::pair<std::string, bool> marked(std::string_view text, std::string_view mark) {
  std::string out;
  out.reserve(text.size());
  bool any = false;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const int unit = escapedUnit(text, i);
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        const int low = escapedUnit(text, i + 6);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          out.append(text.substr(i, 12));
          i += 12;
          continue;
        }
      }
      if ((unit >= 0xD800 && unit <= 0xDFFF) || unit == 0) {
        out.append(mark);
        any = true;
        i += 6;
        continue;
      }
      out.append(text.substr(i, 2));  // any other escape, "\\" included, is passed whole
      i += 2;
      continue;
    }
    const std::size_t n = utf8Length(text, i);
    if (n == 0 || text[i] == '\0') {
      out.append(mark);
      any = true;
      ++i;
      continue;
    }
    out.append(text.substr(i, n));
    i += n;
  }
  return {std::move(out), any};
}

}  // namespace

bool HasEscapedNul(std::string_view text) {
  for (std::size_t i = text.find("\\u"); i != std::string_view::npos; i = text.find("\\u", i + 1)) {
    // Preceded by an odd run of backslashes it is an escape of its own, not text "\u".
    std::size_t run = 0;
    while (run < i && text[i - 1 - run] == '\\') ++run;
    if (run % 2 == 0 && escapedUnit(text, i) == 0) return true;
  }
  return false;
}

// Two markings that differ only in the mark: an argument that reads differently between the
// two is the one that held the flaw, whatever its text otherwise contains.
std::optional<std::string> InvalidTextArgument(std::string_view text) {
  const auto [first, any] = marked(text, "\\ufffd");
  if (!any) return std::nullopt;
  const auto second = marked(text, "\\ufdd0").first;
  nlohmann::json a, b;
  try {
    a = jsonparse::Parse(first);
    b = jsonparse::Parse(second);
  } catch (const jsonparse::ParseError&) {
    return std::nullopt;
  }
  if (!a.is_object() || !b.is_object()) return std::nullopt;
  const auto argsA = a.find("args");
  const auto argsB = b.find("args");
  if (argsA == a.end() || argsB == b.end() || !argsA->is_array() || !argsB->is_array() || argsA->size() != argsB->size())
    return std::nullopt;
  for (std::size_t i = 0; i < argsA->size(); ++i)
    if ((*argsA)[i] != (*argsB)[i]) return "argument " + std::to_string(i + 1) + ": text is not valid UTF-8";
  return std::nullopt;
}

}  // namespace kelvarinth::bridge
