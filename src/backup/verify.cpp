#include "backup/verify.hpp"

#include <cctype>
#include <map>

#include "backup/layout.hpp"
#include "backup/sha256.hpp"
#include "error/error.hpp"

namespace kelvarinth::backup {
namespace {

constexpr std::int64_t kMaxManifestBytes = 64 << 20;
constexpr std::int64_t kMaxEntryBytes = std::int64_t{1} << 40;  // a size the header leaves unset

bool digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string readManifestEntry(ZipReader& r) {
  std::string text;
  r.Read([&](const char* p, std::size_t n) { text.append(p, n); }, kMaxManifestBytes);
  return text;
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

Manifest VerifyArchive(const std::filesystem::path& zip, const SinkFor& sinkFor) {
  ZipReader r(zip);
  ZipReader::Entry e;
  std::map<std::string, Digest> seen;
  std::string manifestText;
  bool haveManifest = false;
  while (r.Next(e)) {
    std::string name = e.name;
    if (e.directory) {
      if (!name.empty() && name.back() == '/') name.pop_back();
      if (!SafeEntryName(name)) throw Error("unsafe path in backup: " + e.name);
      continue;
    }
    if (!SafeEntryName(name)) throw Error("unsafe path in backup: " + e.name);
    if (!e.regular) throw Error("unsafe entry in backup: " + e.name);
    if (name == kManifestName) {
      if (haveManifest) throw Error("not a backup (two manifests)");
      manifestText = readManifestEntry(r);
      haveManifest = true;
      continue;
    }
    if (!KnownEntry(name)) throw Error("unexpected file in backup: " + name);
    if (seen.count(name)) throw Error("not a backup (" + name + " appears twice)");
    Sha256 hash;
    Sink sink = sinkFor ? sinkFor(name) : Sink{};
    std::int64_t bytes = 0;
    r.Read(
        [&](const char* p, std::size_t n) {
          hash.Update(p, n);
          bytes += static_cast<std::int64_t>(n);
          if (sink) sink(p, n);
        },
        e.size >= 0 ? e.size : kMaxEntryBytes);
    seen.emplace(name, Digest{bytes, hash.HexDigest()});
  }
  if (!haveManifest) throw Error("not a backup (no manifest)");
  Manifest m = DecodeManifest(manifestText);
  if (m.format > kFormat) throw Error("backup is from a newer version of the program (" + m.version + ")");
  if (!m.files.count(kDatabaseEntry)) throw Error("not a backup (no database)");
  for (const auto& [name, want] : m.files) {
    const auto it = seen.find(name);
    if (it == seen.end()) throw Error("backup is incomplete: " + name + " is missing");
    if (it->second.bytes != want.bytes || it->second.sha256 != want.sha256)
      throw Error("backup is damaged: checksum of " + name + " does not match");
  }
  for (const auto& [name, d] : seen)
    if (!m.files.count(name)) throw Error("unexpected file in backup: " + name);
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
