#include <map>

#include "app/app.hpp"
#include "candidate/dates.hpp"
#include "candidate/trim.hpp"
#include "photos/base64.hpp"

namespace kelvarinth::app {

namespace {

bool isTakenStatus(const std::string& s) {
  return s == candidate::StatusInMeetings || s == candidate::StatusEngaged;
}

}  // namespace

candidate::Repo& App::cand() {
  if (!cand_) throw Error("database not available");
  return *cand_;
}

pairs::Repo& App::pairRepo() {
  if (!pairs_) throw Error("database not available");
  return *pairs_;
}

void App::attachPhotos(candidate::Candidate& c) {
  c.Photos.emplace();
  if (!photos_) return;
  try {
    c.Photos = photos_->List(c.ID);
  } catch (const std::exception&) {
    // A card without its pictures is still worth showing.
  }
}

candidate::Candidate App::GetCandidate(std::int64_t id) {
  candidate::Candidate c = cand().Get(id);
  attachPhotos(c);
  return c;
}

candidate::Candidate App::UpsertCandidate(candidate::Candidate c) {
  candidate::Candidate stored;
  {
    // The profile for the web service commits with the save and goes out from the outbox,
    // so the save never waits for the service.
    store::WriteScope change(db());
    stored = cand().Upsert(std::move(c));
    queueProfile(stored);
    change.Commit();
  }
  sendOutbox();
  attachPhotos(stored);
  return stored;
}

void App::DeleteCandidate(std::int64_t id) {
  // The row goes first, so a delete that fails keeps the card whole with its photos; the
  // cascade takes the photo rows, and the files named by them are removed afterwards.
  std::vector<std::string> files;
  if (photos_) {
    try {
      files = photos_->FileNames(id);
    } catch (const std::exception&) {
    }
  }
  {
    // The cascade ends the card's pairs: a workflow step must not be halfway through them.
    std::lock_guard lock(workflowMu_);
    cand().Delete(id);
  }
  if (photos_) photos_->RemoveFiles(id, files);
}

void App::SetCandidateStatus(std::int64_t id, const std::string& status) {
  std::lock_guard lock(workflowMu_);
  cand().SetStatus(id, status);
}

void App::FreezeCandidate(std::int64_t id) { SetCandidateStatus(id, candidate::StatusFrozen); }

void App::UnfreezeCandidate(std::int64_t id) { SetCandidateStatus(id, candidate::StatusActive); }

// Puts the pair table's word on every listed card: its partner and the status the pairs give
// it, written back where the card disagrees. Rows are cards or search rows alike.
template <class Row>
void App::repairFromPairs(std::vector<Row>& list) {
  // The repair reads the pair table and writes statuses as one step of the workflow, or a
  // pair that moves on in between would be undone on its cards.
  std::lock_guard lock(workflowMu_);
  std::map<std::int64_t, pairs::ActivePartner> partners;
  try {
    partners = pairRepo().ActivePartnerMap();
  } catch (const std::exception&) {
    return;
  }
  // Each partner's name is worked out once; partners in the list itself need no read.
  std::map<std::int64_t, std::string> names;
  for (const auto& c : list) {
    if (partners.contains(c.ID)) {
      std::string name = candidate::TrimSpace(c.FirstName + " " + c.LastName);
      names.emplace(c.ID, name.empty() ? "#" + std::to_string(c.ID) : std::move(name));
    }
  }
  auto nameOf = [&](std::int64_t partnerID) -> const std::string& {
    auto it = names.find(partnerID);
    if (it != names.end()) return it->second;
    std::string name;
    try {
      const candidate::Candidate partner = cand().Get(partnerID);
      name = candidate::TrimSpace(partner.FirstName + " " + partner.LastName);
    } catch (const std::exception&) {
    }
    if (name.empty()) name = "#" + std::to_string(partnerID);
    return names.emplace(partnerID, std::move(name)).first->second;
  };

  for (auto& c : list) {
    const auto it = partners.find(c.ID);
    if (it != partners.end()) {
      c.MatchPartnerID = it->second.PartnerID;
      c.MatchPairStatus = it->second.Status;
      c.MatchPartnerName = nameOf(it->second.PartnerID);
      // Its web lock may still fail: the cards take the pair's status when it stands.
      if (pendingWith(c.ID, it->second.PartnerID)) continue;
    }
    const std::string should = statusByPairs(c.Status, it == partners.end() ? nullptr : &it->second);
    if (should == c.Status) continue;
    // The list was read before the lock: judge by the card as it is now.
    try {
      const std::string current = cand().Get(c.ID).Status;
      const std::string now = statusByPairs(current, it == partners.end() ? nullptr : &it->second);
      if (now != current) cand().SetStatus(c.ID, now);
      c.Status = now;
    } catch (const std::exception&) {
    }
  }
}

std::vector<candidate::Candidate> App::SearchCandidates(const candidate::SearchFilter& filter) {
  auto list = cand().Search(filter);
  repairFromPairs(list);
  return list;
}

App::SearchPageResult App::SearchCandidatesPage(const candidate::SearchFilter& filter) {
  if (!filter.Page) throw Error("page: missing");
  const candidate::SearchPage& page = *filter.Page;
  auto rows = cand().SearchRows(filter);
  // Sorting by status must see the statuses the pairs give.
  repairFromPairs(rows);
  candidate::SortSearchRows(rows, page);
  SearchPageResult out;
  if (page.WithTotal) out.total = static_cast<std::int64_t>(rows.size());
  const std::size_t from = std::min(rows.size(), static_cast<std::size_t>(page.Offset));
  const std::size_t to = std::min(rows.size(), from + static_cast<std::size_t>(page.Limit));
  std::vector<std::int64_t> ids;
  for (std::size_t i = from; i < to; ++i) ids.push_back(rows[i].ID);
  out.rows = cand().GetMany(ids);
  // The page's cards carry what the repair worked out on their rows.
  for (std::size_t i = 0, k = from; i < out.rows.size() && k < to; ++k) {
    if (rows[k].ID != out.rows[i].ID) continue;  // deleted in between
    candidate::Candidate& c = out.rows[i++];
    c.Status = rows[k].Status;
    c.MatchPartnerID = rows[k].MatchPartnerID;
    c.MatchPartnerName = rows[k].MatchPartnerName;
    c.MatchPairStatus = rows[k].MatchPairStatus;
  }
  return out;
}

// The pair table is the truth: a card in a running pair is "in_meetings" or "engaged", a
// card in none is not, unless the matchmaker froze it or it is married.
std::string App::statusByPairs(const std::string& status, const pairs::ActivePartner* partner) {
  if (status == candidate::StatusFrozen || status == candidate::StatusMarried) return status;
  if (partner != nullptr) {
    return partner->Status == pairs::StatusInterested ? candidate::StatusEngaged : candidate::StatusInMeetings;
  }
  return isTakenStatus(status) ? candidate::StatusActive : status;
}

candidate::FieldOptions App::ListFieldOptions() { return cand().DistinctFieldOptions(); }

std::vector<candidate::Duplicate> App::FindDuplicates(const candidate::Candidate& card) {
  return cand().FindDuplicates(card);
}

std::string App::HebrewFromDate(const std::string& date) { return candidate::HebrewFromBirthDate(date); }

std::vector<photos::Photo> App::ListCandidatePhotos(std::int64_t candidateID) {
  if (!photos_) return {};
  return photos_->List(candidateID);
}

photos::Photo App::AddCandidatePhotoBase64(std::int64_t candidateID, const std::string& fileName,
                                           const std::string& image) {
  if (!photos_) throw Error("photos not available");
  std::string_view payload = image;
  // A data URL ("data:image/png;base64,...") carries its bytes after the first comma.
  if (const auto comma = payload.find(','); comma != std::string_view::npos &&
                                            payload.substr(0, comma).find("base64") != std::string_view::npos) {
    payload.remove_prefix(comma + 1);
  }
  photos::Photo stored = photos_->Add(candidateID, fileName, photos::Base64Decode(payload));
  if (photoCopies_) photoCopies_->Make(candidateID, stored.Filename);
  // The page shows the photo by its address, as a display copy; the original stays here.
  stored.DataURL.clear();
  return stored;
}

std::optional<shell::PhotoFile> App::PhotoForPage(std::int64_t photoID, const std::string& size) {
  const auto wanted = photos::DisplaySizeNamed(size);
  if (!photos_ || !wanted) return std::nullopt;
  try {
    auto file = photos_->Display(photoID, *wanted);
    return shell::PhotoFile{file.path.string(), std::move(file.mediaType)};
  } catch (const NotFound&) {
    return std::nullopt;
  } catch (const std::exception& e) {
    shell_.LogWarning("photo " + std::to_string(photoID) + ": " + e.what());
    return std::nullopt;
  }
}

void App::DeleteCandidatePhoto(std::int64_t photoID) {
  if (!photos_) throw Error("photos not available");
  photos_->Delete(photoID);
}

}  // namespace kelvarinth::app
