/*
 * Describes the card's fields in one table and answers from it: which field a key or a column
 * header names, and whether a field is empty, equal or to be copied. Each Field points at one
 * member of Candidate, either a text or a number, so callers can walk the fields without naming
 * them. Headers pass through HeaderKey both when the index is built and when it is asked, so the
 * two sides always compare in the same form.
 */
#include "cardfile/fields.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <unordered_map>

#include "candidate/search_key.hpp"

namespace kelvarinth::cardfile {

namespace {

using C = candidate::Candidate;

// T fills the text pointer and N the number pointer, and each leaves the other null. The code that
// reads a field relies on exactly one being set: it tests text and, when that is null, goes
// through number unchecked.
constexpr Field T(const char* key, std::string C::* m, const char* he, const char* en, Kind k = Kind::Text) {
  return Field{key, k, m, nullptr, he, en};
}
constexpr Field N(const char* key, std::int64_t C::* m, const char* he, const char* en, Kind k) {
  return Field{key, k, nullptr, m, he, en};
}

// The order of the rows is the order of the exported columns. The array lives as long as the
// program, so pointers to its rows can be handed out and kept.
const std::array kFields = {
    T("firstName", &C::FirstName, "שם פרטי", "First name"),
    T("lastName", &C::LastName, "שם משפחה", "Last name"),
    T("nickname", &C::Nickname, "כינוי", "Nickname"),
    T("gender", &C::Gender, "מין", "Gender", Kind::Gender),
    T("birthDate", &C::BirthDate, "תאריך לידה", "Birth date", Kind::Date),
    T("phone", &C::Phone, "טלפון", "Phone", Kind::Phone),
    T("phone2", &C::Phone2, "טלפון נוסף", "Second phone", Kind::Phone),
    T("email", &C::Email, "דוא״ל", "Email"),
    T("city", &C::City, "עיר", "City"),
    T("address", &C::Address, "כתובת", "Address"),
    T("community", &C::Community, "עדה", "Edah"),
    T("kehillah", &C::Kehillah, "קהילה", "Kehillah"),
    T("religiosity", &C::Religiosity, "רמה דתית", "Religiosity"),
    T("style", &C::Style, "סגנון", "Style"),
    T("school", &C::School, "מוסד לימודים", "School"),
    T("education", &C::Education, "השכלה", "Education"),
    T("occupation", &C::Occupation, "עיסוק", "Occupation"),
    T("workplace", &C::Workplace, "מקום עבודה", "Workplace"),
    T("fatherName", &C::FatherName, "שם האב", "Father's name"),
    T("motherName", &C::MotherName, "שם האם", "Mother's name"),
    N("siblingsCount", &C::SiblingsCount, "מספר אחים", "Siblings", Kind::Count),
    T("familyBackground", &C::FamilyBackground, "רקע משפחתי", "Family background"),
    T("parentsCity", &C::ParentsCity, "עיר ההורים", "Parents' city"),
    N("heightCm", &C::HeightCM, "גובה", "Height", Kind::Height),
    T("appearance", &C::Appearance, "מראה", "Appearance"),
    T("hobbies", &C::Hobbies, "תחביבים", "Hobbies"),
    T("personality", &C::Personality, "אופי", "Personality"),
    T("health", &C::Health, "בריאות", "Health"),
    N("wantAgeMin", &C::WantAgeMin, "גיל מבוקש מ", "Wanted age from", Kind::Count),
    N("wantAgeMax", &C::WantAgeMax, "גיל מבוקש עד", "Wanted age to", Kind::Count),
    T("wantCommunity", &C::WantCommunity, "עדה מבוקשת", "Wanted edah"),
    T("wantKehillah", &C::WantKehillah, "קהילה מבוקשת", "Wanted kehillah"),
    T("wantEducation", &C::WantEducation, "השכלה מבוקשת", "Wanted education"),
    T("wantOccupation", &C::WantOccupation, "עיסוק מבוקש", "Wanted occupation"),
    T("wantNotes", &C::WantNotes, "מה מחפש/ת", "What is wanted"),
    T("shadchanNotes", &C::ShadchanNotes, "הערות", "Notes"),
    T("privateNotes", &C::PrivateNotes, "הערות פרטיות", "Private notes"),
};

// Other ways the headers of real lists name a field, besides both export headers.
const std::pair<const char*, const char*> kVariants[] = {
    {"שם", "firstName"}, {"פרטי", "firstName"}, {"first", "firstName"}, {"given name", "firstName"},
    {"firstname", "firstName"}, {"name", "firstName"},
    {"משפחה", "lastName"}, {"שם המשפחה", "lastName"}, {"family name", "lastName"}, {"surname", "lastName"},
    {"last", "lastName"}, {"lastname", "lastName"},
    {"שם חיבה", "nickname"}, {"nick", "nickname"},
    {"זכר/נקבה", "gender"}, {"בן/בת", "gender"}, {"sex", "gender"}, {"מגדר", "gender"},
    {"ת. לידה", "birthDate"}, {"ת.לידה", "birthDate"}, {"תאריך הלידה", "birthDate"}, {"ת לידה", "birthDate"},
    {"לידה", "birthDate"}, {"date of birth", "birthDate"}, {"dob", "birthDate"}, {"birthday", "birthDate"},
    {"birth", "birthDate"}, {"תאריך לידה עברי", "birthDate"},
    {"טלפון נייד", "phone"}, {"נייד", "phone"}, {"פלאפון", "phone"}, {"סלולרי", "phone"}, {"טל", "phone"},
    {"טל.", "phone"}, {"mobile", "phone"}, {"cell", "phone"}, {"cellphone", "phone"}, {"mobile phone", "phone"},
    {"telephone", "phone"}, {"phone number", "phone"},
    {"טלפון 2", "phone2"}, {"טלפון נוסף", "phone2"}, {"טלפון בבית", "phone2"}, {"טלפון בית", "phone2"},
    {"phone 2", "phone2"}, {"home phone", "phone2"}, {"other phone", "phone2"},
    {"מייל", "email"}, {"אימייל", "email"}, {"דואל", "email"}, {"דואר אלקטרוני", "email"}, {"e-mail", "email"},
    {"mail", "email"}, {"email address", "email"},
    {"ישוב", "city"}, {"יישוב", "city"}, {"מקום מגורים", "city"}, {"town", "city"},
    {"רחוב", "address"}, {"street", "address"},
    {"מוצא", "community"}, {"עדה/מוצא", "community"}, {"community", "community"}, {"edah", "community"},
    {"חסידות", "kehillah"}, {"קהילה/חסידות", "kehillah"}, {"kehilla", "kehillah"}, {"kehila", "kehillah"},
    {"רמה דתית", "religiosity"}, {"דתיות", "religiosity"}, {"רמת דתיות", "religiosity"},
    {"ישיבה/סמינר", "school"}, {"ישיבה", "school"}, {"סמינר", "school"}, {"מוסד", "school"},
    {"yeshiva", "school"}, {"seminary", "school"},
    {"מקצוע", "occupation"}, {"עבודה", "occupation"}, {"profession", "occupation"}, {"job", "occupation"},
    {"שם אבא", "fatherName"}, {"אב", "fatherName"}, {"father", "fatherName"},
    {"שם אמא", "motherName"}, {"אם", "motherName"}, {"mother", "motherName"},
    {"אחים", "siblingsCount"}, {"מס' אחים", "siblingsCount"}, {"מס אחים", "siblingsCount"},
    {"number of siblings", "siblingsCount"}, {"siblings count", "siblingsCount"},
    {"רקע", "familyBackground"}, {"משפחה - רקע", "familyBackground"},
    {"גובה (ס\"מ)", "heightCm"}, {"גובה בס\"מ", "heightCm"}, {"height (cm)", "heightCm"}, {"height cm", "heightCm"},
    {"תחביב", "hobbies"}, {"אופי ותכונות", "personality"}, {"תכונות", "personality"},
    {"הערות", "shadchanNotes"}, {"הערות השדכנית", "shadchanNotes"}, {"הערות שדכן", "shadchanNotes"},
    {"notes", "shadchanNotes"}, {"comments", "shadchanNotes"}, {"remarks", "shadchanNotes"},
    {"מחפש", "wantNotes"}, {"מחפשת", "wantNotes"}, {"מה מחפש", "wantNotes"}, {"looking for", "wantNotes"},
};

// Built once, on the first call, and only read afterwards. emplace keeps the entry that is already
// there, so on a clash the export headers and keys win over kVariants, and an earlier row wins
// over a later one. "Phone" and the key "phone" both become "phone", and the second emplace
// changes nothing.
const std::unordered_map<std::string, const Field*>& headerIndex() {
  static const auto index = [] {
    std::unordered_map<std::string, const Field*> m;
    for (const Field& f : kFields) {
      m.emplace(HeaderKey(f.he), &f);
      m.emplace(HeaderKey(f.en), &f);
      m.emplace(HeaderKey(f.key), &f);
    }
    // The key of a variant must be spelled exactly as in kFields. For an unknown one FieldByKey
    // gives null, and the header would then be stored but answer like one nobody knows.
    for (const auto& [header, key] : kVariants) m.emplace(HeaderKey(header), FieldByKey(key));
    return m;
  }();
  return index;
}

}  // namespace

std::span<const Field> Fields() { return kFields; }

// Compares exactly, case included: "firstName" is found, "firstname" is not. Gives null for an
// unknown key.
const Field* FieldByKey(std::string_view key) {
  const auto it = std::ranges::find_if(kFields, [&](const Field& f) { return key == f.key; });
  return it == kFields.end() ? nullptr : &*it;
}

std::string HeaderKey(std::string_view header) {
  // Folded as the search folds, then only letters and digits kept: "ת. לידה", "ת.לידה" and
  // "ת׳ לידה" are one header, and so are "E-mail" and "email".
  const std::string folded = candidate::FoldForSearch(header);
  std::string out;
  for (std::size_t i = 0; i < folded.size(); ++i) {
    const auto ch = static_cast<unsigned char>(folded[i]);
    // Bytes from 0x80 up belong to characters outside ASCII and are kept whole, so Hebrew letters
    // survive. Gershayim are gone by then, since folding made them an ASCII quote: "דוא״ל" ends as
    // "דואל", and "Height (cm)" as "heightcm". ch is unsigned because isalnum is undefined for a
    // negative char.
    if (ch >= 0x80 || std::isalnum(ch)) out += folded[i];
  }
  return out;
}

// Gives null for a header that names no field. "Date of Birth:" becomes "dateofbirth", which a
// variant maps to birthDate. A header of ASCII punctuation alone becomes an empty key, which no
// entry has.
const Field* FieldForHeader(std::string_view header) {
  const auto& index = headerIndex();
  const auto it = index.find(HeaderKey(header));
  return it == index.end() ? nullptr : it->second;
}

// A number of 0 counts as not given, so a card with no siblings reads like one where the count was
// left out. A text of spaces only is not empty.
bool IsEmpty(const candidate::Candidate& c, const Field& f) {
  return f.text ? (c.*f.text).empty() : c.*f.number == 0;
}

// Copies an empty value too and so erases what the target held; a caller that wants to fill gaps
// has to ask IsEmpty first.
void CopyField(const candidate::Candidate& from, candidate::Candidate& to, const Field& f) {
  if (f.text) {
    to.*f.text = from.*f.text;
  } else {
    to.*f.number = from.*f.number;
  }
}

// Texts are compared byte for byte with no folding, so "050-1234567" and "0501234567" are
// different values here.
bool SameValue(const candidate::Candidate& a, const candidate::Candidate& b, const Field& f) {
  return f.text ? a.*f.text == b.*f.text : a.*f.number == b.*f.number;
}

}  // namespace kelvarinth::cardfile
