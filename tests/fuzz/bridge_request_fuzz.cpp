// The page's call as the bridge reads it: the body's JSON (nesting limit included), the
// request's shape, then the arguments decoded into the parameter types of the real
// operations and the result encoded back.
#include <cstdint>
#include <string_view>

#include "bridge/table.hpp"
#include "candidate/candidate.hpp"
#include "candidate/search_filter.hpp"
#include "match/engine.hpp"
#include "meetings/meeting.hpp"
#include "syncweb/settings.hpp"

namespace {

using namespace kelvarinth;

bridge::Table makeTable() {
  bridge::Table t;
  t.Add("UpsertCandidate", [](candidate::Candidate c) { return c; });
  t.Add("SearchCandidates", [](candidate::SearchFilter f) { return f; });
  t.Add("SuggestMatches", [](std::int64_t id, match::SuggestOptions o) {
    (void)id;
    return o;
  });
  t.Add("UpsertMeeting", [](meetings::Meeting m) { return m; });
  t.Add("SaveSyncSettings", [](syncweb::Settings s) { return s; });
  t.Add("RejectPair", [](std::int64_t, std::int64_t, std::string reason, std::string notes) { return reason + notes; });
  t.Add("AddCandidatePhotoBase64", [](std::int64_t, std::string name, std::string image) { return name.size() + image.size(); });
  t.Add("SetFlags", [](bool b, double d, std::vector<std::int64_t> ids) { return b ? d : static_cast<double>(ids.size()); });
  t.Add("AppInfo", [] {});
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bridge::Table table = makeTable();
  bridge::Request call;
  try {
    call = bridge::ReadRequest(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const bridge::RequestError& e) {
    (void)bridge::RequestErrorEnvelope(e);
    return 0;
  }
  // Never throws: every failure is an {"ok": false} envelope.
  (void)table.EnvelopeText(call.op, call.args);
  return 0;
}
