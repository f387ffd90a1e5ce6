/*
 * Registers the operations on candidate cards and their photos. Most handlers pass converted
 * arguments straight to the app; the search differs, as it writes its answer as JSON text itself
 * and picks between two shapes.
 */
#include "bridge/bindings.hpp"
#include "candidate/json_writer.hpp"

namespace kelvarinth::bridge {

void bindRecords(Table& t, app::App& a) {
  t.Add("GetCandidate", [&a](std::int64_t id) { return a.GetCandidate(id); });
  t.Add("UpsertCandidate", [&a](candidate::Candidate c) { return a.UpsertCandidate(std::move(c)); });
  t.Add("DeleteCandidate", [&a](std::int64_t id) { a.DeleteCandidate(id); });
  t.Add("SetCandidateStatus", [&a](std::int64_t id, std::string status) { a.SetCandidateStatus(id, status); });
  t.Add("FreezeCandidate", [&a](std::int64_t id) { a.FreezeCandidate(id); });
  t.Add("UnfreezeCandidate", [&a](std::int64_t id) { a.UnfreezeCandidate(id); });
  // Without a page the answer is the whole list, as it always was; with one it is
  // {"rows": [...], "total": N}, the total only when it was asked for.
  t.Add("SearchCandidates", [&a](candidate::SearchFilter f) {
    // The rows are appended straight to the answer's text, without building a JSON tree for the
    // list first.
    RawJSON out;
    if (!f.Page) {
      candidate::AppendJSON(out.text, a.SearchCandidates(f));
      return out;
    }
    const app::App::SearchPageResult page = a.SearchCandidatesPage(f);
    // The keys are fixed text, so they need no escaping. Two rows of five with a total give
    // {"rows":[...],"total":5}.
    out.text = "{\"rows\":";
    candidate::AppendJSON(out.text, page.rows);
    // An unset total leaves the key out, so a caller can tell "not counted" from a count of 0.
    if (page.total) out.text += ",\"total\":" + std::to_string(*page.total);
    out.text += "}";
    return out;
  });
  t.Add("ListFieldOptions", [&a] { return a.ListFieldOptions(); });
  t.Add("FindDuplicates", [&a](candidate::Candidate card) { return a.FindDuplicates(card); });
  t.Add("HebrewFromDate", [&a](std::string date) { return a.HebrewFromDate(date); });
  t.Add("ListCandidatePhotos", [&a](std::int64_t id) { return a.ListCandidatePhotos(id); });
  t.Add("AddCandidatePhotoBase64", [&a](std::int64_t id, std::string fileName, std::string image) {
    return a.AddCandidatePhotoBase64(id, fileName, image);
  });
  t.Add("DeleteCandidatePhoto", [&a](std::int64_t id) { a.DeleteCandidatePhoto(id); });
}

}  // namespace kelvarinth::bridge
