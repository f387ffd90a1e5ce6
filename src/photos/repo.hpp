#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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
  // The card's photos in order, each with its data URL (empty when the file is gone).
  std::vector<Photo> List(std::int64_t candidateID);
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
  std::string dataURL(std::int64_t candidateID, const std::string& fileName) const;
  // Makes the card's folder, after making sure the card exists (NotFound otherwise), so a
  // photo for a missing card leaves no folder behind.
  std::filesystem::path folderOf(std::int64_t candidateID);
  // The row of a file already in the card's folder; the file goes when the insert fails.
  Photo insertRow(std::int64_t candidateID, const std::string& name, const std::filesystem::path& path);
  std::string newFileName(const std::string& extension) const;

  store::Store& db_;
  std::filesystem::path rootDir_;
  store::Clock clock_;
};

// "data:<media type>;base64,<standard base64 of bytes>"
std::string DataURL(std::string_view mediaType, std::string_view bytes);

}  // namespace kelvarinth::photos
