// Eight clients of one App at once, as a busy page and a sync timer would be: saves,
// searches, deletes, photos, the match workflow, exports, import passes and saves from cards
// opened long before (a second window), interleaved at random. Afterwards the file must be
// sound and hold everything that was acknowledged.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <latch>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "app/app.hpp"
#include "fake_web.hpp"
#include "images.hpp"
#include "recording_shell.hpp"
#include "temp_home.hpp"

namespace kelvarinth::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kKey = "0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kPixel =
    "data:image/png;base64,"
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
constexpr int kClients = 8;
constexpr int kStepsPerClient = 40;

// Every export gets a file of its own, as a user choosing a new name each time would.
class FolderShell : public testsupport::RecordingShell {
 public:
  explicit FolderShell(fs::path dir) : dir_(std::move(dir)) {}
  std::string AskSavePath(const SaveDialog&) override { return (dir_ / ("export-" + std::to_string(++n_))).string(); }

 private:
  fs::path dir_;
  std::atomic<int> n_{0};
};

// What one client was told had happened; checked against the file at the end.
struct Acknowledged {
  std::map<std::int64_t, std::string> cities;  // own cards alive, with their last saved city
  std::set<std::int64_t> deleted;
  std::map<std::int64_t, std::int64_t> photos;  // photo id -> card
  std::set<std::int64_t> photosDeleted;
};

struct Storm {
  testsupport::TempHome home;
  FolderShell shell{home.Root() / "exports"};
  fakes::FakeWeb web;
  std::unique_ptr<App> app;
  std::mutex poolMu;
  std::vector<std::int64_t> pool;  // every card any client made, for the workflow to pick from
  std::mutex failuresMu;
  std::vector<std::string> failures;
  std::atomic<int> staleMerged{0};

  Storm() {
    fs::create_directories(home.Root() / "exports");
    json profiles = json::array();
    for (int i = 0; i < 10; ++i) {
      profiles.push_back({{"publicId", "web-" + std::to_string(i)},
                          {"firstName", "Web"},
                          {"photos", {{{"url", web.BaseURL() + "/p/" + std::to_string(i) + ".png"}}}}});
    }
    web.Set("GET", "/api/sync/pull.php", fakes::Answer::Json({{"ok", true}, {"candidates", profiles}}));
    web.Set("POST", "/api/sync/ack.php", fakes::Answer::Json({{"ok", true}}));
    for (int i = 0; i < 10; ++i) {
      web.Set("GET", "/p/" + std::to_string(i) + ".png",
              fakes::Answer::Text(testsupport::SolidPng(2, 2, static_cast<std::uint8_t>(i), 0, 0)));
    }
    app = std::make_unique<App>(shell, Deployment{web.BaseURL(), kKey, "", ""});
    app->startup();
  }

  std::int64_t pick(std::mt19937& rng) {
    std::lock_guard lock(poolMu);
    if (pool.empty()) return 0;
    return pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(rng)];
  }

  void fail(const std::string& what) {
    std::lock_guard lock(failuresMu);
    failures.push_back(what);
  }

  void client(int n, Acknowledged& ack) {
    std::mt19937 rng(static_cast<unsigned>(1000 + n));
    auto one = [&](int choices) { return std::uniform_int_distribution<int>(0, choices - 1)(rng); };
    auto own = [&]() -> std::int64_t {
      if (ack.cities.empty()) return 0;
      auto it = ack.cities.begin();
      std::advance(it, one(static_cast<int>(ack.cities.size())));
      return it->first;
    };
    int exports = 0;
    std::optional<candidate::Candidate> opened;  // a card this client's second window holds
    for (int step = 0; step < kStepsPerClient; ++step) {
      const int op = one(13);
      try {
        if (op <= 2 || ack.cities.empty()) {  // a new card
          candidate::Candidate c;
          c.FirstName = "C" + std::to_string(n);
          c.LastName = "S" + std::to_string(step);
          c.Gender = one(2) ? "male" : "female";
          c.City = "city-" + std::to_string(step);
          const auto saved = app->UpsertCandidate(c);
          ack.cities[saved.ID] = c.City;
          std::lock_guard lock(poolMu);
          pool.push_back(saved.ID);
        } else if (op == 3) {  // an edit of one's own card
          const std::int64_t id = own();
          candidate::Candidate c = app->GetCandidate(id);
          c.Base = std::make_shared<const candidate::Candidate>(c);
          c.City = "moved-" + std::to_string(step);
          app->UpsertCandidate(c);
          ack.cities[id] = c.City;
        } else if (op == 4) {
          const std::int64_t id = own();
          app->DeleteCandidate(id);
          ack.cities.erase(id);
          ack.deleted.insert(id);
        } else if (op == 5) {
          const std::int64_t id = own();
          ack.photos[app->AddCandidatePhotoBase64(id, "p.png", kPixel).ID] = id;
        } else if (op == 6 && !ack.photos.empty()) {
          const auto it = ack.photos.begin();
          app->DeleteCandidatePhoto(it->first);
          ack.photosDeleted.insert(it->first);
          ack.photos.erase(it);
        } else if (op == 7) {
          app->SearchCandidates({});
        } else if (op == 8 || op == 9) {  // the workflow, on anybody's cards
          const std::int64_t a = pick(rng), b = pick(rng);
          if (a == 0 || a == b) continue;
          switch (one(5)) {
            case 0: app->StartMeetings(a, b, 50); break;
            case 1: app->RejectPair(a, b, "storm", ""); break;
            case 2: app->CancelMatch(a, b); break;
            case 3: app->MarkInterested(app->StartMeetings(a, b, 60).ID); break;
            default:
              for (const auto& p : app->ListActivePairs()) {
                if (p.CandidateAID == a || p.CandidateBID == a) app->DropPair(p.ID);
              }
          }
        } else if (op == 10 && exports < 2) {
          ++exports;
          app->ExportCandidatePDF(own());
        } else if (op == 11) {
          app->SyncNow();
        } else if (op == 12 && !opened) {
          if (const std::int64_t id = pick(rng)) opened = app->GetCandidate(id);
        } else if (op == 12) {
          // Saved from what was read steps ago: only the field this window changed may change,
          // whatever the owners, the workflow and the sync wrote since.
          candidate::Candidate c = *opened;
          c.Base = std::make_shared<const candidate::Candidate>(*opened);
          c.Hobbies = "window-" + std::to_string(n) + "-" + std::to_string(step);
          opened.reset();
          app->UpsertCandidate(c);
          ++staleMerged;
        }
      } catch (const std::exception& e) {
        // Refusals of the workflow, and cards that another client's deletion took away,
        // are what a sequential caller could meet too; a lost race on a constraint is not.
        const std::string what = e.what();
        if (what.find("constraint") != std::string::npos || what.find("locked") != std::string::npos ||
            what.find("busy") != std::string::npos) {
          fail("step " + std::to_string(op) + ": " + what);
        }
      }
    }
  }
};

std::int64_t scalar(SQLite::Database& db, const std::string& sql) { return db.execAndGet(sql).getInt64(); }

TEST(Storm, EightClientsAtOnceLoseNothingAndLeaveASoundFile) {
  Storm s;
  std::vector<Acknowledged> acks(kClients);
  {
    std::latch go(kClients);
    std::vector<std::thread> clients;
    for (int n = 0; n < kClients; ++n) {
      clients.emplace_back([&, n] {
        go.arrive_and_wait();
        s.client(n, acks[n]);
      });
    }
    for (auto& t : clients) t.join();
  }
  EXPECT_EQ(s.failures, std::vector<std::string>{});
  EXPECT_GT(s.staleMerged.load(), 0) << "no save from an old read went through";
  s.app->shutdown();

  auto db = store::Store::Open(s.home.ConfigHome() / "kelvarinth" / "kelvarinth.db");
  db->With([&](SQLite::Database& d) {
    EXPECT_EQ(d.execAndGet("PRAGMA integrity_check").getString(), "ok");
    SQLite::Statement fk(d, "PRAGMA foreign_key_check");
    EXPECT_FALSE(fk.executeStep()) << "a row points at nothing in " << fk.getColumn(0).getString();

    for (const auto& ack : acks) {
      for (const auto& [id, city] : ack.cities) {
        SQLite::Statement q(d, "SELECT city FROM candidates WHERE id=?");
        q.bind(1, id);
        ASSERT_TRUE(q.executeStep()) << "card " << id << " was saved and never deleted";
        EXPECT_EQ(q.getColumn(0).getString(), city) << "card " << id;
      }
      for (const std::int64_t id : ack.deleted) {
        EXPECT_EQ(scalar(d, "SELECT COUNT(*) FROM candidates WHERE id=" + std::to_string(id)), 0) << id;
      }
      for (const auto& [photo, card] : ack.photos) {
        if (!ack.cities.contains(card)) continue;  // its card went, and the photo with it
        EXPECT_EQ(scalar(d, "SELECT COUNT(*) FROM candidate_photos WHERE id=" + std::to_string(photo)), 1) << photo;
      }
      for (const std::int64_t photo : ack.photosDeleted) {
        EXPECT_EQ(scalar(d, "SELECT COUNT(*) FROM candidate_photos WHERE id=" + std::to_string(photo)), 0) << photo;
      }
    }

    EXPECT_EQ(scalar(d,
                     "SELECT COUNT(*) FROM (SELECT c FROM (SELECT candidate_a_id AS c FROM match_pairs "
                     "WHERE status IN ('in_meetings','interested') UNION ALL SELECT candidate_b_id FROM match_pairs "
                     "WHERE status IN ('in_meetings','interested')) GROUP BY c HAVING COUNT(*) > 1)"),
              0)
        << "a card in two running pairs";

    // Every photo row has its file, and every file its row.
    std::set<fs::path> rows;
    SQLite::Statement photos(d, "SELECT candidate_id, filename FROM candidate_photos");
    while (photos.executeStep()) {
      rows.insert(s.home.ConfigHome() / "kelvarinth" / "photos" / std::to_string(photos.getColumn(0).getInt64()) /
                  photos.getColumn(1).getString());
    }
    std::set<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(s.home.ConfigHome() / "kelvarinth" / "photos")) {
      // Display copies are made from the photos on demand and have no rows of their own.
      if (e.is_regular_file() && e.path().parent_path().filename() != "display") files.insert(e.path());
    }
    EXPECT_EQ(rows, files);
    EXPECT_FALSE(rows.empty());
  });
}

}  // namespace
}  // namespace kelvarinth::app
