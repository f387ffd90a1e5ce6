#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <string_view>
#include <vector>

#include "photos/display.hpp"
#include "photos/photo.hpp"
#include "store/store.hpp"
#include "store/timestamp.hpp"

namespace kelvarinth::photos {

// Photo files under <config>/photos/<card id>/, one row each in candidate_photos. A file is
// named by the nanosecond of its storing and the extension of its kind.
class Repo {
 public:
  // Makes the photos folder (with parents); throws Error when it cannot.
  Repo(store::Store& db, const std::filesystem::path& configDir, store::Clock clock = store::SystemClock());

  // Errors: "empty photo", "photo too large", "unsupported image type", or the file system's
  // and the database's own. A failed insert leaves no file behind.
  Photo Add(std::int64_t candidateID, std::string_view fileName, std::string_view bytes);
  // As Add, named "photo.jpg" when no name came with the download.
  Photo AddFromURL(std::int64_t candidateID, std::string_view fileName, std::string_view bytes);

  // Downloads wait in the staging folder until the card takes them, so that a profile's
  // photos never have to be held in memory. A fresh, empty file there:
  std::filesystem::path NewStagingFile();
  // Moves a staged download into the card's folder and lists it. Only content recognised
  // as an image is taken ("unsupported image type" otherwise: an error page is no photo).
  // The staged file is gone afterwards, taken or not; the returned Photo has no data URL.
  Photo AddStaged(std::int64_t candidateID, const std::filesystem::path& staged);
  // Start-up: files that no row names (left by a crash between a file and its row) and
  // leftover staged downloads are removed. Returns how many files went.
  std::size_t RemoveOrphans();
  // The card's photos in order, without data URLs: the page fetches each photo's display
  // copy by its address, and the documents read the files.
  std::vector<Photo> List(std::int64_t candidateID);

  // A display copy on disk and its media type.
  struct DisplayFile {
    std::filesystem::path path;
    std::string mediaType;
  };
  // The display copy of a stored photo, made from the original the first time it is asked
  // for and again when it has gone. NotFound without the row; Error when the original
  // cannot be decoded.
  DisplayFile Display(std::int64_t photoID, DisplaySize size);
  // Const because a copy is a cache of the original: making one changes nothing a reader sees.
  DisplayFile DisplayOf(std::int64_t candidateID, const std::string& fileName, DisplaySize size) const;
  // The file a document should draw a photo from: the viewer copy when its short edge has at
  // least `minShortEdge` pixels (or it is the whole original), else the original.
  std::filesystem::path DrawingFile(std::int64_t candidateID, const std::string& fileName, int minShortEdge) const;
  // Removes the row (NotFound when there is none), then the file.
  void Delete(std::int64_t photoID);
  // Removes every photo row of the card, then their files; the folder stays.
  void ClearCandidate(std::int64_t candidateID);
  // For deleting a card: its file names are taken before the card's row goes (the cascade
  // takes the photo rows with it), and the files are removed after, errors ignored.
  std::vector<std::string> FileNames(std::int64_t candidateID);
  void RemoveFiles(std::int64_t candidateID, const std::vector<std::string>& fileNames);

  std::filesystem::path AbsolutePath(std::int64_t candidateID, std::string_view fileName) const;
  const std::filesystem::path& RootDir() const { return rootDir_; }

 private:
  std::filesystem::path dirFor(std::int64_t candidateID) const;
  // Where a display copy lives: "display/<stem>.<size>.jpg" (or ".png") in the card's folder,
  // one level below the originals, so backups and the orphan sweep tell them apart.
  std::filesystem::path displayPath(std::int64_t candidateID, const std::string& fileName, DisplaySize size,
                                    bool png) const;
  std::optional<DisplayFile> existingDisplay(std::int64_t candidateID, const std::string& fileName,
                                             DisplaySize size) const;
  DisplayFile makeDisplay(std::int64_t candidateID, const std::string& fileName, DisplaySize size) const;
  void removeDisplayCopies(std::int64_t candidateID, const std::string& fileName) const;
  // Makes the card's folder, after making sure the card exists (NotFound otherwise), so a
  // photo for a missing card leaves no folder behind.
  std::filesystem::path folderOf(std::int64_t candidateID);
  // The row of a file already in the card's folder; the file goes when the insert fails.
  Photo insertRow(std::int64_t candidateID, const std::string& name, const std::filesystem::path& path);
  std::string newFileName(const std::string& extension) const;

  store::Store& db_;
  std::filesystem::path rootDir_;
  store::Clock clock_;
  // One maker per copy (a second asker waits and takes the file), and at most two decodes
  // at a time: each holds a few tens of megabytes while it runs.
  mutable std::mutex makingMu_;
  mutable std::map<std::filesystem::path, std::shared_ptr<std::mutex>> making_;
  mutable std::counting_semaphore<2> decodeSlots_{2};
};

// "data:<media type>;base64,<standard base64 of bytes>"
std::string DataURL(std::string_view mediaType, std::string_view bytes);

}  // namespace kelvarinth::photos
