#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "backup/zip.hpp"

namespace kelvarinth::backup {

// The archive's own description: what made it, when, what it holds, and the digest of
// every other entry. It is the last entry, written once every digest is known.
inline constexpr const char* kManifestName = "manifest.json";
inline constexpr int kFormat = 1;

struct Counts {
  std::int64_t cards = 0;
  std::int64_t pairs = 0;
  std::int64_t meetings = 0;
  std::int64_t photos = 0;
  bool operator==(const Counts&) const = default;
};

struct Manifest {
  int format = kFormat;
  std::string version;    // the program's version that wrote it
  std::string createdAt;  // RFC 3339, UTC
  bool automatic = false;
  Counts counts;
  std::map<std::string, Digest> files;  // entry name -> size and SHA-256
};

std::string EncodeManifest(const Manifest& m);
// Throws Error("not a backup (manifest: ...)") for anything that is not a manifest of ours.
Manifest DecodeManifest(const std::string& text);

}  // namespace kelvarinth::backup
