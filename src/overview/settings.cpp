/*
 * Keeps small named values in app_settings, one row per name. Both writers are upserts, so the
 * caller need not create a name first; they differ only in whether an existing value may be
 * replaced by a smaller one.
 */
#include "overview/settings.hpp"

#include <SQLiteCpp/Statement.h>

namespace kelvarinth::overview {

std::optional<std::string> ReadSetting(store::Store& store, std::string_view name) {
  return store.With([&](SQLite::Database& db) -> std::optional<std::string> {
    SQLite::Statement q(db, "SELECT value FROM app_settings WHERE name = ?");
    q.bind(1, std::string(name));
    if (!q.executeStep()) return std::nullopt;
    return q.getColumn(0).getString();
  });
}

void WriteSetting(store::Store& store, std::string_view name, std::string_view value) {
  store.With([&](SQLite::Database& db) {
    SQLite::Statement q(db, "INSERT INTO app_settings(name, value) VALUES (?1, ?2) "
                            "ON CONFLICT(name) DO UPDATE SET value = excluded.value");
    q.bind(1, std::string(name));
    q.bind(2, std::string(value));
    q.exec();
  });
}

void AdvanceSetting(store::Store& store, std::string_view name, std::string_view value) {
  store.With([&](SQLite::Database& db) {
    // The comparison is part of the upsert, so no read is needed before the write. The first call
    // for a name inserts; later an equal or smaller value leaves the row untouched.
    SQLite::Statement q(db, "INSERT INTO app_settings(name, value) VALUES (?1, ?2) "
                            "ON CONFLICT(name) DO UPDATE SET value = excluded.value WHERE excluded.value > value");
    q.bind(1, std::string(name));
    q.bind(2, std::string(value));
    q.exec();
  });
}

}  // namespace kelvarinth::overview
