#pragma once
#include <filesystem>
#include <functional>
#include <string>

#include "backup/manifest.hpp"

namespace kelvarinth::backup {

// Where the data of one entry goes while it is checked; an empty sink only hashes.
using Sink = std::function<void(const char*, std::size_t)>;
using SinkFor = std::function<Sink(const std::string& name)>;

// Reads the whole archive: every name must be one a backup holds and stay inside the
// folder it would be extracted to, every entry's size and SHA-256 must match the manifest,
// and every file the manifest lists must be there. Returns the manifest; throws Error
// with the reason otherwise.
Manifest VerifyArchive(const std::filesystem::path& zip, const SinkFor& sinkFor = {});

// Reads only the manifest (for listing); no digest is checked.
Manifest ReadManifest(const std::filesystem::path& zip);

// Whether `name` is an entry a backup holds: the database, the two small files, or a
// photo under photos/<card id>/.
bool KnownEntry(const std::string& name);

}  // namespace kelvarinth::backup
