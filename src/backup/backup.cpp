/*
 * Writes, lists and prunes zip backups of the database, the photos and two small files. Create
 * works on a snapshot under temporary names and gives the archive its final name only after
 * reading it back. Listing depends on that name: it selects files by prefix and ending, and uses
 * the time inside the name when a manifest cannot be read. Pruning walks the same newest-first
 * list, and the leftover cleanup recognises the temporary names that Create uses.
 */
#include "backup/backup.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "backup/snapshot.hpp"
#include "backup/verify.hpp"
#include "backup/zip.hpp"
#include "error/error.hpp"

namespace kelvarinth::backup {
namespace {

namespace fs = std::filesystem;

// Create and RemoveLeftovers must agree on these two. Both kinds of temporary name start with a
// dot, so List never takes one for a backup.
constexpr const char* kPartSuffix = ".part";
constexpr const char* kSnapshotPrefix = ".snapshot-";

std::string rfc3339(std::chrono::system_clock::time_point t) {
  // Cut to whole seconds, in a fixed-width form whose text order is also its time order; the
  // sorting in List relies on that.
  return fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", std::chrono::floor<std::chrono::seconds>(t));
}

// Already compressed: deflating them again costs time and saves nothing.
bool compressedImage(const fs::path& p) {
  std::string ext = p.extension().string();
  // Lower case lets "A.JPG" match too. The unsigned char matters because tolower is undefined for
  // negative values.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".gif" || ext == ".webp";
}

// Removes the file on the way out unless released.
struct Remover {
  fs::path path;
  bool keep = false;
  ~Remover() {
    // The error code overload keeps remove from throwing, which in a destructor during another
    // exception would end the program.
    std::error_code ec;
    if (!keep && !path.empty()) fs::remove(path, ec);
  }
};

void step(const CreateOptions& o, std::string_view name) {
  if (o.fault) o.fault(name);
}

// The photos as they are now, in a stable order. A photo deleted while the backup runs is
// left out rather than failing the whole backup.
std::vector<fs::path> photoFiles(const fs::path& root) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return out;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Depth 1 means exactly one folder below the root: root/12/a.jpg is taken, root/a.jpg and
    // root/12/old/a.jpg are not.
    if (it.depth() == 1 && it->is_regular_file(ec)) out.push_back(it->path());
  }
  if (ec) throw Error("backup: read photos: " + ec.message());
  std::sort(out.begin(), out.end());
  return out;
}

fs::path uniqueTarget(const fs::path& dir, std::chrono::system_clock::time_point t) {
  fs::path target = dir / FileName(t);
  for (int i = 1; fs::exists(target); ++i) {
    // Cuts the four characters of ".zip" and adds a number: if kelvarinth-2024-05-01-101500.zip
    // exists, the next is kelvarinth-2024-05-01-101500-1.zip.
    target = dir / fmt::format("{}-{}.zip", FileName(t).substr(0, FileName(t).size() - 4), i);
  }
  return target;
}

bool isBackupName(const std::string& name) {
  return name.rfind("kelvarinth-", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".zip") == 0;
}

// The file name holds the moment too, so an unreadable file still sorts by its age.
std::string sortKey(const Info& info) {
  if (!info.createdAt.empty()) return info.createdAt;
  const std::string name = fs::path(info.path).filename().string();  // kelvarinth-YYYY-MM-DD-HHMMSS
  if (name.size() < 28) return "";
  // The date starts at 11 and the time at 22, so kelvarinth-2024-05-01-101500.zip gives
  // 2024-05-01T10:15:00Z, the same form as createdAt. A name too short for this gives "" and sorts
  // last.
  return name.substr(11, 10) + "T" + name.substr(22, 2) + ":" + name.substr(24, 2) + ":" + name.substr(26, 2) + "Z";
}

// Backups of one second are numbered in the order they were made: name, name-1, name-2.
int sameSecondNumber(const Info& info) {
  const std::string name = fs::path(info.path).stem().string();
  // A plain stem has 28 characters, so a number can only follow a dash at index 28: "...-101500-2"
  // gives 2, and no suffix gives 0.
  if (name.size() <= 29 || name[28] != '-') return 0;
  return std::atoi(name.c_str() + 29);
}

}  // namespace

std::string FileName(std::chrono::system_clock::time_point t) {
  return fmt::format("kelvarinth-{:%Y-%m-%d-%H%M%S}.zip", std::chrono::floor<std::chrono::seconds>(t));
}

// Errors name the folder; a file past the file-size limit gives kTooLargeForDisk.
Info Create(const Layout& layout, const fs::path& dir, const CreateOptions& o) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw Error("backup: cannot make the folder " + dir.string() + ": " + ec.message());
  const std::string stamp = FileName(o.now);
  // Both removers also act when a later step throws. Only the archive is released at the end; the
  // snapshot is never kept.
  Remover snapshot{dir / (kSnapshotPrefix + stamp + ".db")};
  Remover part{dir / ("." + stamp + kPartSuffix)};
  fs::remove(snapshot.path, ec);
  fs::remove(part.path, ec);
  CheckWritable(dir, snapshot.path);

  Snapshot(layout.Database(), snapshot.path);
  CheckIntegrity(snapshot.path);
  Manifest m;
  m.version = o.version;
  m.createdAt = rfc3339(o.now);
  m.automatic = o.automatic;
  // Counted in the snapshot and not in the live database, which may have changed since.
  m.counts = CountRecords(snapshot.path);
  step(o, "snapshot");

  {
    // The writer lives in its own block, so it is gone before the archive is read back.
    ZipWriter zip(part.path);
    m.files[kDatabaseEntry] = zip.AddFile(kDatabaseEntry, snapshot.path, true);
    for (const fs::path& photo : photoFiles(layout.Photos())) {
      const std::string name = fs::relative(photo, layout.configDir).generic_string();
      // Gone since the listing: deleted with its card after the snapshot was taken.
      if (!fs::exists(photo, ec)) continue;
      m.files[name] = zip.AddFile(name, photo, !compressedImage(photo));
    }
    for (const char* small : {kSyncFile, kInstanceFile}) {
      if (fs::is_regular_file(layout.configDir / small, ec)) m.files[small] = zip.AddFile(small, layout.configDir / small, true);
    }
    step(o, "write");
    // The manifest goes in last because it describes the entries added before it.
    zip.AddBytes(kManifestName, EncodeManifest(m), true);
    zip.Close();
  }
  fs::remove(snapshot.path, ec);

  const Manifest back = VerifyArchive(part.path);
  if (back.counts != m.counts) throw Error("backup: the written archive does not read back");
  step(o, "verify");

  const fs::path target = uniqueTarget(dir, o.now);
  fs::rename(part.path, target, ec);
  if (ec) throw Error("backup: cannot name the archive: " + ec.message());
  // Set only once the rename has succeeded; until then a failure still removes the temporary
  // archive.
  part.keep = true;

  Info info;
  info.path = target.string();
  info.createdAt = m.createdAt;
  info.bytes = static_cast<std::int64_t>(fs::file_size(target, ec));
  info.counts = m.counts;
  info.automatic = m.automatic;
  info.version = m.version;
  return info;
}

Info ReadInfo(const fs::path& zip) {
  Info info;
  info.path = zip.string();
  std::error_code ec;
  info.bytes = static_cast<std::int64_t>(fs::file_size(zip, ec));
  try {
    // If this throws, the fields below keep their defaults, and the entry is still listed with its
    // path, size and error.
    const Manifest m = ReadManifest(zip);
    info.createdAt = m.createdAt;
    info.counts = m.counts;
    info.automatic = m.automatic;
    info.version = m.version;
  } catch (const std::exception& e) {
    info.error = e.what();
  }
  return info;
}

std::vector<Info> List(const fs::path& dir) {
  std::vector<Info> out;
  std::error_code ec;
  // A folder that cannot be opened gives an empty list, not an exception.
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.is_regular_file(ec) && isBackupName(entry.path().filename().string())) out.push_back(ReadInfo(entry.path()));
  }
  std::sort(out.begin(), out.end(), [](const Info& a, const Info& b) {
    const std::string ka = sortKey(a), kb = sortKey(b);
    if (ka != kb) return ka > kb;
    return sameSecondNumber(a) > sameSecondNumber(b);
  });
  return out;
}

void PruneAutomatic(const fs::path& dir, std::size_t keep) {
  std::size_t kept = 0;
  for (const Info& info : List(dir)) {
    // Skipped files neither count towards keep nor get removed. With keep 2 and four readable
    // automatic backups, the newest two stay and the older two go, however many manual ones lie
    // between.
    if (!info.error.empty() || !info.automatic) continue;
    if (kept < keep) {
      ++kept;
      continue;
    }
    std::error_code ec;
    fs::remove(info.path, ec);
  }
}

// Must not run while Create is working in the same folder, since its files in progress match these
// patterns.
void RemoveLeftovers(const fs::path& dir) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    const bool part = name.size() > 5 && name.compare(name.size() - 5, 5, kPartSuffix) == 0 && name.front() == '.';
    if (part || name.rfind(kSnapshotPrefix, 0) == 0) fs::remove(entry.path(), ec);
  }
}

}  // namespace kelvarinth::backup
