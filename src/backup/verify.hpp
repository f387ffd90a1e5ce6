#pragma once
#include <filesystem>
#include <functional>
#include <string>

#include "backup/manifest.hpp"

namespace kelvarinth::backup {

// Where the data of one entry goes while it is checked; an empty sink only hashes.
using Sink = std::function<void(const char*, std::size_t)>;
using SinkFor = std::function<Sink(const std::string& name)>;
// Called once an entry's data is whole and matches its digest, before the next is read.
using EntryDone = std::function<void(const std::string& name)>;

// Reads the manifest first, then the whole archive: every name must be one a backup holds
// and stay inside the folder it would be extracted to, no entry may be larger than the
// program writes for its kind (the manifest's size for the database), every entry's size and
// SHA-256 must match the manifest, and every file the manifest lists must be there. Sizes
// are enforced while an entry streams. Returns the manifest; throws Error with the reason
// otherwise.
Manifest VerifyArchive(const std::filesystem::path& zip, const SinkFor& sinkFor = {}, const EntryDone& done = {});

// Reads only the manifest (for listing), a few MiB at most; no digest is checked.
Manifest ReadManifest(const std::filesystem::path& zip);

// Whether `name` is an entry a backup holds: the database, the two small files, or a
// photo under photos/<card id>/.
bool KnownEntry(const std::string& name);

}  // namespace kelvarinth::backup
