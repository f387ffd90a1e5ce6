#include "backup/verify.hpp"

#include <cctype>
#include <map>

#include "backup/layout.hpp"
#include "backup/sha256.hpp"
#include "error/error.hpp"
#include "photos/image_type.hpp"

namespace kelvarinth::backup {
namespace {

// Every size is known before an entry is read and enforced while it streams, so a small
// archive that inflates to gigabytes costs one buffer, not the memory of what it claims.
// A manifest lists a line of about 200 bytes a file: this is room for tens of thousands of
// photos.
constexpr std::int64_t kMaxManifestBytes = 8 << 20;
constexpr std::int64_t kMaxSyncFileBytes = 1 << 20;
constexpr std::int64_t kMaxInstanceFileBytes = 4 << 10;

bool digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string readManifestEntry(ZipReader& r) {
  std::string text;
  r.Read([&](const char* p, std::size_t n) { text.append(p, n); }, kMaxManifestBytes,
         "the manifest is larger than a backup's manifest can be");
  return text;
}

// The largest an entry of that name may be, whatever the manifest says; -1 for the
// database, which is as large as the data it holds.
std::int64_t capOf(const std::string& name) {
  if (name == kSyncFile) return kMaxSyncFileBytes;
  if (name == kInstanceFile) return kMaxInstanceFileBytes;
  if (name == kDatabaseEntry) return -1;
  return static_cast<std::int64_t>(photos::kMaxPhotoBytes);
}

// What the manifest promises, checked before any entry is read.
void checkListed(const Manifest& m) {
  if (m.format > kFormat) throw Error("backup is from a newer version of the program (" + m.version + ")");
  for (const auto& [name, d] : m.files) {
    if (!SafeEntryName(name)) throw Error("unsafe path in backup: " + name);
    if (!KnownEntry(name)) throw Error("unexpected file in backup: " + name);
    const std::int64_t cap = capOf(name);
    if (cap >= 0 && d.bytes > cap) throw Error("backup holds a file larger than the program writes: " + name);
  }
  if (!m.files.count(kDatabaseEntry)) throw Error("not a backup (no database)");
}

// Checks an entry's place in the archive; false for the manifest, which was read already.
bool admit(const ZipReader::Entry& e, const Manifest& m, bool& manifestSeen, const std::map<std::string, Digest>& seen) {
  std::string name = e.name;
  if (e.directory) {
    if (!name.empty() && name.back() == '/') name.pop_back();
    if (!SafeEntryName(name)) throw Error("unsafe path in backup: " + e.name);
    return false;
  }
  if (!SafeEntryName(name)) throw Error("unsafe path in backup: " + e.name);
  if (!e.regular) throw Error("unsafe entry in backup: " + e.name);
  if (name == kManifestName) {
    if (manifestSeen) throw Error("not a backup (two manifests)");
    manifestSeen = true;
    return false;
  }
  if (!KnownEntry(name) || !m.files.count(name)) throw Error("unexpected file in backup: " + name);
  if (seen.count(name)) throw Error("not a backup (" + name + " appears twice)");
  return true;
}

}  // namespace

bool KnownEntry(const std::string& name) {
  if (name == kDatabaseEntry || name == kSyncFile || name == kInstanceFile) return true;
  if (name.rfind("photos/", 0) != 0) return false;
  const std::string rest = name.substr(7);
  const auto slash = rest.find('/');
  return slash != std::string::npos && digits(rest.substr(0, slash)) && rest.find('/', slash + 1) == std::string::npos &&
         slash + 1 < rest.size();
}

Manifest VerifyArchive(const std::filesystem::path& zip, const SinkFor& sinkFor, const EntryDone& done) {
  // The manifest is the last entry; reading it first, on its own, gives every entry's size
  // before that entry is read.
  const Manifest m = ReadManifest(zip);
  checkListed(m);
  ZipReader r(zip);
  ZipReader::Entry e;
  std::map<std::string, Digest> seen;
  bool manifestSeen = false;
  while (r.Next(e)) {
    if (!admit(e, m, manifestSeen, seen)) continue;
    const std::string& name = e.name;
    const Digest& want = m.files.at(name);
    Sha256 hash;
    Sink sink = sinkFor ? sinkFor(name) : Sink{};
    std::int64_t bytes = 0;
    r.Read(
        [&](const char* p, std::size_t n) {
          hash.Update(p, n);
          bytes += static_cast<std::int64_t>(n);
          if (sink) sink(p, n);
        },
        want.bytes, "backup is damaged: " + name + " is larger than its manifest says");
    const Digest got{bytes, hash.HexDigest()};
    if (got.bytes != want.bytes || got.sha256 != want.sha256)
      throw Error("backup is damaged: checksum of " + name + " does not match");
    seen.emplace(name, got);
    if (done) done(name);
  }
  for (const auto& [name, want] : m.files)
    if (!seen.count(name)) throw Error("backup is incomplete: " + name + " is missing");
  return m;
}

Manifest ReadManifest(const std::filesystem::path& zip) {
  ZipReader r(zip);
  ZipReader::Entry e;
  while (r.Next(e)) {
    if (e.name == kManifestName && e.regular) return DecodeManifest(readManifestEntry(r));
  }
  throw Error("not a backup (no manifest)");
}

}  // namespace kelvarinth::backup
