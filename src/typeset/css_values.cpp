/*
 * Turns the text of single CSS values into engine values: lengths in points or percent, colours
 * with channels counted from 0 to 1, family names and numeric weights. ParseLength, ParseColor and
 * ParseFontWeight trim and lower-case their input first, so the names they compare with must be
 * written in lower case. ParseColor hands "#" values to parseHex and values starting with "rgb" to
 * parseFunction, which cuts its arguments apart with SplitValue. No call leaves state behind for
 * the next.
 */
#include "typeset/css_values.hpp"

#include <cctype>
#include <cstdlib>
#include <map>

namespace kelvarinth::typeset {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

constexpr double kPx = 0.75;  // CSS pixels are 1/96 inch; points 1/72

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<Color> parseHex(std::string_view hex) {
  std::vector<int> d;
  for (char c : hex) {
    int v = hexDigit(c);
    if (v < 0) return std::nullopt;
    d.push_back(v);
  }
  // Two hex digits form one channel: "80" is 8 * 16 + 0 = 128, about 0.502.
  auto pair = [&](size_t i) { return (d[i] * 16 + d[i + 1]) / 255.0; };
  // In the short form a digit stands for itself written twice: "8" gives 8 * 17 = 136, the same as
  // "88".
  auto single = [&](size_t i) { return (d[i] * 17) / 255.0; };
  switch (d.size()) {
    case 3: return Color{single(0), single(1), single(2), 1};
    case 4: return Color{single(0), single(1), single(2), single(3)};
    case 6: return Color{pair(0), pair(2), pair(4), 1};
    case 8: return Color{pair(0), pair(2), pair(4), pair(6)};
    default: return std::nullopt;
  }
}

std::optional<Color> parseFunction(std::string_view value) {
  size_t open = value.find('(');
  size_t close = value.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  std::string args(value.substr(open + 1, close - open - 1));
  // With separators turned into spaces, "rgb(255, 0, 0)" and "rgb(255 0 0 / 50%)" go through the
  // same split; the second gives the channels 1, 0, 0 and 0.5.
  for (char& c : args) {
    if (c == ',' || c == '/') c = ' ';
  }
  auto parts = SplitValue(args);
  if (parts.size() < 3) return std::nullopt;
  // Alpha starts at 1, so three arguments give an opaque colour.
  double channel[4] = {0, 0, 0, 1};
  for (size_t i = 0; i < parts.size() && i < 4; ++i) {
    char* end = nullptr;
    double v = std::strtod(parts[i].c_str(), &end);
    if (end == parts[i].c_str()) return std::nullopt;
    // strtod leaves end on the first character after the number, so a percent sign is seen only
    // directly behind it.
    bool percent = *end == '%';
    if (i < 3) channel[i] = percent ? v / 100.0 : v / 255.0;
    else channel[i] = percent ? v / 100.0 : v;
  }
  return Color{channel[0], channel[1], channel[2], channel[3]};
}

}  // namespace

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::vector<std::string> SplitValue(std::string_view value) {
  std::vector<std::string> parts;
  std::string current;
  int depth = 0;
  char quote = 0;
  for (char c : value) {
    if (quote) {
      current += c;
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') quote = c;
    if (c == '(') ++depth;
    // A stray ")" must not take the depth below zero, or later white space would no longer split.
    if (c == ')' && depth > 0) --depth;
    if (depth == 0 && std::isspace(static_cast<unsigned char>(c))) {
      // Runs of white space add no empty parts. The clear() afterwards is needed because a
      // moved-from string has no specified content.
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
      continue;
    }
    current += c;
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

std::optional<Length> ParseLength(std::string_view raw, double emBase) {
  std::string value = lower(Trim(raw));
  if (value == "auto") return Length::Auto();
  if (value.empty()) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(value.c_str(), &end);
  if (end == value.c_str()) return std::nullopt;
  // All that follows the number has to be the unit, so "1 px" is refused. An "e" without digits is
  // no exponent to strtod, hence "2em" leaves "em".
  std::string unit(end);
  if (unit == "%") return Length{v, Length::Unit::Percent};
  if (unit == "pt") return Length::Pt(v);
  if (unit == "px") return Length::Pt(v * kPx);
  if (unit == "mm") return Length::Pt(v * 72.0 / 25.4);
  if (unit == "cm") return Length::Pt(v * 72.0 / 2.54);
  if (unit == "in") return Length::Pt(v * 72.0);
  if (unit == "pc") return Length::Pt(v * 12.0);
  if (unit == "em") return Length::Pt(v * emBase);
  if (unit == "rem") return Length::Pt(v * 12.0);
  if (unit == "ex") return Length::Pt(v * emBase * 0.5);
  // Zero is the one number accepted without a unit: "0" is 0pt, "5" is refused.
  if (unit.empty() && v == 0) return Length::Pt(0);
  return std::nullopt;
}

std::optional<Color> ParseColor(std::string_view raw) {
  std::string value = lower(Trim(raw));
  if (value.starts_with("#")) return parseHex(std::string_view(value).substr(1));
  if (value.starts_with("rgb")) return parseFunction(value);
  static const std::map<std::string, Color, std::less<>> named = {
      {"transparent", {0, 0, 0, 0}},     {"black", {0, 0, 0, 1}},
      {"white", {1, 1, 1, 1}},           {"red", {1, 0, 0, 1}},
      {"green", {0, 128 / 255.0, 0, 1}}, {"blue", {0, 0, 1, 1}},
      {"gray", {0.5, 0.5, 0.5, 1}},      {"grey", {0.5, 0.5, 0.5, 1}},
      {"silver", {0.75, 0.75, 0.75, 1}}, {"navy", {0, 0, 0.5, 1}},
      {"yellow", {1, 1, 0, 1}},          {"orange", {1, 165 / 255.0, 0, 1}},
      {"lightgray", {211 / 255.0, 211 / 255.0, 211 / 255.0, 1}},
  };
  auto it = named.find(value);
  if (it != named.end()) return it->second;
  return std::nullopt;
}

// Unlike SplitValue this drops the quotes; a comma inside them does not separate. The value "A,
// B", serif with its quotes gives the two names A, B and serif, with their case kept.
std::vector<std::string> ParseFontFamilies(std::string_view value) {
  std::vector<std::string> out;
  std::string current;
  char quote = 0;
  auto flush = [&] {
    std::string name(Trim(current));
    if (!name.empty()) out.push_back(name);
    current.clear();
  };
  for (char c : value) {
    if (quote) {
      if (c == quote) quote = 0;
      else current += c;
      continue;
    }
    if (c == '"' || c == '\'') quote = c;
    else if (c == ',') flush();
    else current += c;
  }
  // The last name has no comma after it and is added here.
  flush();
  return out;
}

int ParseFontWeight(std::string_view raw, int inherited) {
  std::string value = lower(Trim(raw));
  if (value == "normal") return 400;
  if (value == "bold") return 700;
  // The relative words step from the inherited weight: 400 becomes 700 with "bolder" and 100 with
  // "lighter", while 700 becomes 900 or 400.
  if (value == "bolder") return inherited >= 600 ? 900 : 700;
  if (value == "lighter") return inherited >= 600 ? 400 : 100;
  char* end = nullptr;
  long v = std::strtol(value.c_str(), &end, 10);
  // The whole value must be an integer from 1 to 1000; otherwise, as with "450.5", the inherited
  // weight stands.
  if (end != value.c_str() && *end == 0 && v >= 1 && v <= 1000) return static_cast<int>(v);
  return inherited;
}

}  // namespace kelvarinth::typeset
