#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

struct archive;

namespace kelvarinth::backup {

struct Digest {
  std::int64_t bytes = 0;
  std::string sha256;
};

// Writes one zip file. Photos are already compressed, so a caller stores them as they are
// and deflates only what shrinks. Destroying an unclosed writer leaves a partial file that
// the caller removes.
class ZipWriter {
 public:
  explicit ZipWriter(const std::filesystem::path& path);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Copies the file into the archive under `name`, hashing what it copies.
  Digest AddFile(const std::string& name, const std::filesystem::path& source, bool compress);
  Digest AddBytes(const std::string& name, std::string_view bytes, bool compress);
  // Writes the central directory and flushes the file to the disk.
  void Close();

 private:
  void header(const std::string& name, std::int64_t size, bool compress);
  void fail(std::string_view what);

  std::filesystem::path path_;
  archive* a_ = nullptr;
};

// Reads the entries of a zip file in order. Names are not checked here; see SafeEntryName.
class ZipReader {
 public:
  struct Entry {
    std::string name;
    std::int64_t size = 0;
    bool regular = false;    // a plain file (not a folder, link or device)
    bool directory = false;
  };

  explicit ZipReader(const std::filesystem::path& path);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // False at the end of the archive.
  bool Next(Entry& entry);
  // Streams the current entry's data; stops with Error(tooLarge) as soon as more than
  // `limit` bytes came out of it.
  void Read(const std::function<void(const char*, std::size_t)>& sink, std::int64_t limit, const std::string& tooLarge);

 private:
  void fail(std::string_view what);
  std::filesystem::path path_;
  archive* a_ = nullptr;
};

// Whether an entry name stays inside the folder it is extracted to: relative, forward
// slashes only, no "." or ".." parts, no empty parts, no drive letter.
bool SafeEntryName(std::string_view name);

}  // namespace kelvarinth::backup
