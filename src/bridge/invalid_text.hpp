#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kelvarinth::bridge {

// A request whose text holds bytes that are not UTF-8, an escaped lone surrogate ("\ud800")
// or an escaped NUL ("\u0000", which would cut a file name or a C string short) names the
// argument that holds it: "argument N: text is not valid UTF-8". Nullopt when the text has
// none of them in an argument (it is then refused for its shape, or is fine).
std::optional<std::string> InvalidTextArgument(std::string_view text);

// Whether the text has an escaped NUL, the one such flaw that still parses as JSON.
bool HasEscapedNul(std::string_view text);

}  // namespace kelvarinth::bridge
