/*
 * Streams entries into and out of zip archives through libarchive, in pieces of at most 256 KiB
 * when files are copied or entries read. A writer announces each entry's size in its header and
 * then sends the data, so the size must be known first; Close comes last and also syncs the file
 * to disk. A reader alternates Next with Read on the entry Next just reached. Each object owns one
 * archive handle, and a failed libarchive call ends in a thrown Error carrying the library's own
 * text, or a fixed message when the file outgrew the disk's limit.
 */
#include "backup/zip.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <vector>

#include "backup/sha256.hpp"
#include "backup/snapshot.hpp"
#include "error/error.hpp"

namespace kelvarinth::backup {
namespace {

constexpr std::size_t kChunk = 256 * 1024;

// libarchive may have no message recorded, and building a std::string from a null pointer is
// undefined, hence the fallback text.
std::string archiveError(archive* a) {
  const char* e = a ? archive_error_string(a) : nullptr;
  return e ? e : "unknown error";
}

void flushToDisk(const std::filesystem::path& path) {
#ifndef _WIN32
  // libarchive has closed its own descriptor by now, so the file is opened again. fsync works on
  // the file, whichever descriptor wrote it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error("backup: cannot reopen " + path.filename().string());
  const int rc = ::fsync(fd);
  // Saved before close, which may overwrite errno.
  const int err = errno;
  ::close(fd);
  if (rc != 0 && err == EFBIG) throw Error(kTooLargeForDisk);
  if (rc != 0) throw Error("backup: cannot flush " + path.filename().string());
#else
  (void)path;
#endif
}

}  // namespace

ZipWriter::ZipWriter(const std::filesystem::path& path) : path_(path) {
  a_ = archive_write_new();
  if (!a_) throw Error("backup: cannot start the archive");
  if (archive_write_set_format_zip(a_) != ARCHIVE_OK || archive_write_open_filename(a_, path.c_str()) != ARCHIVE_OK) {
    // A constructor that throws runs no destructor: the writer is freed here or never.
    const std::string why = archiveError(a_);
    archive_write_free(a_);
    a_ = nullptr;
    throw Error("backup: write open: " + why);
  }
}

ZipWriter::~ZipWriter() {
  if (a_) archive_write_free(a_);  // closes an unfinished archive; the caller removes the file
}

// Does not return. Call it straight after the failing libarchive call, while the handle still
// holds that call's error.
void ZipWriter::fail(std::string_view what) {
  if (archive_errno(a_) == EFBIG) throw Error(kTooLargeForDisk);
  throw Error("backup: write " + std::string(what) + ": " + archiveError(a_));
}

// The compression choice applies to the entries that follow, so it is set for each one; otherwise
// an entry would inherit the choice of the one before it.
void ZipWriter::header(const std::string& name, std::int64_t size, bool compress) {
  if (compress) {
    archive_write_zip_set_compression_deflate(a_);
  } else {
    archive_write_zip_set_compression_store(a_);
  }
  std::unique_ptr<archive_entry, decltype(&archive_entry_free)> e(archive_entry_new(), archive_entry_free);
  archive_entry_set_pathname(e.get(), name.c_str());
  archive_entry_set_filetype(e.get(), AE_IFREG);
  archive_entry_set_perm(e.get(), 0644);
  archive_entry_set_size(e.get(), size);
  if (archive_write_header(a_, e.get()) != ARCHIVE_OK) fail(name);
}

// The digest is taken from the same buffers that go into the archive, so it describes the archived
// bytes. A 600 KiB file passes in three reads of 256, 256 and 88 KiB.
Digest ZipWriter::AddFile(const std::string& name, const std::filesystem::path& source, bool compress) {
  std::ifstream in(source, std::ios::binary);
  if (!in) throw Error("backup: cannot read " + source.filename().string());
  in.seekg(0, std::ios::end);
  const auto size = static_cast<std::int64_t>(in.tellg());
  in.seekg(0, std::ios::beg);
  if (size < 0 || !in) throw Error("backup: cannot read " + source.filename().string());
  header(name, size, compress);
  Sha256 hash;
  std::vector<char> buf(kChunk);
  std::int64_t total = 0;
  // The last, short read sets the stream's fail state but gcount still reports its bytes, so they
  // are written before the loop condition is tested again.
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    const auto got = in.gcount();
    if (got <= 0) break;
    hash.Update(buf.data(), static_cast<std::size_t>(got));
    if (archive_write_data(a_, buf.data(), static_cast<std::size_t>(got)) != got) fail(name);
    total += got;
  }
  if (in.bad()) throw Error("backup: cannot read " + source.filename().string());
  // Catches a source that shrank after its size was put in the header.
  if (total != size) throw Error("backup: " + source.filename().string() + " changed while it was copied");
  return Digest{total, hash.HexDigest()};
}

Digest ZipWriter::AddBytes(const std::string& name, std::string_view bytes, bool compress) {
  header(name, static_cast<std::int64_t>(bytes.size()), compress);
  // The header alone makes an empty entry, so no data call is made.
  if (!bytes.empty() &&
      archive_write_data(a_, bytes.data(), bytes.size()) != static_cast<la_ssize_t>(bytes.size()))
    fail(name);
  return Digest{static_cast<std::int64_t>(bytes.size()), Sha256Hex(bytes)};
}

void ZipWriter::Close() {
  // If this fails the handle is still set, so the destructor frees it. After success it is null
  // and the writer can take no more entries.
  if (archive_write_close(a_) != ARCHIVE_OK) fail("finish");
  archive_write_free(a_);
  a_ = nullptr;
  flushToDisk(path_);
}

ZipReader::ZipReader(const std::filesystem::path& path) : path_(path) {
  a_ = archive_read_new();
  if (!a_) throw Error("backup: cannot start reading");
  // The seekable reader starts from the central directory at the end, so a cut-off file
  // is refused before anything is extracted.
  archive_read_support_format_zip_seekable(a_);
  if (archive_read_open_filename(a_, path.c_str(), kChunk) != ARCHIVE_OK) {
    // A constructor that throws runs no destructor: the reader is freed here or never.
    const std::string why = archiveError(a_);
    archive_read_free(a_);
    a_ = nullptr;
    throw Error("not a readable backup (open: " + why + ")");
  }
}

ZipReader::~ZipReader() {
  if (a_) archive_read_free(a_);
}

void ZipReader::fail(std::string_view what) {
  throw Error("not a readable backup (" + std::string(what) + ": " + archiveError(a_) + ")");
}

bool ZipReader::Next(Entry& entry) {
  archive_entry* e = nullptr;
  const int rc = archive_read_next_header(a_, &e);
  if (rc == ARCHIVE_EOF) return false;
  // A warning still leaves a usable entry. The entry object belongs to the archive handle and is
  // reused, so the fields are copied out.
  if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) fail("entry");
  const char* name = archive_entry_pathname(e);
  entry.name = name ? name : "";
  // -1 marks an entry whose size the archive does not state.
  entry.size = archive_entry_size_is_set(e) ? archive_entry_size(e) : -1;
  // A hard link can carry the regular file type, so the link target is checked too.
  entry.regular = archive_entry_filetype(e) == AE_IFREG && archive_entry_hardlink(e) == nullptr;
  entry.directory = archive_entry_filetype(e) == AE_IFDIR;
  return true;
}

void ZipReader::Read(const std::function<void(const char*, std::size_t)>& sink, std::int64_t limit,
                     const std::string& tooLarge) {
  std::vector<char> buf(kChunk);
  std::int64_t total = 0;
  for (;;) {
    const la_ssize_t got = archive_read_data(a_, buf.data(), buf.size());
    if (got < 0) fail("data");
    if (got == 0) return;
    total += got;
    // Checked before the sink is called, so the sink gets no more than the limit. With a limit of
    // 300000, a first piece of 262144 passes and a second equal one brings the total to 524288 and
    // throws unseen by the sink.
    if (total > limit) throw Error(tooLarge);
    sink(buf.data(), static_cast<std::size_t>(got));
  }
}

bool SafeEntryName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos) return false;
  if (name.find(':') != std::string_view::npos) return false;  // "C:x", alternate streams
  std::size_t start = 0;
  // The bound includes the size itself, so a trailing slash yields one last empty part: "photos/"
  // has size 7, start becomes 7, and the name is refused.
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace kelvarinth::backup
