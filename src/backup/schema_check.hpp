#pragma once
#include <filesystem>

namespace kelvarinth::backup {

// The database of a backup is admitted only as this release would have written it. Both
// checks read a copy that was already migrated by this release.

// Migrates a copy of the database in `workDir` and holds it, whole, against a fresh
// database of this release there (CheckSameSchema, then CheckValues): a later release's
// additions, and anything a stranger put in, would run or stay inside this program's own
// statements. The two files are removed afterwards.
void CheckDatabaseIsOurs(const std::filesystem::path& db, const std::filesystem::path& workDir);

// Throws Error naming the first table, column, index, trigger or view that is extra,
// missing or defined otherwise than in `fresh` (a database this release just created):
// a trigger of the same name with another body, a table rebuilt without its keys, an
// index nobody asked for all change what the program's own statements do.
void CheckSameSchema(const std::filesystem::path& db, const std::filesystem::path& fresh);

// Throws Error for values the program never writes and cannot live with: ids past what
// the page can count exactly (every later insert would fail near 2^63), and pair statuses
// outside the ones the workflow writes.
void CheckValues(const std::filesystem::path& db);

}  // namespace kelvarinth::backup
