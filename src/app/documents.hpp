#pragma once
// The two printed documents, a candidate's card and the comparison of two candidates, as
// HTML fragments for the pdf pipeline. They are Hebrew and read right to left; the pipeline
// puts the Hebrew into visual order.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "candidate/candidate.hpp"
#include "photos/photo.hpp"
#include "photos/repo.hpp"

namespace kelvarinth::app {

// Trimmed and HTML-escaped; a blank value prints as an em dash so an empty cell still reads
// as "nothing given".
std::string escape(std::string_view text);
// Trimmed and HTML-escaped; a blank value stays empty.
std::string escapeRaw(std::string_view text);

// Both values given (not blank, not an em dash) and equal once trimmed and lower-cased.
bool valuesMatch(std::string_view a, std::string_view b);

// The photo as a data URL: the stored one when it holds an image, else the file read from
// the photo store (absent store: nothing). Empty when there is nothing to show.
std::string photoDataURL(const photos::Repo* store, std::int64_t candidateID, const photos::Photo& photo);

// Every photo of the card as an image, or the "no photos" line.
std::string photoImgTags(const photos::Repo* store, const candidate::Candidate& c);

// The footer's date: dd/mm/yyyy.
std::string footerDate(std::chrono::year_month_day date);

// footerDate is the text printed after the producer line (see footerDate()).
std::string candidatePDFHTML(const photos::Repo* store, const candidate::Candidate& c, std::string_view footerDate);
// A stands in the left column, B in the right; rows that agree are marked.
std::string comparePDFHTML(const photos::Repo* store, int score, const candidate::Candidate& a,
                           const candidate::Candidate& b, std::string_view footerDate);

}  // namespace kelvarinth::app
