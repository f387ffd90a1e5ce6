/*
 * Sends the sync and photo requests and turns the answers into results or exceptions. Service
 * calls go through doRequest, which copies the settings, refuses to run when sync is not usable
 * and returns the status unjudged; the calling method then picks the exception. Photo downloads
 * build their request in downloadRequest instead and skip that check. Two mutexes keep the
 * settings consistent: writeMu_ is taken first and spans the file write, while mu_ is held briefly
 * for the fields in memory.
 */
#include "syncweb/client.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>

#include "error/error.hpp"
#include "syncweb/errors.hpp"
#include "syncweb/http.hpp"
#include "syncweb/json_reader.hpp"

namespace kelvarinth::syncweb {
namespace {

bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n\v\f") == std::string::npos; }

std::string join(const std::vector<std::string>& items, char sep) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += sep;
    out += items[i];
  }
  return out;
}

// The operation's failure text: the status and the whole answer as read.
[[noreturn]] void failStatus(const char* what, const Client::Answer& a) {
  throw HttpFailure(fmt::format("{} failed: HTTP {}: {}", what, a.status, a.body), a.status);
}

}  // namespace

Client::Client(Settings settings, std::filesystem::path path, std::chrono::milliseconds timeout)
    : timeout_(timeout), path_(std::move(path)), settings_(std::move(settings)) {}

Settings Client::GetSettings() const {
  std::lock_guard lock(mu_);
  return settings_;
}

std::string Client::InstanceID() const {
  std::lock_guard lock(mu_);
  return instanceId_;
}

void Client::SetInstanceID(std::string id) {
  std::lock_guard lock(mu_);
  instanceId_ = std::move(id);
}

void Client::ReplaceSettings(const std::function<Settings(const Settings&)>& next) {
  // Held from the read to the swap, so no other writer can change the record that next starts
  // from. The mutex is not recursive: next may call GetSettings, but calling ReplaceSettings or
  // PersistSince from it would lock the same mutex twice.
  std::lock_guard writing(writeMu_);
  const Settings updated = next(GetSettings());
  SaveSettings(path_, updated);
  std::lock_guard lock(mu_);
  settings_ = updated;
}

void Client::PersistSince(const std::string& mark) {
  if (mark.empty()) return;
  std::lock_guard writing(writeMu_);
  // The copy is taken inside the short lock and written after it, so readers of the settings do
  // not wait for the disk.
  Settings snapshot;
  {
    std::lock_guard lock(mu_);
    settings_.since = mark;
    snapshot = settings_;
  }
  SaveSettings(path_, snapshot);
}

bool Client::enabledFor(const Settings& s) { return s.enabled && !blank(s.apiKey) && !blank(s.baseUrl); }

bool Client::enabled() const { return enabledFor(GetSettings()); }

std::string Client::urlFor(const Settings& s, const std::string& path, const Query& query) {
  // A base ending in "root//" joined with "/x" gives "root/x"; the path must bring its own leading
  // slash.
  std::string base = s.baseUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  std::string out = base + path;
  if (!query.empty()) out += "?" + FormEncode(query);
  return out;
}

std::string Client::url(const std::string& path, const Query& query) const {
  return urlFor(GetSettings(), path, query);
}

Client::Answer Client::doRequest(const std::string& method, const std::string& path, const Query& query,
                                 const std::optional<nlohmann::json>& body) {
  const Settings s = GetSettings();
  // Thrown before a request is built, so with sync off or a blank key or base nothing is sent.
  if (!enabledFor(s)) throw Error("sync disabled or missing api key");
  HttpRequest req;
  req.method = method;
  req.url = urlFor(s, path, query);
  req.timeout = timeout_;
  req.maxBody = kMaxAnswerBytes;
  req.headers.emplace_back("User-Agent", kUserAgent);
  if (body) {
    req.body = DumpCompact(*body);
    req.headers.emplace_back("Content-Type", "application/json");
  }
  // Whatever identifies us or this installation is for the service alone: a redirect to
  // another origin gets neither the key nor the instance identifier.
  req.originHeaders.emplace_back("X-Api-Key", s.apiKey);
  if (const std::string iid = InstanceID(); !blank(iid)) req.originHeaders.emplace_back("X-Instance-Id", iid);
  req.originHeadersFor = OriginOf(req.url);
  req.cancelled = cancelled_;
  HttpResponse r = Perform(req);
  // An HTTP error is returned like any other answer, because 409 means different things to
  // different callers.
  return Answer{std::move(r.body), r.status};
}

// doRequest and downloadRequest read cancelled_ without a lock, so set it before other threads use
// the client.
void Client::SetCancel(std::function<bool()> cancelled) { cancelled_ = std::move(cancelled); }

PullResult Client::Pull() {
  Query query;
  // Without a mark the parameter is left out, so the URL ends at the path.
  if (const std::string since = GetSettings().since; !since.empty()) query["since"] = since;
  const Answer a = doRequest("GET", "/api/sync/pull.php", query, std::nullopt);
  if (a.status >= 400) failStatus("pull", a);
  return DecodePullResult(ParseJSON(a.body));
}

void Client::Ack(const std::vector<std::string>& publicIds) {
  if (publicIds.empty()) return;
  const Answer a = doRequest("POST", "/api/sync/ack.php", {}, nlohmann::json{{"publicIds", publicIds}});
  if (a.status >= 400) failStatus("ack", a);
}

void Client::Lock(const std::string& publicId, const std::string& partnerPublicId, const std::string& pairId) {
  const nlohmann::json body{{"pairId", pairId}, {"partnerPublicId", partnerPublicId}, {"publicId", publicId}};
  const Answer a = doRequest("POST", "/api/sync/lock.php", {}, body);
  // Must come before the general check, which also matches 409 and would hide the conflict behind
  // an HttpFailure.
  if (a.status == 409) throw LockError(a.body);
  if (a.status >= 400) failStatus("lock", a);
}

void Client::SetStatus(const std::string& publicId, const std::string& status, const std::string& pairId) {
  const nlohmann::json body{{"pairId", pairId}, {"publicId", publicId}, {"status", status}};
  const Answer a = doRequest("POST", "/api/sync/status.php", {}, body);
  if (a.status == 409) throw LockError(a.body);
  if (a.status >= 400) failStatus("status", a);
}

void Client::PushProfile(const nlohmann::json& profile) {
  const Answer a = doRequest("POST", "/api/sync/push.php", {}, profile);
  if (a.status == 409) throw PushConflict(a.body);
  if (a.status >= 400) failStatus("push", a);
}

std::map<std::string, std::string> Client::FetchStatuses(const std::vector<std::string>& publicIds) {
  std::map<std::string, std::string> out;
  if (publicIds.empty()) return out;
  // The ids travel as one value: a and b become "a,b", whose comma FormEncode writes as %2C.
  const Answer a = doRequest("GET", "/api/sync/status.php", {{"ids", join(publicIds, ',')}}, std::nullopt);
  if (a.status >= 400) failStatus("status get", a);
  for (auto& [id, status] : DecodeStatuses(ParseJSON(a.body))) out[id] = std::move(status);
  return out;
}

HttpRequest Client::downloadRequest(const std::string& address, std::chrono::milliseconds timeout) const {
  const Settings s = GetSettings();
  HttpRequest req;
  req.url = address;
  // A caller can shorten the client's limit but not extend it: 60 s against 25 s stays 25 s.
  req.timeout = std::min(timeout, timeout_);
  req.maxBody = kMaxPhotoBytes;
  // The callers report just the status of a failed download, so its body is not needed.
  req.readErrorBody = false;
  req.cancelled = cancelled_;
  req.headers.emplace_back("User-Agent", kUserAgent);
  if (!s.apiKey.empty()) {
    // A photo address comes from the service's answer and may point anywhere; the key
    // is only for the service itself.
    req.originHeaders.emplace_back("X-Api-Key", s.apiKey);
    // Taken from the configured base, not from the address, so that a foreign address does not
    // match and gets no key.
    req.originHeadersFor = OriginOf(urlFor(s, "/", {}));
  }
  return req;
}

std::string Client::Download(const std::string& address) {
  HttpResponse r = Perform(downloadRequest(address, timeout_));
  if (r.status >= 400) throw Error(fmt::format("download HTTP {}", r.status));
  return std::move(r.body);
}

void Client::DownloadToFile(const std::string& address, const std::filesystem::path& file,
                            std::chrono::milliseconds timeout) {
  HttpRequest req = downloadRequest(address, timeout);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) throw Error(fmt::format("download: cannot write {}", file.string()));
  req.sink = [&out](std::string_view piece) { return static_cast<bool>(out.write(piece.data(), piece.size())); };
  const HttpResponse r = Perform(req);
  // Closing flushes the last buffered bytes; a full disk may show up only now, so the stream is
  // tested after it.
  out.close();
  if (r.status >= 400) throw Error(fmt::format("download HTTP {}", r.status));
  if (!out) throw Error(fmt::format("download: cannot write {}", file.string()));
  // A cut file would be stored as a broken picture.
  if (r.truncated) throw Error(fmt::format("download: larger than {} bytes", kMaxPhotoBytes));
}

}  // namespace kelvarinth::syncweb
