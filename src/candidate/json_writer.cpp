/*
 * Writes a list of cards as JSON text directly into a string, without building a JSON tree first.
 * AppendJSON goes through the list, appendCard writes each card's members through an Object, and
 * references and photos are nested the same way. All helpers append to one shared buffer, so the
 * order of calls is the order of the output. The keys and the rules for leaving members out have
 * to be kept in step with the card's other encoder by hand.
 */
#include "candidate/json_writer.hpp"

#include <charconv>
#include <string_view>

namespace kelvarinth::candidate {

namespace {

// Copies unescaped stretches in one go and breaks off only at a byte needing an escape. For a"b
// the quote at index 1 flushes "a", writes the escape and sets run to 2; the final append adds
// "b".
void appendString(std::string& out, std::string_view s) {
  out += '"';
  std::size_t run = 0;  // start of the stretch that needs no escaping
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Where char is signed, the bytes of Hebrew letters would be negative and look like control
    // characters; as unsigned they are 0x80 or more and pass through unchanged.
    const unsigned char ch = static_cast<unsigned char>(s[i]);
    if (ch >= 0x20 && ch != '"' && ch != '\\') continue;
    out.append(s, run, i - run);
    run = i + 1;
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\u00";
        out += kHex[ch >> 4];
        out += kHex[ch & 15];
      }
    }
  }
  // When the last byte was escaped, run equals the size; append accepts that position and adds
  // nothing.
  out.append(s, run, std::string_view::npos);
  out += '"';
}

void appendNumber(std::string& out, std::int64_t v) {
  // The longest value, the lowest 64-bit integer, takes 20 characters with its sign. to_chars
  // writes no terminating zero, so the end pointer marks the length.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

void appendValue(std::string& out, const std::string& v) { appendString(out, v); }
void appendValue(std::string& out, std::int64_t v) { appendNumber(out, v); }

// One member: the key, its value, and the comma before every member but the first.
class Object {
 public:
  explicit Object(std::string& out) : out_(out) { out_ += '{'; }
  // The closing brace comes with the end of scope, so an Object must be destroyed before anything
  // that follows it is appended to the same string.
  ~Object() { out_ += '}'; }
  template <class V>
  void Member(std::string_view key, const V& v) {
    if (!first_) out_ += ',';
    first_ = false;
    out_ += '"';
    // Written without escaping, so a key must be plain text with no quote, backslash or control
    // character.
    out_ += key;
    out_ += "\":";
    appendValue(out_, v);
  }
  // For values that Member cannot write: puts the comma, key and colon, then hands out the buffer.
  // The caller must append exactly one JSON value before the next member, or the text is no longer
  // valid.
  std::string& Raw(std::string_view key) {
    if (!first_) out_ += ',';
    first_ = false;
    out_ += '"';
    out_ += key;
    out_ += "\":";
    return out_;
  }

 private:
  std::string& out_;
  bool first_ = true;
};

void appendReference(std::string& out, const Reference& r) {
  Object o(out);
  o.Member("candidateId", r.CandidateID);
  o.Member("id", r.ID);
  o.Member("name", r.Name);
  o.Member("note", r.Note);
  o.Member("phone", r.Phone);
  o.Member("sortOrder", r.SortOrder);
}

void appendPhoto(std::string& out, const photos::Photo& p) {
  Object o(out);
  o.Member("candidateId", p.CandidateID);
  // An empty DataURL drops the key altogether; Object places the commas, so a skipped member
  // leaves no gap.
  if (!p.DataURL.empty()) o.Member("dataUrl", p.DataURL);
  o.Member("filename", p.Filename);
  o.Member("id", p.ID);
  o.Member("sortOrder", p.SortOrder);
}

template <class T, class F>
void appendArray(std::string& out, const std::vector<T>& items, F&& each) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The comma goes before every element but the first, so an empty list comes out as "[]".
    if (i) out += ',';
    each(out, items[i]);
  }
  out += ']';
}

// The members in the byte order of their keys, as the encoder's sorted map writes them.
void appendCard(std::string& out, const Candidate& c) {
  // A new member has to go in at its sorted place, not at the end. Byte order decides: "phone",
  // "phone2", "photos", and "matchPairStatus" before "matchPartnerId".
  Object o(out);
  o.Member("address", c.Address);
  o.Member("age", c.Age);
  o.Member("appearance", c.Appearance);
  o.Member("birthDate", c.BirthDate);
  o.Member("birthHd", c.BirthHD);
  o.Member("birthHm", c.BirthHM);
  o.Member("birthHy", c.BirthHY);
  o.Member("city", c.City);
  o.Member("community", c.Community);
  o.Member("createdAt", c.CreatedAt);
  o.Member("education", c.Education);
  o.Member("email", c.Email);
  o.Member("externalId", c.ExternalID);
  o.Member("familyBackground", c.FamilyBackground);
  o.Member("fatherName", c.FatherName);
  o.Member("firstName", c.FirstName);
  o.Member("gender", c.Gender);
  o.Member("health", c.Health);
  o.Member("hebrewAge", c.HebrewAge);
  o.Member("hebrewBirthLabel", c.HebrewBirthLabel);
  o.Member("heightCm", c.HeightCM);
  o.Member("hobbies", c.Hobbies);
  o.Member("id", c.ID);
  o.Member("kehillah", c.Kehillah);
  o.Member("lastName", c.LastName);
  // These three follow the same conditions as encode: unset means no key, not an empty value.
  if (c.MatchPairStatus.size()) o.Member("matchPairStatus", c.MatchPairStatus);
  if (c.MatchPartnerID != 0) o.Member("matchPartnerId", c.MatchPartnerID);
  if (c.MatchPartnerName.size()) o.Member("matchPartnerName", c.MatchPartnerName);
  o.Member("motherName", c.MotherName);
  o.Member("nickname", c.Nickname);
  o.Member("occupation", c.Occupation);
  o.Member("parentsCity", c.ParentsCity);
  o.Member("personality", c.Personality);
  o.Member("phone", c.Phone);
  o.Member("phone2", c.Phone2);
  auto& photos = o.Raw("photos");
  if (c.Photos) {
    appendArray(photos, *c.Photos, appendPhoto);
  } else {
    // Keeps photos that were not loaded distinct from a loaded empty list, which is written as
    // "[]".
    photos += "null";
  }
  o.Member("privateNotes", c.PrivateNotes);
  appendArray(o.Raw("references"), c.References, appendReference);
  o.Member("religiosity", c.Religiosity);
  o.Member("school", c.School);
  o.Member("shadchanNotes", c.ShadchanNotes);
  o.Member("siblingsCount", c.SiblingsCount);
  o.Member("status", c.Status);
  o.Member("style", c.Style);
  o.Member("syncStatus", c.SyncStatus);
  o.Member("updatedAt", c.UpdatedAt);
  o.Member("version", c.Version);
  o.Member("wantAgeMax", c.WantAgeMax);
  o.Member("wantAgeMin", c.WantAgeMin);
  o.Member("wantCommunity", c.WantCommunity);
  o.Member("wantEducation", c.WantEducation);
  o.Member("wantKehillah", c.WantKehillah);
  o.Member("wantNotes", c.WantNotes);
  o.Member("wantOccupation", c.WantOccupation);
  o.Member("workplace", c.Workplace);
}

}  // namespace

void AppendJSON(std::string& out, const std::vector<Candidate>& list) {
  // A starting size to spare regrowth, not a limit: ten cards reserve 14000 bytes beyond what out
  // already holds, and longer ones make the string grow as usual. Existing text is kept and the
  // array follows it.
  out.reserve(out.size() + list.size() * 1400);  // a typical card's length
  appendArray(out, list, appendCard);
}

}  // namespace kelvarinth::candidate
