/*
 * Sends an HTTP request through libcurl one hop at a time and follows redirects in its own loop,
 * so the headers are chosen anew for each address. Perform sets one deadline and calls performHop
 * with the time left until an answer names no further address. performHop works on a fresh handle,
 * while the header and body callbacks report into a Transfer on its stack, which tells a
 * deliberate early stop from a real failure. OriginOf decides both which addresses are accepted
 * and whether the origin-bound headers go along.
 */
#include "syncweb/http.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace kelvarinth::syncweb {
namespace {

constexpr int kMaxRedirects = 10;

// OriginOf and Perform both call this before touching libcurl; call_once lets several threads
// arrive together while the set-up runs a single time.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;
using Url = std::unique_ptr<CURLU, UrlDeleter>;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// 300 and 304 are not in the list, so they go back to the caller as ordinary answers.
bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// State shared with libcurl's callbacks during one hop.
struct Transfer {
  CURL* easy = nullptr;
  std::size_t maxBody = 0;
  bool readErrorBody = true;
  const std::function<bool(std::string_view)>* sink = nullptr;
  // Kept apart from stoppedOnPurpose because libcurl reports the same write error for both, yet
  // this one must end in an exception.
  bool sinkFailed = false;
  bool sawLocation = false;
  bool stoppedOnPurpose = false;  // the write callback ended the transfer, not a fault
  HttpResponse response;
};

long statusOf(CURL* easy) {
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  // A new status line starts a new header block (after "100 Continue", say).
  if (line.starts_with("HTTP/")) t->sawLocation = false;
  // Header names are case-insensitive, so the first nine characters, the length of "location:",
  // are lowered before comparing.
  if (line.size() >= 9 && lower(std::string(line.substr(0, 9))) == "location:") t->sawLocation = true;
  return size * count;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  const long status = statusOf(t->easy);
  // The body of a redirect that will be followed is of no use. A redirect status without a
  // Location header is a final answer, so its body is kept.
  const bool skip = (isRedirect(status) && t->sawLocation) || (status >= 400 && !t->readErrorBody);
  // The inner min keeps the unsigned subtraction from wrapping. With maxBody 10, 8 bytes received
  // and a piece of 5, room is 2: two bytes are taken and the response is marked truncated. A body
  // of exactly 10 bytes is not marked, as no further byte arrives.
  std::size_t room = t->maxBody - std::min(t->maxBody, t->response.received);
  if (skip) room = 0;
  const std::size_t take = std::min(n, room);
  if (take > 0 && t->sink != nullptr && *t->sink) {
    if (!(*t->sink)(std::string_view(data, take))) {
      t->sinkFailed = true;
      return 0;
    }
  } else {
    t->response.body.append(data, take);
  }
  t->response.received += take;
  if (take < n) {
    // Returning short makes libcurl abandon the transfer: the rest is never read.
    if (!skip) t->response.truncated = true;
    t->stoppedOnPurpose = true;
  }
  return take;
}

void check(CURLcode rc) {
  if (rc != CURLE_OK) throw Error(fmt::format("http client: {}", curl_easy_strerror(rc)));
}

// Builds the header list for one hop; the caller owns it and must keep it alive until the transfer
// ends, since libcurl does not copy it.
List headerList(const HttpRequest& req, const std::string& url, bool withBody) {
  curl_slist* list = nullptr;
  auto add = [&](std::string line) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (next == nullptr) {
      // A failed append leaves the old list untouched, and no List owns it yet, so it is freed
      // here.
      curl_slist_free_all(list);
      throw Error("http client: out of memory");
    }
    list = next;
  };
  // libcurl drops "Name: " with a blank value; "Name;" is its way to send it empty.
  auto header = [&](const std::string& name, const std::string& value) {
    if (value.find_first_not_of(" \t") == std::string::npos) {
      add(name + ";");
    } else {
      add(name + ": " + value);
    }
  };
  bool hasAccept = false;
  for (const auto& [name, value] : req.headers) {
    // A redirect may have dropped the body; its content type must then go too.
    if (!withBody && lower(name) == "content-type") continue;
    if (lower(name) == "accept") hasAccept = true;
    header(name, value);
  }
  if (!req.originHeadersFor.empty() && OriginOf(url) == req.originHeadersFor) {
    for (const auto& [name, value] : req.originHeaders) header(name, value);
  }
  // Only the headers asked for: no default Accept, and no "Expect: 100-continue" pause.
  if (!hasAccept) add("Accept:");
  add("Expect:");
  return List(list);
}

// libcurl calls this about once a second and at every piece of the transfer; a non-zero
// answer ends it.
int onProgress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& cancelled = *static_cast<const std::function<bool()>*>(data);
  return cancelled() ? 1 : 0;
}

struct Hop {
  std::string method;
  std::string url;
  std::optional<std::string> body;
};

// One request without following redirects. Returns the response and, for a redirect,
// the address it points to.
HttpResponse performHop(const HttpRequest& req, const Hop& hop, std::chrono::milliseconds left,
                        std::string& location) {
  // A new handle for each hop carries over no method, body or header from the one before.
  Easy easy(curl_easy_init());
  if (!easy) throw Error("http client: cannot start a transfer");
  CURL* c = easy.get();
  Transfer t;
  t.easy = c;
  t.maxBody = req.maxBody;
  t.readErrorBody = req.readErrorBody;
  t.sink = &req.sink;
  char errbuf[CURL_ERROR_SIZE] = {0};

  List headers = headerList(req, hop.url, hop.body.has_value());
  check(curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf));
  if (curl_easy_setopt(c, CURLOPT_URL, hop.url.c_str()) != CURLE_OK) {
    throw TransportError(fmt::format("{} \"{}\": invalid address", hop.method, hop.url));
  }
  check(curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https"));
  check(curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L));
  // Keeps libcurl from using signals for time-outs, which would disturb a program with several
  // threads.
  check(curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L));
  check(curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L));
  check(curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L));
  // libcurl reads 0 as no time limit at all, hence the lower bound of 1.
  check(curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, left.count()))));
  check(curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get()));
  check(curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &onHeader));
  check(curl_easy_setopt(c, CURLOPT_HEADERDATA, &t));
  check(curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onBody));
  check(curl_easy_setopt(c, CURLOPT_WRITEDATA, &t));
  if (hop.body) {
    // The explicit size lets the body contain zero bytes. libcurl does not copy the data, so
    // hop.body must stay unchanged until the transfer is over. POSTFIELDS also implies POST, so
    // another method needs its name set on top.
    check(curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body->size())));
    check(curl_easy_setopt(c, CURLOPT_POSTFIELDS, hop.body->data()));
    if (hop.method != "POST") check(curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, hop.method.c_str()));
  } else if (hop.method == "GET") {
    check(curl_easy_setopt(c, CURLOPT_HTTPGET, 1L));
  } else if (hop.method == "HEAD") {
    // Naming HEAD through CUSTOMREQUEST would leave libcurl waiting for a body that never comes.
    check(curl_easy_setopt(c, CURLOPT_NOBODY, 1L));
  } else {
    check(curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, hop.method.c_str()));
  }

  if (req.cancelled) {
    check(curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L));
    check(curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &onProgress));
    check(curl_easy_setopt(c, CURLOPT_XFERINFODATA, &req.cancelled));
  }
  const CURLcode rc = curl_easy_perform(c);
  // Checked before the result code, whose own text would only speak of a failed write.
  if (t.sinkFailed) throw TransportError(fmt::format("{} \"{}\": the body could not be stored", hop.method, hop.url));
  // A write error that onBody caused by reaching the limit or skipping a body counts as success:
  // status and headers have arrived by then.
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && t.stoppedOnPurpose)) {
    const std::string why = errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    throw TransportError(fmt::format("{} \"{}\": {}", hop.method, hop.url, why));
  }
  t.response.status = statusOf(c);
  location.clear();
  if (isRedirect(t.response.status)) {
    char* target = nullptr;
    // libcurl resolves a relative Location against the current address here. The text belongs to
    // the handle, so it is copied before the handle is freed.
    if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target != nullptr) location = target;
  }
  return std::move(t.response);
}

}  // namespace

std::string OriginOf(const std::string& url) {
  globalInit();
  Url u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return "";
  auto part = [&](CURLUPart which, unsigned flags) -> std::string {
    char* out = nullptr;
    if (curl_url_get(u.get(), which, &out, flags) != CURLUE_OK || out == nullptr) return "";
    std::string s(out);
    // curl_url_get hands over memory that must be released with curl_free.
    curl_free(out);
    return s;
  };
  const std::string scheme = lower(part(CURLUPART_SCHEME, 0));
  if (scheme != "http" && scheme != "https") return "";
  const std::string host = lower(part(CURLUPART_HOST, 0));
  const std::string port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (host.empty()) return "";
  return scheme + "://" + host + ":" + port;
}

HttpResponse Perform(const HttpRequest& request) {
  globalInit();
  using Clock = std::chrono::steady_clock;
  // A steady clock keeps the limit unaffected by changes to the system time. Each hop gets only
  // what is left: after 10 s of a 25 s limit, the next one has 15 s.
  const auto deadline = Clock::now() + request.timeout;
  // libcurl would guess a scheme for "photo.jpg"; an address must say where it goes.
  if (OriginOf(request.url).empty()) {
    throw TransportError(fmt::format("{} \"{}\": not an absolute http or https address", request.method, request.url));
  }
  Hop hop{request.method, request.url, request.body};
  for (int redirects = 0;; ++redirects) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      throw TransportError(fmt::format("{} \"{}\": Timeout was reached", hop.method, hop.url));
    }
    std::string location;
    HttpResponse response = performHop(request, hop, left, location);
    if (location.empty()) return response;
    // The counter starts at 0, so the first request and ten redirects are allowed; a redirect in
    // the eleventh answer throws.
    if (redirects == kMaxRedirects) {
      throw TransportError(fmt::format("{} \"{}\": stopped after {} redirects", hop.method, hop.url, kMaxRedirects));
    }
    if (OriginOf(location).empty()) {
      throw TransportError(fmt::format("{} \"{}\": redirect to an unsupported address", hop.method, hop.url));
    }
    // 307 and 308 repeat the request as it was; the others turn it into a plain GET.
    if (response.status != 307 && response.status != 308) {
      // A POST answered with 303 goes on as a GET without a body, while HEAD stays HEAD so that no
      // body is fetched.
      if (hop.method != "HEAD") hop.method = "GET";
      hop.body.reset();
    }
    hop.url = location;
  }
}

}  // namespace kelvarinth::syncweb
