/*
 * Pins AppendJSON to the bytes of nlohmann's dump() for empty, default and filled cards, and to
 * keeping text already in the buffer.
 */
#include "candidate/json_writer.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kelvarinth::candidate {
namespace {

TEST(JsonWriterTest, WritesWhatTheTreeEncoderWrites) {
  Candidate plain;
  Candidate full;
  // 2^53 + 1, which a double cannot hold: a writer that went through floating point would change
  // it.
  full.ID = 9007199254740993;
  full.FirstName = "שרה \"הגדולה\"";
  full.LastName = "back\\slash\ttab\nnew\x01\x1f\x7f";
  full.BirthHY = -1;
  full.ShadchanNotes = "émoji 😀 and \r\f\b";
  full.References = {{1, 2, "a", "", "", 0}, {3, 2, "", "050", "n", 1}};
  full.Photos = std::vector<photos::Photo>{{4, 2, "1.jpg", 0, "data:x"}, {5, 2, "2.png", 1, ""}};
  full.MatchPartnerID = 3;
  full.MatchPartnerName = "Dan";
  full.MatchPairStatus = "interested";
  Candidate emptyPhotos = plain;
  // Present but empty, unlike the absent list of plain.
  emptyPhotos.Photos.emplace();

  for (const auto& list : {std::vector<Candidate>{}, std::vector<Candidate>{plain},
                           std::vector<Candidate>{full, emptyPhotos, plain}}) {
    std::string out = "prefix:";
    AppendJSON(out, list);
    EXPECT_EQ(out, "prefix:" + nlohmann::json(list).dump());
  }
}

}  // namespace
}  // namespace kelvarinth::candidate
