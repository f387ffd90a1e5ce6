#pragma once
#include <filesystem>

namespace kelvarinth::paths {

// Creates the folder and its missing parents (0755 where the file system has
// permission bits); an existing folder is no error. Throws Error with the system's reason.
void makeDirAll(const std::filesystem::path& dir);

}  // namespace kelvarinth::paths
