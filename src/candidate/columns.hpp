#pragma once
#include <SQLiteCpp/Statement.h>

#include "candidate/candidate.hpp"

namespace kelvarinth::candidate {

// The 47 stored columns of a card, in the one order every full read selects them.
inline constexpr const char* kCardColumns =
    "id, first_name, last_name, nickname, gender, birth_date, birth_hy, birth_hm, birth_hd, phone, phone2, "
    "email, city, address, community, kehillah, religiosity, style, school, education, occupation, workplace, "
    "father_name, mother_name, siblings_count, family_background, parents_city, height_cm, appearance, hobbies, "
    "personality, health, want_age_min, want_age_max, want_community, want_kehillah, want_education, "
    "want_occupation, want_notes, status, shadchan_notes, private_notes, external_id, sync_status, created_at, "
    "updated_at, version";

// Reads the current row of a statement that selected kCardColumns.
Candidate scanCandidate(SQLite::Statement& q);

}  // namespace kelvarinth::candidate
