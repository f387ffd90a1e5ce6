/*
 * Turns a backup's description into JSON text and back. The encoder writes what it is given, while
 * the decoder treats its input as foreign: it checks who wrote it, each number and each file entry
 * before a Manifest leaves it, and turns errors of the JSON library into the same Error its own
 * checks throw.
 */
#include "backup/manifest.hpp"

#include <nlohmann/json.hpp>

#include "error/error.hpp"

namespace kelvarinth::backup {

// The ordered JSON type keeps the keys as written here, and the files come sorted by name from the
// map, so equal manifests give equal text.
std::string EncodeManifest(const Manifest& m) {
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  for (const auto& [name, d] : m.files) files.push_back({{"name", name}, {"bytes", d.bytes}, {"sha256", d.sha256}});
  const nlohmann::ordered_json j{
      {"format", m.format},
      {"program", "kelvarinth"},
      {"version", m.version},
      {"createdAt", m.createdAt},
      {"kind", m.automatic ? "automatic" : "manual"},
      {"counts", {{"cards", m.counts.cards}, {"pairs", m.counts.pairs}, {"meetings", m.counts.meetings}, {"photos", m.counts.photos}}},
      {"files", files},
  };
  return j.dump(2);
}

namespace {

// A whole number the manifest holds: a fraction or an exponent (1e300) would be cut to an
// integer by the library with undefined results.
std::int64_t whole(const nlohmann::json& j) {
  if (!j.is_number_integer()) throw Error("not a backup (manifest: a number is not a whole number)");
  return j.get<std::int64_t>();
}

}  // namespace

Manifest DecodeManifest(const std::string& text) {
  try {
    const nlohmann::json j = nlohmann::json::parse(text);
    if (!j.is_object() || j.value("program", "") != "kelvarinth") throw Error("not a backup (manifest: not ours)");
    Manifest m;
    const std::int64_t format = whole(j.at("format"));
    // Checked while still 64 bits wide, so the cast to int cannot cut it. Format 2 is above
    // kFormat yet decodes here.
    if (format < 0 || format > 1000) throw Error("not a backup (manifest: unknown format)");
    m.format = static_cast<int>(format);
    m.version = j.value("version", "");
    m.createdAt = j.at("createdAt").get<std::string>();
    m.automatic = j.value("kind", "") == "automatic";
    const auto& c = j.at("counts");
    m.counts = Counts{whole(c.at("cards")), whole(c.at("pairs")), whole(c.at("meetings")), whole(c.at("photos"))};
    for (const auto& f : j.at("files")) {
      Digest d{whole(f.at("bytes")), f.at("sha256").get<std::string>()};
      // A SHA-256 of 32 bytes is 64 hex digits; just the length is checked.
      if (d.bytes < 0 || d.sha256.size() != 64) throw Error("not a backup (manifest: bad file entry)");
      if (!m.files.emplace(f.at("name").get<std::string>(), d).second)
        throw Error("not a backup (manifest: a file is listed twice)");
    }
    return m;
  } catch (const nlohmann::json::exception& e) {
    throw Error(std::string("not a backup (manifest: ") + e.what() + ")");
  }
}

}  // namespace kelvarinth::backup
