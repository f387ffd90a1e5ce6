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

  store::Store& db_;
  std::filesystem::path rootDir_;
  store::Clock clock_;
};

// "data:<media type>;base64,<standard base64 of bytes>"
std::string DataURL(std::string_view mediaType, std::string_view bytes);

}  // namespace kelvarinth::photos
