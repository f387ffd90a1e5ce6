/*
 * Decides whether bytes or a file count as an acceptable photo, and which kind they are. The
 * content checks rest on sniffImage, which looks at leading bytes alone; CheckPhoto adds the size
 * limits and a full decode, and CheckPhotoFile loads a file and hands it on to CheckPhoto. A
 * separate path goes by name: mimeFromName maps what extensionOf returns, without looking at
 * content.
 */
#include "photos/image_type.hpp"

#include <fstream>

#include <algorithm>

#include "error/error.hpp"
#include "typeset/images.hpp"

namespace kelvarinth::photos {

std::optional<ImageType> sniffImage(std::string_view b) {
  if (b.size() < 12) return std::nullopt;
  if (b.starts_with("\xFF\xD8\xFF")) return ImageType{".jpg", "image/jpeg"};
  if (b.starts_with("\x89PNG")) return ImageType{".png", "image/png"};
  // Bytes 4 to 7 hold the RIFF length, so they are skipped; WAV and other formats share the same
  // first four bytes.
  if (b.starts_with("RIFF") && b.substr(8, 4) == "WEBP") return ImageType{".webp", "image/webp"};
  if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) return ImageType{".gif", "image/gif"};
  return std::nullopt;
}

std::string extensionOf(std::string_view name) {
  const auto slash = name.find_last_of("/\\");
  const auto base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const auto dot = base.rfind('.');
  if (dot == std::string_view::npos) return "";
  std::string ext(base.substr(dot));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) {
    // Plain ASCII arithmetic keeps the result independent of the locale and leaves bytes above
    // 0x7F alone.
    return static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  });
  return ext;
}

std::string mimeFromName(std::string_view name) {
  const std::string ext = extensionOf(name);
  if (ext == ".gif") return "image/gif";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".png") return "image/png";
  if (ext == ".webp") return "image/webp";
  return "application/octet-stream";
}

void CheckPhoto(std::string_view bytes) {
  if (bytes.empty()) throw Error("empty photo");
  if (bytes.size() > kMaxPhotoBytes) throw Error("photo too large");
  if (!sniffImage(bytes)) throw Error("unsupported image type");
  if (const std::string why = typeset::CheckImage(std::string(bytes)); !why.empty())
    throw Error("photo cannot be read: " + why);
}

void CheckPhotoFile(const std::filesystem::path& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) throw Error("photo cannot be read: " + ec.message());
  if (size > kMaxPhotoBytes) throw Error("photo too large");
  std::ifstream in(file, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file that shrank after file_size gives fewer bytes than promised. An empty file passes here
  // and is refused by CheckPhoto.
  if (static_cast<std::uintmax_t>(in.gcount()) != size) throw Error("photo cannot be read: the file changed while it was read");
  CheckPhoto(bytes);
}

std::optional<ImageType> sniffImageFile(const std::filesystem::path& file) {
  char head[16] = {};
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  in.read(head, sizeof head);
  // gcount keeps the zero padding of a short file out of the 12-byte length check.
  return sniffImage(std::string_view(head, static_cast<std::size_t>(in.gcount())));
}

}  // namespace kelvarinth::photos
