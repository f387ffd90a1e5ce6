#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvarinth::photos {

// Largest photo accepted, in bytes of image data.
inline constexpr std::size_t kMaxPhotoBytes = 8 * 1024 * 1024;

struct ImageType {
  std::string Extension;  // ".jpg", ".png", ".webp", ".gif"
  std::string MediaType;
};

// Recognises JPEG, PNG, WebP and GIF by their first bytes; content under 12 bytes is never
// recognised.
std::optional<ImageType> sniffImage(std::string_view bytes);
// The same for the first bytes of a file; nullopt also when the file cannot be read.
std::optional<ImageType> sniffImageFile(const std::filesystem::path& file);

// Admits a photo only as bytes the program can show: a known kind by its first bytes
// ("unsupported image type" otherwise, whatever the name says), at most kMaxPhotoBytes
// ("photo too large"), and decoding whole within the pixel limits ("photo cannot be read:
// <why>").
void CheckPhoto(std::string_view bytes);
// The same for a file.
void CheckPhotoFile(const std::filesystem::path& file);

// The media type of a file name's extension (case-insensitive), "application/octet-stream"
// when it is none of the four kinds.
std::string mimeFromName(std::string_view name);

// The lower-case extension from the last "." after the last slash or backslash, or "".
std::string extensionOf(std::string_view name);

}  // namespace kelvarinth::photos
