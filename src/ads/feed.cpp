/*
 * Asks a web service for its ad feed and turns the JSON answer into a Config, which to_json writes
 * out again with English keys. Fetch drives a live request: it settles the user agent, the
 * application key and the instance ID in that order, since each may depend on the one before,
 * builds the request URL from them and passes the body to DecodeFeed. DecodeFeed needs only the
 * text and the base address, so it also works without a request.
 */
#include "ads/feed.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "error/error.hpp"
#include "syncweb/form.hpp"
#include "syncweb/http.hpp"
#include "syncweb/json_reader.hpp"

namespace kelvarinth::ads {
namespace {

constexpr std::size_t kMaxFeedBytes = 1u << 20;  // 1 MiB
constexpr std::chrono::seconds kDefaultTimeout{12};

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

std::string trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n\v\f");
  if (b == std::string_view::npos) return "";
  const auto e = s.find_last_not_of(" \t\r\n\v\f");
  return std::string(s.substr(b, e - b + 1));
}

// Copies one part of the URL, then frees libcurl's buffer with curl_free. A part that is absent,
// such as the query of a plain address, comes back as an empty string rather than an error.
std::string getPart(CURLU* u, CURLUPart part) {
  char* out = nullptr;
  if (curl_url_get(u, part, &out, 0) != CURLUE_OK || out == nullptr) return "";
  std::string s(out);
  curl_free(out);
  return s;
}

// The feed address with "app", "iid" and "ver" added to whatever query it has, all keys
// in ascending order.
std::string feedRequestURL(const std::string& feedURL, const std::string& app, const std::string& iid,
                           const std::string& version) {
  Url u(curl_url());
  if (!u) throw Error("ads: out of memory");
  if (const CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, feedURL.c_str(), 0); rc != CURLUE_OK) {
    throw Error(fmt::format("parse \"{}\": {}", feedURL, curl_url_strerror(rc)));
  }
  syncweb::Query query;
  const std::string existing = getPart(u.get(), CURLUPART_QUERY);
  // A repeated key keeps its last value, because the pairs go into a map. For "a=1&&b", a gets
  // "1", the empty piece is skipped, and b, which has no '=', gets an empty value.
  for (std::size_t start = 0; start < existing.size();) {
    std::size_t end = existing.find('&', start);
    if (end == std::string::npos) end = existing.size();
    const std::string_view pair(existing.data() + start, end - start);
    if (!pair.empty()) {
      const auto eq = pair.find('=');
      query[syncweb::QueryUnescape(pair.substr(0, eq))] =
          eq == std::string_view::npos ? "" : syncweb::QueryUnescape(pair.substr(eq + 1));
    }
    start = end + 1;
  }
  // Set after the existing pairs, so that these values replace any of the same name in the feed
  // address. A blank version or iid adds nothing and leaves such a pair as it was.
  query["app"] = app;
  if (!version.empty()) query["ver"] = version;
  if (!iid.empty()) query["iid"] = iid;
  const std::string encoded = syncweb::FormEncode(query);
  curl_url_set(u.get(), CURLUPART_QUERY, encoded.c_str(), 0);
  return getPart(u.get(), CURLUPART_URL);
}

Config decodeFeed(const nlohmann::json& doc, const std::string& baseURL) {
  using syncweb::ReadBool;
  using syncweb::ReadInt;
  using syncweb::ReadText;
  syncweb::ExpectObject(doc, "feed");
  Config c;
  ReadInt(doc, "מרווח_דקות", c.IntervalMinutes);
  // A count that ReadInt leaves at its initial 0 is caught here together with zero and negative
  // values: -3 becomes 5.
  if (c.IntervalMinutes <= 0) c.IntervalMinutes = 5;
  if (const auto it = doc.find("פרסומות"); it != doc.end() && !it->is_null()) {
    if (!it->is_array()) throw syncweb::JsonError("פרסומות: expected a list");
    for (std::size_t i = 0; i < it->size(); ++i) {
      const auto& ad = (*it)[i];
      const std::string where = fmt::format("פרסומות[{}]", i);
      syncweb::ExpectObject(ad, where);
      std::string image, link, title;
      ReadText(ad, "תמונה", image, where);
      ReadText(ad, "קישור", link, where);
      ReadText(ad, "כותרת", title, where);
      image = trim(image);
      // Tested after all three fields are read, so a wrongly typed link fails the whole feed even
      // if the ad would be dropped for its blank image.
      if (image.empty()) continue;
      c.Items.push_back(Item{absoluteURL(baseURL, image), absoluteURL(baseURL, trim(link)), trim(title)});
    }
  }
  if (const auto it = doc.find("עדכון"); it != doc.end() && !it->is_null()) {
    syncweb::ExpectObject(*it, "עדכון");
    ReadBool(*it, "יש_חדש", c.Update.HasUpdate, "עדכון");
    ReadText(*it, "גרסה_נוכחית", c.Update.ClientVersion, "עדכון");
    ReadText(*it, "גרסה_אחרונה", c.Update.LatestVersion, "עדכון");
    ReadText(*it, "הודעה", c.Update.Message, "עדכון");
    ReadText(*it, "קישור", c.Update.URL, "עדכון");
    c.Update.ClientVersion = trim(c.Update.ClientVersion);
    c.Update.LatestVersion = trim(c.Update.LatestVersion);
    c.Update.Message = trim(c.Update.Message);
    // Unlike the ad links, this address is only trimmed and not resolved: "dl/setup.exe" stays
    // relative.
    c.Update.URL = trim(c.Update.URL);
  }
  return c;
}

}  // namespace

void to_json(nlohmann::json& j, const Item& item) {
  j = nlohmann::json{{"image", item.Image}, {"link", item.Link}, {"title", item.Title}};
}

void to_json(nlohmann::json& j, const Update& u) {
  j = nlohmann::json{{"hasUpdate", u.HasUpdate},
                     {"clientVersion", u.ClientVersion},
                     {"latestVersion", u.LatestVersion},
                     {"message", u.Message},
                     {"url", u.URL}};
}

void to_json(nlohmann::json& j, const Config& c) {
  j = nlohmann::json{{"intervalMinutes", c.IntervalMinutes}, {"items", nlohmann::json::array()}, {"update", c.Update}};
  for (const auto& item : c.Items) j["items"].push_back(item);
}

std::string absoluteURL(const std::string& base, const std::string& address) {
  const std::string ref = trim(address);
  if (ref.empty()) return "";
  if (ref.starts_with("http://") || ref.starts_with("https://")) return ref;
  Url u(curl_url());
  // Without a usable base there is nothing to resolve against, so the trimmed reference goes back
  // as it is. CURLU_NON_SUPPORT_SCHEME also admits schemes this libcurl was not built for.
  if (!u || curl_url_set(u.get(), CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return ref;
  // Given a handle that holds the base, libcurl resolves a relative reference against it.
  if (curl_url_set(u.get(), CURLUPART_URL, ref.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) != CURLUE_OK) {
    return ref;
  }
  const std::string resolved = getPart(u.get(), CURLUPART_URL);
  return resolved.empty() ? ref : resolved;
}

Config DecodeFeed(std::string_view body, const std::string& baseURL) {
  try {
    // Malformed JSON and fields of the wrong type both arrive as JsonError and leave as Error with
    // the "ads json" prefix.
    return decodeFeed(syncweb::ParseJSON(body), baseURL);
  } catch (const syncweb::JsonError& e) {
    throw Error(Wrapped("ads json", e.what()));
  }
}

Config Fetch(const FeedOptions& options, const FeedAddress& address, TimePoint now) {
  std::string userAgent = trim(options.UserAgent);
  if (userAgent.empty()) userAgent = "desktop-app/1.0";
  std::string app = trim(options.AppKey);
  if (app.empty()) app = inferApp(userAgent);
  std::string iid = trim(options.InstanceID);
  // This may write the identifier file before any request is made. A later HTTP failure does not
  // undo it, so the next attempt can send the same identifier.
  if (iid.empty()) iid = loadOrCreateInstanceID(app, options.Dir, now);

  syncweb::HttpRequest req;
  req.url = feedRequestURL(trim(address.url), app, iid, trim(options.Version));
  req.timeout = options.Timeout.count() > 0 ? options.Timeout : std::chrono::milliseconds(kDefaultTimeout);
  req.headers = {{"Accept", "application/json"}, {"User-Agent", userAgent}};
  req.maxBody = kMaxFeedBytes;
  req.readErrorBody = false;
  const syncweb::HttpResponse res = syncweb::Perform(req);
  // A 204 passes this check, but its empty body then fails as JSON in DecodeFeed.
  if (res.status < 200 || res.status > 299) throw Error(fmt::format("ads http {}", res.status));
  return DecodeFeed(res.body, trim(address.baseURL));
}

}  // namespace kelvarinth::ads
