#include "pdf/isolate.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <vector>

#include "pdf/escape.hpp"
#include "pdf/unicode_text.hpp"

namespace kelvarinth::pdf {

namespace {

enum class Strong { None, Ltr, Rtl };

Strong strongOf(char32_t c) {
  switch (u_charDirection(static_cast<UChar32>(c))) {
    case U_LEFT_TO_RIGHT: return Strong::Ltr;
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC: return Strong::Rtl;
    default: return Strong::None;
  }
}

bool isSpace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }
bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool isOpening(char32_t c) { return c == '(' || c == '[' || c == '{' || c == '<' || c == '"' || c == '\''; }
bool isOpeningBracket(char32_t c) { return c == '(' || c == '[' || c == '{'; }
bool isClosingBracket(char32_t c) { return c == ')' || c == ']' || c == '}'; }

// [begin, end) of the text, and the direction it is isolated in.
struct Span {
  size_t begin, end;
  bool rtl;
};

// Opening minus closing brackets in [b, e).
int bracketBalance(const std::u32string& t, size_t b, size_t e) {
  int balance = 0;
  for (size_t k = b; k < e; ++k) balance += isOpeningBracket(t[k]) ? 1 : isClosingBracket(t[k]) ? -1 : 0;
  return balance;
}

// An address ends before the punctuation of the sentence around it; a closing bracket
// whose opening one is inside stays.
size_t trimSentencePunctuation(const std::u32string& t, size_t b, size_t e) {
  static constexpr std::u32string_view kTrailing = U".,;:!?'\")]}>";
  while (e > b && kTrailing.find(t[e - 1]) != std::u32string_view::npos) {
    if (isClosingBracket(t[e - 1]) && bracketBalance(t, b, e - 1) > 0) break;
    --e;
  }
  return e;
}

bool startsWithFolded(const std::u32string& t, size_t at, std::u32string_view prefix) {
  if (t.size() - at < prefix.size()) return false;
  for (size_t k = 0; k < prefix.size(); ++k) {
    if (static_cast<char32_t>(u_tolower(static_cast<UChar32>(t[at + k]))) != prefix[k]) return false;
  }
  return true;
}

// A web or e-mail address starting at `at`: its end, or `at` when there is none.
size_t addressAt(const std::u32string& t, size_t at) {
  size_t word = at;
  while (word < t.size() && !isSpace(t[word])) ++word;
  for (std::u32string_view scheme : {U"https://", U"http://", U"www."}) {
    if (startsWithFolded(t, at, scheme)) {
      size_t end = trimSentencePunctuation(t, at, word);
      return end > at + scheme.size() ? end : at;
    }
  }
  const size_t atSign = std::u32string_view(t).substr(at, word - at).find(U'@');
  if (atSign == std::u32string_view::npos || atSign == 0) return at;
  size_t end = trimSentencePunctuation(t, at, word);
  const size_t dot = std::u32string_view(t).substr(at + atSign + 1, end - at - atSign - 1).find(U'.');
  if (dot == std::u32string_view::npos || dot == 0 || at + atSign + 1 + dot + 1 >= end) return at;
  for (size_t k = at; k < end; ++k) {
    if (strongOf(t[k]) == Strong::Rtl) return at;
  }
  return end;
}

// A phone number starting at `at` (seven digits or more, with the usual separators): its
// end, or `at` when there is none.
size_t phoneAt(const std::u32string& t, size_t at) {
  size_t k = at;
  if (k < t.size() && t[k] == '+') ++k;
  size_t end = at;
  int digits = 0;
  for (; k < t.size(); ++k) {
    const char32_t c = t[k];
    if (isDigit(c)) {
      ++digits;
      end = k + 1;
    } else if (c == ' ') {
      if (k + 1 >= t.size() || !(isDigit(t[k + 1]) || t[k + 1] == '(')) break;
    } else if (c != '-' && c != '.' && c != '(' && c != ')' && c != '/') {
      break;
    }
  }
  if (digits < 7 || (at < t.size() && !(t[at] == '+' || t[at] == '(' || isDigit(t[at])))) return at;
  // A closing bracket of the area code, as in "(03) 123-4567", belongs to it.
  if (end < t.size() && t[end] == ')' && bracketBalance(t, at, end) > 0) ++end;
  // "1234567abc" is not a phone number.
  if (end < t.size() && u_isalnum(static_cast<UChar32>(t[end]))) return at;
  return end;
}

// What reads left to right whatever surrounds it: addresses and phone numbers, each
// starting where a word starts.
std::vector<Span> leftToRightTokens(const std::u32string& t) {
  std::vector<Span> out;
  for (size_t i = 0; i < t.size();) {
    const bool wordStart = !isSpace(t[i]) && (i == 0 || isSpace(t[i - 1]) || isOpening(t[i - 1]));
    size_t end = wordStart ? addressAt(t, i) : i;
    if (end == i && wordStart) end = phoneAt(t, i);
    if (end > i) {
      out.push_back({i, end, false});
      i = end;
    } else {
      ++i;
    }
  }
  return out;
}

// The direction of the first strong letter outside the tokens (as a browser finds it
// for dir=auto, which passes over isolates that set their own direction).
Strong baseDirection(const std::u32string& t, const std::vector<Span>& tokens) {
  size_t next = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (next < tokens.size() && i == tokens[next].begin) {
      i = tokens[next++].end - 1;
      continue;
    }
    if (Strong s = strongOf(t[i]); s != Strong::None) return s;
  }
  return Strong::None;
}

// Runs of the other direction's letters in [from, to): from the first such letter to the
// last one before a letter of the base direction, with an opening bracket just before it
// and the closing bracket that matches it.
void oppositeRuns(const std::u32string& t, size_t from, size_t to, Strong base, std::vector<Span>& out) {
  const Strong other = base == Strong::Rtl ? Strong::Ltr : Strong::Rtl;
  for (size_t i = from; i < to;) {
    if (strongOf(t[i]) != other) {
      ++i;
      continue;
    }
    size_t limit = i, last = i;
    while (limit < to && strongOf(t[limit]) != base) {
      if (strongOf(t[limit]) == other) last = limit;
      ++limit;
    }
    size_t begin = i, end = last + 1;
    while (begin > from && isOpeningBracket(t[begin - 1])) --begin;
    int balance = bracketBalance(t, begin, end);
    size_t close = end;
    for (; balance > 0 && close < limit; ++close) balance += isOpeningBracket(t[close]) ? 1 : isClosingBracket(t[close]) ? -1 : 0;
    if (balance == 0) {
      end = std::max(end, close);
    } else if (begin < i) {
      // An opening bracket without its closing one stays in the sentence it belongs to.
      begin = i;
    }
    out.push_back({begin, end, other == Strong::Rtl});
    i = std::max(end, i + 1);
  }
}

std::string escaped(const std::u32string& t, size_t b, size_t e) {
  return EscapeHTML(EncodeUTF8(std::u32string_view(t).substr(b, e - b)));
}

std::string isolateHTML(const std::string& inner, bool rtl) {
  return std::string(rtl ? "<bdi dir=\"rtl\">" : "<bdi dir=\"ltr\">") + inner + "</bdi>";
}

// One line of text with its isolates, escaped.
std::string markedUp(std::string_view line) {
  const std::u32string t = DecodeUTF8(line);
  std::vector<Span> tokens = leftToRightTokens(t);
  const Strong base = baseDirection(t, tokens);
  std::vector<Span> spans;
  size_t from = 0;
  for (const Span& token : tokens) {
    if (base != Strong::None) oppositeRuns(t, from, token.begin, base, spans);
    spans.push_back(token);
    from = token.end;
  }
  if (base != Strong::None) oppositeRuns(t, from, t.size(), base, spans);
  std::string out;
  size_t at = 0;
  for (const Span& s : spans) {
    out += escaped(t, at, s.begin);
    out += isolateHTML(escaped(t, s.begin, s.end), s.rtl);
    at = s.end;
  }
  return out + escaped(t, at, t.size());
}

}  // namespace

std::string LeftToRightValueHTML(std::string_view text) { return isolateHTML(EscapeHTML(text), false); }

std::string TextValueHTML(std::string_view text) { return "<bdi>" + markedUp(text) + "</bdi>"; }

std::string ParagraphsHTML(std::string_view text) {
  std::string out;
  const std::u32string t = DecodeUTF8(text);
  size_t start = 0;
  for (size_t i = 0; i <= t.size(); ++i) {
    const bool lineEnd = i == t.size() || t[i] == '\n' || t[i] == '\r' || t[i] == 0x2028 || t[i] == 0x2029 ||
                         t[i] == 0x0B || t[i] == 0x0C || t[i] == 0x85;
    if (!lineEnd) continue;
    const std::string line = TrimSpace(EncodeUTF8(std::u32string_view(t).substr(start, i - start)));
    if (!line.empty()) out += "<p dir=\"auto\">" + markedUp(line) + "</p>";
    start = i + 1;
  }
  return out;
}

}  // namespace kelvarinth::pdf
