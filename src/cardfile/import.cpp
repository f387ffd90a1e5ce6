/*
 * Turns a spreadsheet grid into candidate cards, writes them to the database and can take the last
 * such import back. Control starts with the header row and a column mapping, then ReadAndCheck
 * turns data rows into cards or refusals and attaches possible duplicates. Commit takes that
 * result, settles each row as create, fill or skip, and logs what it did as JSON that Undo later
 * reads back. The row number, grid index plus one, ties fixes, decisions, refusals and earlier
 * rows together. ReadAndCheck and Commit should get the same options, since decisions and mapping
 * are read again at commit.
 */
#include "cardfile/import.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <set>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "candidate/dates.hpp"
#include "candidate/search_key.hpp"
#include "candidate/trim.hpp"
#include "cardfile/fields.hpp"
#include "cardfile/values.hpp"
#include "error/error.hpp"

namespace kelvarinth::cardfile {

namespace {

using nlohmann::json;

bool blank(const std::string& s) { return candidate::TrimSpace(s).empty(); }

std::size_t filledCells(const std::vector<std::string>& row) {
  return static_cast<std::size_t>(std::ranges::count_if(row, [](const std::string& s) { return !blank(s); }));
}

// A title merged across the top repeats one text; a header row has several.
std::size_t distinctTexts(const std::vector<std::string>& row) {
  std::set<std::string> seen;
  for (const std::string& s : row) {
    // Trimming first makes "Name" and " Name " one text, so a merged title with stray spaces still
    // counts as 1 and stays below FindLayout's threshold of 2.
    if (!blank(s)) seen.insert(candidate::TrimSpace(s));
  }
  return seen.size();
}

// Rows may be shorter than the widest row or than the mapping, so a column past the end reads as
// an empty cell.
std::string cellAt(const std::vector<std::string>& row, std::size_t c) { return c < row.size() ? row[c] : std::string(); }

// Accepts the short form "skip" and the object form {"action": "fill", "target": 12}. A missing or
// null target stays 0, which leaves the choice of card to fillTarget. An object with no action
// keeps an empty one and is refused by the last check.
Decision decisionFromJSON(const json& v, const std::string& key) {
  Decision d;
  if (v.is_string()) {
    d.action = v.get<std::string>();
  } else if (v.is_object()) {
    if (v.contains("action") && v["action"].is_string()) d.action = v["action"].get<std::string>();
    if (v.contains("target") && !v["target"].is_null()) {
      if (!v["target"].is_number_integer()) throw Error("decisions." + key + ".target: expected integer");
      d.target = v["target"].get<std::int64_t>();
    }
  } else {
    throw Error("decisions." + key + ": expected string or object");
  }
  if (d.action != "skip" && d.action != "create" && d.action != "fill") {
    throw Error("decisions." + key + ": expected skip, create or fill");
  }
  return d;
}

// The fields of a row that no one column may fill twice.
void checkMapping(const std::vector<std::string>& mapping, const std::vector<std::string>& headers) {
  std::set<std::string> seen;
  bool named = false;
  for (const std::string& field : mapping) {
    // Ignored columns and note columns may repeat, so they skip the uniqueness check.
    if (field.empty() || field == kAsNote) continue;
    // ReadAndCheck dereferences FieldByKey's result for each mapped column, so an unknown key has
    // to stop here.
    if (!FieldByKey(field)) throw Error("unknown field: " + field);
    if (!seen.insert(field).second) throw Error("two columns are matched to " + field);
    named = named || field == "firstName" || field == "lastName";
  }
  if (!named) throw Error("no column is matched to a name");
  if (mapping.size() > std::max<std::size_t>(headers.size(), 1)) throw Error("more columns matched than the file has");
}

// The cards a row may repeat among the rows above it, by the keys the card file is checked with.
class EarlierRows {
 public:
  // Looks the card up under its keys and records the row in the same pass, so rows must be checked
  // in file order, each once. If rows 2 and 4 share an email, row 4 gets {2}, and a row 7 with
  // that email gets {2, 4}. The set merges a row found through several keys and returns the
  // numbers ascending.
  std::vector<std::int64_t> Check(std::int64_t row, const candidate::Candidate& card) {
    const candidate::DuplicateKeys k = candidate::DuplicateKeysOf(card);
    std::set<std::int64_t> found;
    const auto look = [&](auto& index, const std::string& key) {
      // Cards with no phone, email or name would otherwise all match each other under the empty
      // key.
      if (key.empty()) return;
      auto& rows = index[key];
      found.insert(rows.begin(), rows.end());
      rows.push_back(row);
    };
    look(phones_, k.PhoneA);
    // Both phones share one index, so a number matches whichever of the two places it stands in.
    // With equal keys a second look would find the row just pushed and report the row as a
    // duplicate of itself.
    if (k.PhoneB != k.PhoneA) look(phones_, k.PhoneB);
    look(emails_, k.Email);
    look(names_, k.Name);
    return {found.begin(), found.end()};
  }

 private:
  std::unordered_map<std::string, std::vector<std::int64_t>> phones_, emails_, names_;
};

}  // namespace

void Progress::operator()(const char* phase, std::size_t done, std::size_t total) const {
  // Cancelling works by exception, so it takes effect at the next progress call and unwinds the
  // caller. A null cancel means the step can't be stopped, and an empty report is allowed.
  if (cancel && cancel->load()) throw Error("import cancelled");
  if (report) report(phase, done, total);
}

Layout FindLayout(const spreadsheet::Grid& g) {
  Layout l;
  // The search stops after 20 rows. If none of them has two different texts, headerRow stays 0 and
  // the first row is taken as the header.
  const std::size_t look = std::min<std::size_t>(g.rows.size(), 20);
  for (std::size_t r = 0; r < look; ++r) {
    if (distinctTexts(g.rows[r]) >= 2) {
      l.headerRow = r;
      break;
    }
  }
  std::size_t width = 0;
  // The width comes from the whole grid, so a column with data but no header still gets an entry,
  // an empty one, and can be mapped.
  for (const auto& row : g.rows) width = std::max(width, row.size());
  if (l.headerRow < g.rows.size()) {
    for (std::size_t c = 0; c < width; ++c) l.headers.push_back(candidate::TrimSpace(cellAt(g.rows[l.headerRow], c)));
  }
  return l;
}

std::vector<std::string> GuessMapping(const std::vector<std::string>& headers) {
  std::vector<std::string> out;
  std::set<std::string> used;
  for (const std::string& h : headers) {
    const Field* f = FieldForHeader(h);
    std::string key = f ? f->key : "";
    // Three phone columns in a row give "phone", "phone2" and "". Any other repeated field gives
    // "", which keeps the guess acceptable to checkMapping's rule against duplicates.
    if (!key.empty() && used.contains(key)) key = key == "phone" && !used.contains("phone2") ? "phone2" : "";
    if (!key.empty()) used.insert(key);
    out.push_back(key);
  }
  return out;
}

std::string HeadersKey(const std::vector<std::string>& headers) {
  std::string key;
  for (const std::string& h : headers) {
    key += HeaderKey(h);
    // The separator ends each header, so {"ab", "c"} and {"a", "bc"} give different keys. Column
    // order and empty headers count too.
    key += '\x1f';
  }
  return key;
}

Options OptionsFromJSON(const json& j) {
  Options o;
  if (j.is_null()) return o;
  if (!j.is_object()) throw Error("options: expected object");
  if (const auto m = j.find("mapping"); m != j.end() && !m->is_null()) {
    if (!m->is_array()) throw Error("mapping: expected array");
    for (const auto& v : *m) {
      if (v.is_null()) {
        o.mapping.emplace_back();
      } else if (v.is_string()) {
        o.mapping.push_back(v.get<std::string>());
      } else {
        throw Error("mapping: expected strings");
      }
    }
  }
  if (const auto d = j.find("decisions"); d != j.end() && !d->is_null()) {
    if (!d->is_object()) throw Error("decisions: expected object");
    for (const auto& [key, v] : d->items()) {
      if (key == "all") {
        o.all = decisionFromJSON(v, key);
        continue;
      }
      std::size_t used = 0;
      std::int64_t row = 0;
      try {
        row = std::stoll(key, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      // stoll stops at the first character it can't use: "12x" uses 2 of 3 characters and is
      // refused. A key that doesn't parse at all leaves row at 0, which the second test catches
      // even for an empty key.
      if (used != key.size() || row <= 0) throw Error("decisions: " + key + " is no row number");
      o.decisions[row] = decisionFromJSON(v, key);
    }
  }
  if (const auto f = j.find("fixes"); f != j.end() && !f->is_null()) {
    if (!f->is_array()) throw Error("fixes: expected array");
    for (const auto& fix : *f) {
      // The null default makes a missing member fail the same type test as a wrong one. The column
      // is a zero-based index, so it must be unsigned, while the row is the spreadsheet's number.
      // A later fix for the same cell replaces an earlier one.
      if (!fix.is_object() || !fix.value("row", json()).is_number_integer() ||
          !fix.value("column", json()).is_number_unsigned() || !fix.value("value", json()).is_string()) {
        throw Error("fixes: expected {row, column, value}");
      }
      o.fixes[{fix["row"].get<std::int64_t>(), fix["column"].get<std::size_t>()}] = fix["value"].get<std::string>();
    }
  }
  return o;
}

void to_json(json& j, const RowProblem& p) { j = json{{"row", p.row}, {"column", p.column}, {"message", p.message}}; }

// Commit stores this JSON and SummaryOf reads it back, so the key names must stay the same in
// both.
void to_json(json& j, const Summary& s) {
  j = json{{"created", s.created}, {"filled", s.filled}, {"skipped", s.skipped}, {"refused", s.refused},
           {"importId", s.importId}};
}

Checked ReadAndCheck(candidate::Repo& repo, const spreadsheet::Grid& g, const Options& options, int thisYear,
                     const Progress& progress) {
  const Layout layout = FindLayout(g);
  checkMapping(options.mapping, layout.headers);
  Checked out;
  EarlierRows earlier;
  // An empty grid has headerRow 0 and no rows, and the test keeps the unsigned subtraction from
  // wrapping around.
  const std::size_t total = g.rows.size() > layout.headerRow ? g.rows.size() - layout.headerRow - 1 : 0;
  for (std::size_t r = layout.headerRow + 1; r < g.rows.size(); ++r) {
    const std::size_t done = r - layout.headerRow - 1;
    // Reading the rows takes the first half of the "check" phase and the duplicate search the
    // second, so done is halved here.
    if (done % 64 == 0) progress("check", done / 2, total);
    const auto rowNumber = static_cast<std::int64_t>(r + 1);
    // Fixes go into a copy, leaving the grid as it was. They are applied before the blank test, so
    // a fix can bring an empty row into the import or empty one out of it.
    std::vector<std::string> cells = g.rows[r];
    for (const auto& [at, value] : options.fixes) {
      if (at.first != rowNumber) continue;
      if (cells.size() <= at.second) cells.resize(at.second + 1);
      cells[at.second] = value;
    }
    if (filledCells(cells) == 0) continue;

    RowCard rc;
    rc.row = rowNumber;
    std::vector<RowProblem> problems;
    std::string notes;
    for (std::size_t c = 0; c < options.mapping.size(); ++c) {
      const std::string& key = options.mapping[c];
      const std::string text = candidate::TrimSpace(cellAt(cells, c));
      if (key.empty() || text.empty()) continue;
      const std::string header = c < layout.headers.size() ? layout.headers[c] : std::string();
      if (key == kAsNote) {
        // A cell "Haifa" under the header "City" becomes the line "City: Haifa", and without a
        // header just "Haifa".
        notes += (notes.empty() ? "" : "\n") + (header.empty() ? text : header + ": " + text);
        continue;
      }
      // Reading goes on after a problem, so one pass reports each bad cell of the row.
      if (auto p = ReadInto(rc.card, *FieldByKey(key), text, thisYear)) problems.push_back({rowNumber, header, p->message});
    }
    // Added after the loop, so the collected lines follow whatever a mapped column has already put
    // in the notes, wherever that column stands.
    if (!notes.empty()) rc.card.ShadchanNotes += (rc.card.ShadchanNotes.empty() ? "" : "\n") + notes;
    // A mapped name column may still be blank in this row. The message is left out when the row is
    // already refused for something else.
    if (problems.empty() && rc.card.FirstName.empty() && rc.card.LastName.empty()) {
      problems.push_back({rowNumber, "", "no name"});
    }
    if (!problems.empty()) {
      out.refused.insert(out.refused.end(), problems.begin(), problems.end());
      continue;
    }
    out.rows.push_back(std::move(rc));
  }
  // Against the card file: one statement for every row.
  std::vector<const candidate::Candidate*> cards;
  // The pointers are taken once out.rows is complete, because a later push_back could move the
  // cards they point to.
  for (const RowCard& rc : out.rows) cards.push_back(&rc.card);
  repo.FindDuplicatesOfEach(cards, [&](std::size_t i, std::vector<candidate::Duplicate> found) {
    // With total 200 and 100 cards, i = 64 reports 100 + 64 * 100 / 100 = 164.
    if (i % 64 == 0) progress("check", total / 2 + i * (total - total / 2) / std::max<std::size_t>(cards.size(), 1), total);
    out.rows[i].duplicates = std::move(found);
    // EarlierRows knows just the rows it has already been given, so this depends on the callback
    // running in ascending i. Refused rows are absent from out.rows and so never count as earlier
    // rows.
    out.rows[i].earlierRows = earlier.Check(out.rows[i].row, out.rows[i].card);
  });
  progress("check", total, total);
  return out;
}

namespace {

// Copies the row's values into the card's empty fields; the fields and values it filled.
json fillEmpty(candidate::Candidate& target, const candidate::Candidate& row) {
  json filled = json::object();
  const candidate::Candidate before = target;
  for (const Field& f : Fields()) {
    if (!IsEmpty(target, f) || IsEmpty(row, f)) continue;
    CopyField(row, target, f);
    filled[f.key] = f.text ? json(row.*f.text) : json(row.*f.number);
  }
  // The Hebrew birth date follows a filled Gregorian one; the undo puts the old one back.
  if (filled.contains("birthDate")) filled["hebrewBefore"] = {before.BirthHY, before.BirthHM, before.BirthHD};
  return filled;
}

void logChange(candidate::StatementCache& statements, std::int64_t importId, std::int64_t cardId, bool created,
               const json& filled) {
  SQLite::Statement& q =
      statements("INSERT INTO card_import_changes (import_id, candidate_id, created, filled) VALUES (?, ?, ?, ?)");
  q.bind(1, importId);
  q.bind(2, cardId);
  q.bind(3, created ? 1 : 0);
  q.bind(4, filled.dump());
  q.exec();
}

// Candidates are the card-file duplicates first, then the cards that earlier rows became or
// filled. With duplicates 12 and 7, target 0 gives 12, target 7 gives 7 and target 9 throws.
// Earlier rows that were skipped without a card have no entry in cardOfRow. A result of 0 means
// there is nothing to fill, and Commit counts the row as skipped.
std::int64_t fillTarget(const RowCard& rc, const Decision& d, const std::map<std::int64_t, std::int64_t>& cardOfRow) {
  std::vector<std::int64_t> allowed;
  for (const auto& dup : rc.duplicates) allowed.push_back(dup.Candidate.ID);
  for (std::int64_t row : rc.earlierRows) {
    if (const auto it = cardOfRow.find(row); it != cardOfRow.end()) allowed.push_back(it->second);
  }
  if (d.target == 0) return allowed.empty() ? 0 : allowed.front();
  if (std::ranges::find(allowed, d.target) == allowed.end()) {
    throw Error("row " + std::to_string(rc.row) + ": the card to fill is not one of its possible duplicates");
  }
  return d.target;
}

}  // namespace

Summary ImportLog::Commit(candidate::Repo& repo, const std::string& fileName, const std::vector<std::string>& headers,
                          const Checked& checked, const Options& options, const Progress& progress) {
  Summary s;
  s.refused = checked.refused;
  repo.InOneTransaction([&](candidate::Repo::Batch& batch) {
    SQLite::Database& db = batch.Db();
    {
      // The import's row is inserted first because each logged change needs its ID. Its summary is
      // added at the end, when the counts are known.
      SQLite::Statement q(db, "INSERT INTO card_imports (file_name, imported_at) VALUES (?, ?)");
      q.bind(1, fileName);
      q.bind(2, candidate::nowISO());
      q.exec();
      s.importId = db.getLastInsertRowid();
    }
    // Only the last import can be undone, so the older logs go.
    {
      SQLite::Statement q(db, "DELETE FROM card_import_changes WHERE import_id != ?");
      q.bind(1, s.importId);
      q.exec();
    }
    std::map<std::int64_t, std::int64_t> cardOfRow;  // row -> the card it became or filled
    std::set<std::int64_t> createdHere;
    for (std::size_t i = 0; i < checked.rows.size(); ++i) {
      if (i % 64 == 0) progress("write", i, checked.rows.size());
      const RowCard& rc = checked.rows[i];
      const bool maybeDuplicate = !rc.duplicates.empty() || !rc.earlierRows.empty();
      Decision d{"create", 0};
      // A row's own decision wins, even when it has no possible duplicates. Otherwise a possible
      // duplicate takes options.all, or is skipped if that is unset, and a plain new row is
      // created.
      if (const auto it = options.decisions.find(rc.row); it != options.decisions.end()) {
        d = it->second;
      } else if (maybeDuplicate) {
        d = options.all.action.empty() ? Decision{"skip", 0} : options.all;
      }
      if (d.action == "create") {
        candidate::Candidate card = rc.card;
        // The card is a copy because checked is const and its ID is read after the write.
        cardOfRow[rc.row] = batch.Write(card);
        createdHere.insert(card.ID);
        logChange(batch.Statements(), s.importId, card.ID, true, json::object());
        ++s.created;
        continue;
      }
      const std::int64_t target = d.action == "fill" ? fillTarget(rc, d, cardOfRow) : 0;
      if (target == 0) {
        ++s.skipped;
        continue;
      }
      candidate::Candidate card = batch.Get(target);
      const json filled = fillEmpty(card, rc.card);
      // Recorded even if nothing gets filled, so a later row that repeats this one can still reach
      // the same card.
      cardOfRow[rc.row] = target;
      if (filled.empty()) {
        ++s.skipped;
        continue;
      }
      batch.Write(card);
      // A card created by this import is deleted whole on undo, so a fill into it needs no entry
      // of its own.
      if (!createdHere.contains(target)) logChange(batch.Statements(), s.importId, target, false, filled);
      ++s.filled;
    }
    progress("write", checked.rows.size(), checked.rows.size());
    {
      SQLite::Statement q(db, "INSERT OR REPLACE INTO card_import_mappings (headers, mapping) VALUES (?, ?)");
      q.bind(1, HeadersKey(headers));
      q.bind(2, json(options.mapping).dump());
      q.exec();
    }
    SQLite::Statement q(db, "UPDATE card_imports SET summary = ? WHERE id = ?");
    q.bind(1, json(s).dump());
    q.bind(2, s.importId);
    q.exec();
  });
  return s;
}

ImportLog::Undone ImportLog::Undo(candidate::Repo& repo, std::int64_t importId) {
  Undone out;
  repo.InOneTransaction([&](candidate::Repo::Batch& batch) {
    SQLite::Database& db = batch.Db();
    {
      SQLite::Statement q(db, "SELECT id, undone_at IS NOT NULL FROM card_imports ORDER BY id DESC LIMIT 1");
      // If the newest import is 7, asking for 8 gives "nothing to undo", asking for 6 gives "only
      // the last import can be undone", and 7 passes unless it already has an undone_at.
      if (!q.executeStep() || q.getColumn(0).getInt64() < importId) throw Error("nothing to undo");
      if (q.getColumn(0).getInt64() != importId) throw Error("only the last import can be undone");
      if (q.getColumn(1).getInt() != 0) throw Error("nothing to undo");
    }
    SQLite::Statement inMatch(db, "SELECT 1 FROM match_pairs WHERE candidate_a_id = ?1 OR candidate_b_id = ?1 LIMIT 1");
    SQLite::Statement del(db, "DELETE FROM candidates WHERE id = ?");
    SQLite::Statement changes(db, "SELECT candidate_id, created, filled FROM card_import_changes WHERE import_id = ? ORDER BY rowid DESC");
    changes.bind(1, importId);
    while (changes.executeStep()) {
      const std::int64_t id = changes.getColumn(0).getInt64();
      if (changes.getColumn(1).getInt() != 0) {
        inMatch.bind(1, id);
        const bool matched = inMatch.executeStep();
        // The statement is reused for each created card and must be reset before it can be bound
        // again.
        inMatch.reset();
        if (matched) throw Error("a card of this import is in a match");
        del.bind(1, id);
        // exec returns the number of rows deleted, so a card already gone adds 0.
        out.deleted += del.exec();
        del.reset();
        continue;
      }
      candidate::Candidate card;
      try {
        card = batch.Get(id);
      } catch (const NotFound&) {
        continue;  // deleted since; nothing of it to restore
      }
      const json filled = json::parse(changes.getColumn(2).getString());
      candidate::Candidate imported = card;
      bool changed = false;
      // The hebrewBefore entry holds an array, not a field's value, so this loop restores nothing
      // from it directly.
      for (const auto& [key, value] : filled.items()) {
        const Field* f = FieldByKey(key);
        if (!f) continue;
        // A field the matchmaker changed since the import keeps her value.
        const bool same = f->text ? value.is_string() && card.*f->text == value.get<std::string>()
                                  : value.is_number_integer() && card.*f->number == value.get<std::int64_t>();
        if (!same) continue;
        // The import filled only empty fields, so emptying one brings back its old value. A number
        // filled as 170 goes back to 0 if it is still 170, but stays if it is now 172.
        if (f->text) {
          card.*f->text = "";
        } else {
          card.*f->number = 0;
        }
        changed = true;
        if (key == "birthDate" && filled.contains("hebrewBefore") && filled["hebrewBefore"].size() == 3) {
          card.BirthHY = filled["hebrewBefore"][0].get<std::int64_t>();
          card.BirthHM = filled["hebrewBefore"][1].get<std::int64_t>();
          card.BirthHD = filled["hebrewBefore"][2].get<std::int64_t>();
        }
      }
      if (!changed) continue;
      batch.Write(card);
      ++out.restored;
    }
    SQLite::Statement done(db, "UPDATE card_imports SET undone_at = ? WHERE id = ?");
    done.bind(1, candidate::nowISO());
    done.bind(2, importId);
    done.exec();
  });
  return out;
}

// Commit drops the change log of older imports, so an import that is no longer the last gives an
// empty list.
std::vector<std::int64_t> ImportLog::CreatedCards(std::int64_t importId) {
  return db_.With([&](SQLite::Database& db) {
    SQLite::Statement q(db,
                        "SELECT candidate_id FROM card_import_changes JOIN candidates ON id = candidate_id "
                        "WHERE import_id = ? AND created = 1");
    q.bind(1, importId);
    std::vector<std::int64_t> out;
    while (q.executeStep()) out.push_back(q.getColumn(0).getInt64());
    return out;
  });
}

Summary ImportLog::SummaryOf(std::int64_t importId) {
  const std::string text = db_.With([&](SQLite::Database& db) {
    SQLite::Statement q(db, "SELECT summary FROM card_imports WHERE id = ?");
    q.bind(1, importId);
    if (!q.executeStep()) throw NotFound();
    return q.getColumn(0).getString();
  });
  Summary s;
  // With exceptions off, unreadable text parses to a discarded value, which is no object and so
  // ends as NotFound.
  const json j = json::parse(text, nullptr, false);
  if (!j.is_object()) throw NotFound();
  s.created = j.value("created", std::int64_t{0});
  s.filled = j.value("filled", std::int64_t{0});
  s.skipped = j.value("skipped", std::int64_t{0});
  s.importId = importId;
  for (const auto& p : j.value("refused", json::array())) {
    s.refused.push_back({p.value("row", std::int64_t{0}), p.value("column", ""), p.value("message", "")});
  }
  return s;
}

std::vector<std::string> ImportLog::RememberedMapping(const std::vector<std::string>& headers) {
  const std::string text = db_.With([&](SQLite::Database& db) {
    SQLite::Statement q(db, "SELECT mapping FROM card_import_mappings WHERE headers = ?");
    q.bind(1, HeadersKey(headers));
    return q.executeStep() ? q.getColumn(0).getString() : std::string();
  });
  const json j = json::parse(text, nullptr, false);
  std::vector<std::string> out;
  if (!j.is_array()) return out;
  // An entry that isn't a string becomes "" and is not dropped, so later entries keep their column
  // positions.
  for (const auto& v : j) out.push_back(v.is_string() ? v.get<std::string>() : std::string());
  return out;
}

}  // namespace kelvarinth::cardfile
