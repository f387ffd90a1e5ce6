/*
 * Lists, stores and deletes meetings through one repository, reached by meetingRepo(), which
 * throws when it is absent instead of handing out a null reference.
 */
#include "app/app.hpp"

namespace kelvarinth::app {

meetings::Repo& App::meetingRepo() {
  if (!meetings_) throw Error("database not available");
  return *meetings_;
}

std::vector<meetings::Meeting> App::ListMeetings(std::int64_t pairID) { return meetingRepo().ListByPair(pairID); }

meetings::Meeting App::UpsertMeeting(meetings::Meeting m) { return meetingRepo().Upsert(std::move(m)); }

void App::DeleteMeeting(std::int64_t meetingID) { meetingRepo().Delete(meetingID); }

}  // namespace kelvarinth::app
