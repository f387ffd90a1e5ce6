// Two clients of one card: an editor that opened it, and some other writer (another window,
// the workflow, the sync pass) that changed it before the editor saved. The save must keep
// what the other wrote in every field the editor left alone, and refuse in words where both
// changed the same field.
#include <gtest/gtest.h>

#include <functional>

#include "app/app.hpp"
#include "fake_web.hpp"
#include "recording_shell.hpp"
#include "temp_home.hpp"

namespace kelvarinth::app {
namespace {

using nlohmann::json;

// Must not be blank: App::syncReady treats a blank key as sync switched off, and then no lock is
// asked and nothing is queued for the service.
const std::string kKey = "0123456789abcdef0123456789abcdef0123456789abcdef";

// One running App with its own home, shell and web service. Members are built in this order and
// destroyed in reverse, so the home and the service exist before the App starts and outlast it.
struct Started {
  testsupport::TempHome home;
  testsupport::RecordingShell shell;
  fakes::FakeWeb web;
  std::unique_ptr<App> app;

  // The answers are set before startup, so the service can already take a profile, an
  // acknowledgement or a lock. The pull has no answer here; the case that needs one sets it.
  Started() {
    web.Set("POST", "/api/sync/push.php", fakes::Answer::Json({{"ok", true}}));
    web.Set("POST", "/api/sync/ack.php", fakes::Answer::Json({{"ok", true}}));
    web.Set("POST", "/api/sync/lock.php", fakes::Answer::Json({{"ok", true}}));
    app = std::make_unique<App>(shell, Deployment{web.BaseURL(), kKey, "", ""});
    app->startup();
  }
};

candidate::Reference ref(std::string name) {
  candidate::Reference r;
  r.Name = std::move(name);
  return r;
}

// Keeps the list's order and compares by name alone, so a check does not depend on the other
// fields of a reference.
std::vector<std::string> refNames(const candidate::Candidate& c) {
  std::vector<std::string> out;
  for (const auto& r : c.References) out.push_back(r.Name);
  return out;
}

TEST(StaleSave, WhatWasWrittenSinceSurvivesTheEditorsSave) {
  struct Case {
    const char* name;
    // Runs between the editor's read and its save, and has to change the card's version.
    std::function<void(Started&, std::int64_t id)> elsewhere;
    std::function<void(candidate::Candidate&)> edit;
    // Whether the save carries the card as it was opened, which lets the merge tell the editor's
    // changes from old values.
    bool sendBase;
    const char* error;  // "" = saved
    // Gets the card read afresh after the save, whether it was accepted or refused.
    std::function<void(const candidate::Candidate&)> check;
  };
  const Case cases[] = {
      {"a status set elsewhere", [](Started& s, std::int64_t id) { s.app->FreezeCandidate(id); },
       [](candidate::Candidate& c) { c.City = "Haifa"; }, true, "",
       [](const candidate::Candidate& c) {
         EXPECT_EQ(c.Status, "frozen");
         EXPECT_EQ(c.City, "Haifa");
       }},
      {"a workflow step", [](Started& s, std::int64_t id) {
         // The partner has no ExternalID, so lockWebCards asks the service for a lock on the
         // opened card only.
         candidate::Candidate partner;
         partner.FirstName = "Partner";
         s.app->StartMeetings(id, s.app->UpsertCandidate(partner).ID, 60);
       },
       [](candidate::Candidate& c) { c.Hobbies = "chess"; }, true, "",
       [](const candidate::Candidate& c) {
         EXPECT_EQ(c.Status, "in_meetings");
         EXPECT_EQ(c.Hobbies, "chess");
       }},
      {"references written elsewhere", [](Started& s, std::int64_t id) {
         // Read just before it is written, so this save starts from the current version and passes
         // without a Base.
         candidate::Candidate other = s.app->GetCandidate(id);
         other.References = {ref("Rina")};
         s.app->UpsertCandidate(other);
       },
       [](candidate::Candidate& c) { c.Hobbies = "chess"; }, true, "",
       [](const candidate::Candidate& c) {
         EXPECT_EQ(refNames(c), std::vector<std::string>{"Rina"});
         EXPECT_EQ(c.Hobbies, "chess");
       }},
      {"a sync pass", [](Started& s, std::int64_t) {
         // The publicId equals the ExternalID given to the card below, which ties this profile to
         // it.
         s.web.Set("GET", "/api/sync/pull.php",
                   fakes::Answer::Json({{"ok", true},
                                        {"serverTime", "2030-01-01 00:00:00"},
                                        {"candidates", json::array({{{"publicId", "w1"},
                                                                     {"firstName", "Dina"},
                                                                     {"lastName", "Cohen"},
                                                                     {"hobbies", "music"},
                                                                     {"status", "married"},
                                                                     {"updatedAt", "2030-01-01 00:00:00"}}})}}));
         s.app->SyncNow();
       },
       [](candidate::Candidate& c) { c.City = "Haifa"; }, true, "",
       [](const candidate::Candidate& c) {
         // Hobbies was empty both when opened and in the editor's copy, so the pulled value stays;
         // City differs only in the editor's copy, so that one is written.
         EXPECT_EQ(c.Hobbies, "music");
         EXPECT_EQ(c.Status, "married");
         EXPECT_EQ(c.City, "Haifa");
       }},
      {"both changed the same field", [](Started& s, std::int64_t id) {
         // City goes from empty to Eilat here and from empty to Haifa in the editor. Hobbies has
         // no conflict, yet it must not be saved either.
         candidate::Candidate other = s.app->GetCandidate(id);
         other.City = "Eilat";
         s.app->UpsertCandidate(other);
       },
       [](candidate::Candidate& c) {
         c.City = "Haifa";
         c.Hobbies = "chess";
       },
       true, "this card was changed elsewhere since you opened it",
       [](const candidate::Candidate& c) {
         EXPECT_EQ(c.City, "Eilat");
         EXPECT_EQ(c.Hobbies, "") << "a refused save writes nothing";
       }},
      {"both changed the references", [](Started& s, std::int64_t id) {
         // The list counts as one field: Rina here and Yael in the editor are refused, not joined
         // into one list.
         candidate::Candidate other = s.app->GetCandidate(id);
         other.References = {ref("Rina")};
         s.app->UpsertCandidate(other);
       },
       [](candidate::Candidate& c) { c.References = {ref("Yael")}; }, true,
       "this card was changed elsewhere since you opened it",
       [](const candidate::Candidate& c) { EXPECT_EQ(refNames(c), std::vector<std::string>{"Rina"}); }},
      {"a stale save that brings no base", [](Started& s, std::int64_t id) { s.app->FreezeCandidate(id); },
       [](candidate::Candidate& c) { c.City = "Haifa"; }, false,
       "this card was changed elsewhere since you opened it",
       [](const candidate::Candidate& c) {
         // The same two changes merge in the first case. Without a Base nothing shows that the
         // editor left the status alone, so the whole save is refused.
         EXPECT_EQ(c.Status, "frozen");
         EXPECT_EQ(c.City, "");
       }},
      {"an older caller without a version saves as it always did",
       [](Started& s, std::int64_t id) { s.app->FreezeCandidate(id); },
       [](candidate::Candidate& c) {
         // Zero switches the staleness check off, so the card is written whole.
         c.Version = 0;
         c.City = "Haifa";
       },
       false, "",
       [](const candidate::Candidate& c) {
         // The status the editor had read overwrites the freeze: the price of saving without a
         // version.
         EXPECT_EQ(c.Status, "active");
         EXPECT_EQ(c.City, "Haifa");
       }},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // A new App for each case, so cards and web answers of one case cannot reach the next.
    Started s;
    // City, hobbies and references stay empty, so a value found there later came from the case
    // itself.
    candidate::Candidate card;
    card.FirstName = "Dina";
    card.LastName = "Cohen";
    card.ExternalID = "w1";
    const std::int64_t id = s.app->UpsertCandidate(card).ID;
    const candidate::Candidate opened = s.app->GetCandidate(id);  // the editor opens the card

    tc.elsewhere(s, id);
    // With an unchanged version the save would not be stale and the case would prove nothing. A
    // failure here ends the whole test, not just this case.
    ASSERT_NE(s.app->GetCandidate(id).Version, opened.Version) << "the other write renewed the version";

    // Carries the version from the opening along with the fields.
    candidate::Candidate mine = opened;
    tc.edit(mine);
    // Taken from the untouched card, not from the edited one, or no field would look changed.
    if (tc.sendBase) mine.Base = std::make_shared<const candidate::Candidate>(opened);
    // Stays empty when the save passes, so one comparison catches both an unexpected refusal and a
    // missing one.
    std::string error;
    try {
      s.app->UpsertCandidate(mine);
    } catch (const Error& e) {
      error = e.what();
    }
    EXPECT_EQ(error, tc.error);
    tc.check(s.app->GetCandidate(id));
  }
}

// A save from the current version goes through as sent, and the version it returns is the
// one to save from next: an editor that keeps saving is never refused by its own writes.
TEST(StaleSave, SavesFromTheCurrentVersionFollowOneAnother) {
  Started s;
  candidate::Candidate c;
  c.FirstName = "Dina";
  c = s.app->UpsertCandidate(c);
  EXPECT_EQ(c.Version, 1);
  for (const char* city : {"Haifa", "Eilat", "Safed"}) {
    // Copied before City changes, so the base holds the city of the previous round.
    const auto base = std::make_shared<const candidate::Candidate>(c);
    c.City = city;
    c.Base = base;
    // The result must replace the card: kept at version 1, the second round would be a stale save
    // against version 2.
    c = s.app->UpsertCandidate(c);
    EXPECT_EQ(c.City, city);
  }
  // One for the creation and one for each of the three cities: 1, 2, 3, 4. The stored card must
  // agree with the returned one.
  EXPECT_EQ(c.Version, 4);
  EXPECT_EQ(s.app->GetCandidate(c.ID).Version, 4);
}

}  // namespace
}  // namespace kelvarinth::app
