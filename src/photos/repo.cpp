/*
 * Keeps photo files on disk and their database rows in step, and makes smaller display copies on
 * demand. Storing goes from checks to file to row, and deleting from row to file, so an
 * interruption leaves at worst a file without a row, which RemoveOrphans clears. Downloads take a
 * detour through a staging folder and are renamed into the card's folder. Display copies are a
 * cache beside the originals: a lock per copy stops two threads making the same one, and a
 * semaphore limits how many decodes run together.
 */
#include "photos/repo.hpp"

#include <SQLiteCpp/Statement.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

#include "photos/base64.hpp"
#include "photos/image_type.hpp"

namespace kelvarinth::photos {

namespace fs = std::filesystem;

namespace {

// Card folders are named by number, so this word cannot clash with one, and RemoveOrphans can tell
// them apart.
constexpr const char* kStagingFolder = "staging";
constexpr const char* kDisplayFolder = "display";
// removeDisplayCopies walks this list; a size left out of it would keep its copies on disk after
// the photo is deleted.
constexpr DisplaySize kDisplaySizes[] = {DisplaySize::Tile, DisplaySize::Viewer};

// Folders 0755 and files 0644, less the process umask, as every other program on the desktop.
void makeDirs(const fs::path& dir) {
  fs::path partial;
  for (const auto& part : dir) {
    partial /= part;
    // EEXIST is the normal answer for the leading parts of the path. It also comes back when a
    // plain file has that name, which is why the directory check follows the loop.
    if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
      throw Error(Wrapped("mkdir " + partial.string(), std::strerror(errno)));
    }
  }
  if (!fs::is_directory(dir)) throw Error(Wrapped("mkdir " + dir.string(), std::strerror(ENOTDIR)));
}

void writeFile(const fs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw Error(Wrapped("open " + path.string(), std::strerror(errno)));
  std::size_t done = 0;
  // write may take fewer bytes than offered, so the loop goes on from where the last call stopped.
  // An interrupted call is simply repeated.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close and unlink may overwrite errno before the message is built.
      const int err = errno;
      ::close(fd);
      ::unlink(path.c_str());
      throw Error(Wrapped("write " + path.string(), std::strerror(err)));
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so an error here also means the file
  // cannot be relied on and is removed.
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(path.c_str());
    throw Error(Wrapped("close " + path.string(), std::strerror(err)));
  }
}

std::optional<std::string> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(ss).str();
}

}  // namespace

std::string DataURL(std::string_view mediaType, std::string_view bytes) {
  std::string out = "data:";
  out += mediaType;
  out += ";base64,";
  out += Base64Encode(bytes);
  return out;
}

Repo::Repo(store::Store& db, const fs::path& configDir, store::Clock clock)
    : db_(db), rootDir_(configDir / "photos"), clock_(std::move(clock)) {
  makeDirs(rootDir_);
}

fs::path Repo::dirFor(std::int64_t candidateID) const { return rootDir_ / std::to_string(candidateID); }

fs::path Repo::AbsolutePath(std::int64_t candidateID, std::string_view fileName) const {
  // Taking just the last path component keeps the result inside the card's folder: "../7/a.png"
  // becomes "a.png".
  return dirFor(candidateID) / fs::path(std::string(fileName)).filename();
}

Photo Repo::Add(std::int64_t candidateID, std::string_view fileName, std::string_view bytes) {
  (void)fileName;  // the kind comes from the bytes: a name says nothing about what a file holds
  // Nothing touches the disk or the database until the bytes have passed.
  CheckPhoto(bytes);
  // The dereference relies on CheckPhoto having thrown already for bytes that sniffImage does not
  // recognise.
  const ImageType type = *sniffImage(bytes);

  const fs::path path = folderOf(candidateID) / newFileName(type.Extension);
  // The file goes first, so a crash before the insert leaves a file without a row, which the
  // start-up sweep removes, and not a row without a file.
  writeFile(path, bytes);
  Photo p = insertRow(candidateID, path.filename().string(), path);
  p.DataURL = DataURL(type.MediaType, bytes);
  return p;
}

std::string Repo::newFileName(const std::string& extension) const {
  // A clock reading of 1 June 2025, 00:00 UTC plus 2 ns gives 1748736000000000002, so a JPEG
  // stored then is named "1748736000000000002.jpg".
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(clock_().time_since_epoch()).count();
  return std::to_string(nanos) + extension;
}

fs::path Repo::folderOf(std::int64_t candidateID) {
  const bool exists = db_.With([&](SQLite::Database& db) {
    SQLite::Statement q(db, "SELECT 1 FROM candidates WHERE id=?");
    q.bind(1, candidateID);
    return q.executeStep();
  });
  if (!exists) throw NotFound();
  const fs::path dir = dirFor(candidateID);
  makeDirs(dir);
  return dir;
}

Photo Repo::insertRow(std::int64_t candidateID, const std::string& name, const fs::path& path) {
  Photo p{0, candidateID, name, 0, ""};
  try {
    db_.With([&](SQLite::Database& db) {
      try {
        // Finished before the insert: a read left open would make the insert's upgrade to a
        // write lock fail at once ("database is locked") while another writer waits on it.
        SQLite::Statement next(db,
                               "SELECT COALESCE(MAX(sort_order), -1) + 1 FROM candidate_photos WHERE candidate_id=?");
        next.bind(1, candidateID);
        // With no rows, MAX is null and COALESCE gives -1, so the first photo gets 0. With
        // positions 1 and 4 left the next is 5: gaps are not filled.
        if (next.executeStep()) p.SortOrder = next.getColumn(0).getInt64();
        next.reset();
      } catch (const SQLite::Exception&) {
        p.SortOrder = 0;  // a position is a nicety; the photo itself still counts
      }
      SQLite::Statement ins(db, "INSERT INTO candidate_photos (candidate_id, filename, sort_order) VALUES (?, ?, ?)");
      ins.bind(1, candidateID);
      ins.bind(2, name);
      ins.bind(3, p.SortOrder);
      ins.exec();
      // Taken in the same callback as the insert, because SQLite reports the latest insert of the
      // connection.
      p.ID = db.getLastInsertRowid();
    });
  } catch (...) {
    std::error_code ec;
    // The error code form does not throw for a failed removal, so the caller still gets the
    // database's exception.
    fs::remove(path, ec);
    throw;
  }
  return p;
}

fs::path Repo::NewStagingFile() {
  const fs::path dir = rootDir_ / kStagingFolder;
  makeDirs(dir);
  std::string pattern = (dir / "download-XXXXXX").string();
  // mkostemp replaces the X characters in place and creates the file, which reserves the name. The
  // descriptor is closed at once, since callers write through the path.
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) throw Error(Wrapped("staging file in " + dir.string(), std::strerror(errno)));
  ::close(fd);
  return pattern;
}

Photo Repo::AddStaged(std::int64_t candidateID, const fs::path& staged) {
  // Removes the staged file on every way out, by return or by exception. After a successful rename
  // nothing is left under the old path, and the removal does nothing.
  struct Cleanup {
    const fs::path& path;
    ~Cleanup() {
      std::error_code ec;
      fs::remove(path, ec);
    }
  } cleanup{staged};
  std::error_code ec;
  // The size is tested before the content is loaded, so an empty or oversized download is refused
  // without reading it.
  const auto size = fs::file_size(staged, ec);
  if (ec) throw Error(Wrapped("photo " + staged.string(), ec.message()));
  if (size == 0) throw Error("empty photo");
  if (size > kMaxPhotoBytes) throw Error("photo too large");
  CheckPhotoFile(staged);
  const auto type = sniffImageFile(staged);
  if (!type) throw Error("unsupported image type");

  const fs::path path = folderOf(candidateID) / newFileName(type->Extension);
  // Staging lies under the same root as the card folders, so a rename can move the file without
  // copying its bytes.
  if (::rename(staged.c_str(), path.c_str()) != 0) {
    throw Error(Wrapped("rename " + staged.string(), std::strerror(errno)));
  }
  ::chmod(path.c_str(), 0644);  // staged downloads are private until a card takes them
  return insertRow(candidateID, path.filename().string(), path);
}

namespace {

// The original a display copy was made from: "<stem>.<size>.<ext>" → "<stem>.*" among the
// card's named files.
bool copyHasOriginal(const std::string& copyName, const std::string& folderName,
                     const std::set<std::pair<std::string, std::string>>& named) {
  const auto dot = copyName.find('.');
  if (dot == std::string::npos) return false;
  // The dot stays in the stem so that whole names are compared: without it, a copy of "17.png"
  // would be taken to belong to "170.png".
  const std::string stem = copyName.substr(0, dot + 1);
  // The set is sorted by folder and then by name, so the first entry not below the stem is the one
  // that starts with it, if there is one.
  auto it = named.lower_bound({folderName, stem});
  return it != named.end() && it->first == folderName && it->second.starts_with(stem);
}

// Copies whose photo has gone, and the temporary files of a copy cut short by a crash.
std::size_t removeOrphanCopies(const fs::path& dir, const std::string& folderName,
                               const std::set<std::pair<std::string, std::string>>& named) {
  std::size_t removed = 0;
  std::error_code ec;
  for (const auto& file : fs::directory_iterator(dir, ec)) {
    const std::string name = file.path().filename().string();
    const bool partial = name.find(".part-") != std::string::npos;
    std::error_code fileEc;
    // A ".part-" file goes even when its photo still exists, since it was not renamed to its final
    // name.
    if (!partial && copyHasOriginal(name, folderName, named)) continue;
    if (fs::remove(file.path(), fileEc)) ++removed;
  }
  return removed;
}

}  // namespace

// Must not run beside Add, AddStaged or a download: a file whose row is not yet inserted looks
// like an orphan, and staged files are removed without a look at the database.
std::size_t Repo::RemoveOrphans() {
  std::set<std::pair<std::string, std::string>> named;
  db_.With([&](SQLite::Database& db) {
    SQLite::Statement q(db, "SELECT candidate_id, filename FROM candidate_photos");
    while (q.executeStep()) named.emplace(std::to_string(q.getColumn(0).getInt64()), q.getColumn(1).getString());
  });
  std::size_t removed = 0;
  std::error_code ec;
  // With an error code the iterator of an unreadable folder is simply empty, so the sweep skips it
  // and start-up goes on.
  for (const auto& folder : fs::directory_iterator(rootDir_, ec)) {
    const std::string folderName = folder.path().filename().string();
    const bool staging = folderName == kStagingFolder;
    // Other names under the root are left alone; only the staging folder and folders named
    // entirely in digits are swept.
    if (!staging && (folderName.empty() || folderName.find_first_not_of("0123456789") != std::string::npos)) continue;
    std::error_code inner;
    if (!folder.is_directory(inner)) continue;
    for (const auto& file : fs::directory_iterator(folder.path(), inner)) {
      std::error_code fileEc;
      // Display copies have no rows of their own, so they are judged by their original's name and
      // not looked up directly.
      if (!staging && file.path().filename() == kDisplayFolder && file.is_directory(fileEc)) {
        removed += removeOrphanCopies(file.path(), folderName, named);
        continue;
      }
      // Leaves subfolders and other special entries in place.
      if (!file.is_regular_file(fileEc)) continue;
      if (!staging && named.contains({folderName, file.path().filename().string()})) continue;
      if (fs::remove(file.path(), fileEc)) ++removed;
    }
  }
  return removed;
}

Photo Repo::AddFromURL(std::int64_t candidateID, std::string_view fileName, std::string_view bytes) {
  return Add(candidateID, fileName.empty() ? std::string_view("photo.jpg") : fileName, bytes);
}

std::vector<Photo> Repo::List(std::int64_t candidateID) {
  auto rows = db_.With([&](SQLite::Database& db) {
    SQLite::Statement q(db,
                        "SELECT id, candidate_id, filename, sort_order FROM candidate_photos "
                        "WHERE candidate_id=? ORDER BY sort_order, id");
    q.bind(1, candidateID);
    std::vector<Photo> out;
    while (q.executeStep()) {
      out.push_back(Photo{q.getColumn(0).getInt64(), q.getColumn(1).getInt64(), q.getColumn(2).getString(),
                          q.getColumn(3).getInt64(), ""});
    }
    return out;
  });
  return rows;
}

namespace {

// The card and the stored file of a photo row, or NotFound.
std::pair<std::int64_t, std::string> photoRow(SQLite::Database& db, std::int64_t photoID) {
  SQLite::Statement q(db, "SELECT candidate_id, filename FROM candidate_photos WHERE id=?");
  q.bind(1, photoID);
  if (!q.executeStep()) throw NotFound();
  return {q.getColumn(0).getInt64(), q.getColumn(1).getString()};
}

}  // namespace

void Repo::Delete(std::int64_t photoID) {
  std::int64_t candidateID = 0;
  std::string fileName;
  db_.With([&](SQLite::Database& db) {
    // Throws NotFound before the delete, and fetches the file name while the row still holds it.
    std::tie(candidateID, fileName) = photoRow(db, photoID);
    SQLite::Statement del(db, "DELETE FROM candidate_photos WHERE id=?");
    del.bind(1, photoID);
    del.exec();
  });
  std::error_code ec;
  // Errors are ignored because the row has already gone; a file that stays behind is left to the
  // next sweep.
  fs::remove(AbsolutePath(candidateID, fileName), ec);
  removeDisplayCopies(candidateID, fileName);
}

std::vector<std::string> Repo::FileNames(std::int64_t candidateID) {
  return db_.With([&](SQLite::Database& db) {
    SQLite::Statement q(db, "SELECT filename FROM candidate_photos WHERE candidate_id=?");
    q.bind(1, candidateID);
    std::vector<std::string> names;
    while (q.executeStep()) names.push_back(q.getColumn(0).getString());
    return names;
  });
}

void Repo::RemoveFiles(std::int64_t candidateID, const std::vector<std::string>& fileNames) {
  for (const auto& name : fileNames) {
    std::error_code ec;
    fs::remove(AbsolutePath(candidateID, name), ec);
    removeDisplayCopies(candidateID, name);
  }
}

void Repo::ClearCandidate(std::int64_t candidateID) {
  // The names must be read before the delete, as the rows are the record of which files belong to
  // the card.
  const auto names = FileNames(candidateID);
  db_.With([&](SQLite::Database& db) {
    SQLite::Statement del(db, "DELETE FROM candidate_photos WHERE candidate_id=?");
    del.bind(1, candidateID);
    del.exec();
  });
  RemoveFiles(candidateID, names);
}

// ---- display copies -----------------------------------------------------------------

fs::path Repo::displayPath(std::int64_t candidateID, const std::string& fileName, DisplaySize size, bool png) const {
  // For "17.png" the stem is "17", so the copy becomes "17.<size>.jpg" or "17.<size>.png", the
  // form copyHasOriginal expects.
  const std::string stem = fs::path(fileName).filename().stem().string();
  return dirFor(candidateID) / kDisplayFolder / (stem + "." + std::string(NameOf(size)) + (png ? ".png" : ".jpg"));
}

std::optional<Repo::DisplayFile> Repo::existingDisplay(std::int64_t candidateID, const std::string& fileName,
                                                       DisplaySize size) const {
  // Which format a copy got is known only once it has been made, so both names are tried.
  for (const bool png : {false, true}) {
    fs::path path = displayPath(candidateID, fileName, size, png);
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) return DisplayFile{std::move(path), png ? "image/png" : "image/jpeg"};
  }
  return std::nullopt;
}

Repo::DisplayFile Repo::Display(std::int64_t photoID, DisplaySize size) {
  // The row is read and the callback finished before DisplayOf starts, so a slow decode does not
  // run inside it.
  const auto [candidateID, fileName] = db_.With([&](SQLite::Database& db) { return photoRow(db, photoID); });
  return DisplayOf(candidateID, fileName, size);
}

Repo::DisplayFile Repo::DisplayOf(std::int64_t candidateID, const std::string& fileName, DisplaySize size) const {
  // The common case takes no lock: a copy appears under its final name only by rename, so a file
  // found here is complete.
  if (auto found = existingDisplay(candidateID, fileName, size)) return *found;
  std::shared_ptr<std::mutex> mine;
  // The ".jpg" spelling serves as the key whatever the copy turns out to be, so askers for the
  // same photo and size meet on one mutex.
  const fs::path key = displayPath(candidateID, fileName, size, false);
  {
    std::lock_guard lock(makingMu_);
    auto& slot = making_[key];
    if (!slot) slot = std::make_shared<std::mutex>();
    mine = slot;
  }
  // Drops the map entry once nobody uses it. With two askers the count is 3 (map and both); the
  // first to leave brings it to 2 and the entry stays, the second to 1 and it is erased. The count
  // can be relied on because references are taken and dropped under makingMu_.
  struct Release {
    const Repo& repo;
    const fs::path& key;
    std::shared_ptr<std::mutex>& mine;
    ~Release() {
      std::lock_guard lock(repo.makingMu_);
      mine.reset();
      auto it = repo.making_.find(key);
      if (it != repo.making_.end() && it->second.use_count() == 1) repo.making_.erase(it);
    }
  } release{*this, key, mine};
  // Declared after release, so it is unlocked before Release runs and can drop the mutex.
  std::lock_guard one(*mine);
  // Whoever held the lock before us may have made it already.
  if (auto found = existingDisplay(candidateID, fileName, size)) return *found;
  return makeDisplay(candidateID, fileName, size);
}

Repo::DisplayFile Repo::makeDisplay(std::int64_t candidateID, const std::string& fileName, DisplaySize size) const {
  const fs::path original = AbsolutePath(candidateID, fileName);
  std::error_code ec;
  const auto bytes = fs::file_size(original, ec);
  if (ec) throw Error(Wrapped("photo " + original.filename().string(), ec.message()));
  if (bytes > kMaxPhotoBytes) throw Error("photo too large");
  EncodedImage copy;
  {
    // The slot covers reading and decoding and is given back at the end of this block, even on an
    // exception, so writing the copy does not hold up another decode.
    decodeSlots_.acquire();
    struct Slot {
      std::counting_semaphore<2>& s;
      ~Slot() { s.release(); }
    } slot{decodeSlots_};
    const auto content = readFile(original);
    if (!content) throw Error("photo " + original.filename().string() + ": cannot be read");
    copy = MakeDisplayCopy(*content, LongEdge(size));
  }
  const fs::path target = displayPath(candidateID, fileName, size, copy.png);
  makeDirs(target.parent_path());
  // Written aside and renamed, so a reader never meets half a copy and a crash leaves only
  // a ".part-" file for the next sweep.
  std::string pattern = target.string() + ".part-XXXXXX";
  // The temporary file sits in the target's own folder, which keeps the later rename within one
  // file system.
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) throw Error(Wrapped("display copy in " + target.parent_path().string(), std::strerror(errno)));
  ::close(fd);
  // The file already exists with mkostemp's private mode, and the 0644 in writeFile applies only
  // when it creates a file; hence the chmod that follows.
  writeFile(pattern, copy.bytes);
  ::chmod(pattern.c_str(), 0644);
  if (::rename(pattern.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(pattern.c_str());
    throw Error(Wrapped("rename " + pattern, std::strerror(err)));
  }
  return DisplayFile{target, copy.png ? "image/png" : "image/jpeg"};
}

fs::path Repo::DrawingFile(std::int64_t candidateID, const std::string& fileName, int minShortEdge) const {
  const fs::path original = AbsolutePath(candidateID, fileName);
  try {
    const DisplayFile viewer = DisplayOf(candidateID, fileName, DisplaySize::Viewer);
    // A header is enough to know the copy's size.
    std::ifstream in(viewer.path, std::ios::binary);
    // Reads at most 64 KiB and then cuts the buffer to what arrived, so a small copy is not
    // followed by zeros.
    std::string head(64 * 1024, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    const auto size = DisplayCopySize(head);
    if (!size) return original;
    // With minShortEdge 800, a 1600x900 copy will do. A 1600x600 one is used only if 1600 is below
    // the viewer's long edge, since then the original has no more detail to give.
    const int shortEdge = std::min(size->width, size->height);
    const int longEdge = std::max(size->width, size->height);
    // A copy smaller than the viewer's size is the whole original turned upright.
    if (shortEdge >= minShortEdge || longEdge < LongEdge(DisplaySize::Viewer)) return viewer.path;
  } catch (const std::exception&) {
    // The document engine reads the original and says itself why it cannot draw it.
  }
  return original;
}

void Repo::removeDisplayCopies(std::int64_t candidateID, const std::string& fileName) const {
  for (const DisplaySize size : kDisplaySizes) {
    for (const bool png : {false, true}) {
      std::error_code ec;
      // Most photos lack some of these files; a missing one is no error for remove.
      fs::remove(displayPath(candidateID, fileName, size, png), ec);
    }
  }
}

}  // namespace kelvarinth::photos
