/*
 * Runs MergeFields over a table of one-field records and checks the merged value and the conflict
 * list of each.
 */
#include "revision/merge.hpp"

#include <gtest/gtest.h>

namespace kelvarinth::revision {
namespace {

using nlohmann::json;

TEST(MergeFieldsTest, EachFieldTakesTheSideThatChangedIt) {
  struct Case {
    const char* name;
    json mine, base, stored;
    json wantValue;  // of field "f"
    bool conflict;
  };
  // With mine and base both 0 and 170 stored, the editor left the field alone, so 170 wins. With
  // "mine", "a" and "theirs" all three differ, so "mine" stays and "f" is listed.
  const Case cases[] = {
      {"nobody changed it", json{{"f", "a"}}, json{{"f", "a"}}, json{{"f", "a"}}, "a", false},
      {"only the editor", json{{"f", "mine"}}, json{{"f", "a"}}, json{{"f", "a"}}, "mine", false},
      {"only elsewhere", json{{"f", "a"}}, json{{"f", "a"}}, json{{"f", "theirs"}}, "theirs", false},
      {"both, to the same value", json{{"f", "x"}}, json{{"f", "a"}}, json{{"f", "x"}}, "x", false},
      {"both, differently", json{{"f", "mine"}}, json{{"f", "a"}}, json{{"f", "theirs"}}, "mine", true},
      {"a number elsewhere", json{{"f", 0}}, json{{"f", 0}}, json{{"f", 170}}, 170, false},
      {"a list elsewhere", json{{"f", json::array()}}, json{{"f", json::array()}},
       json{{"f", json::array({json::array({"Rina", "050", ""})})}}, json::array({json::array({"Rina", "050", ""})}),
       false},
      {"missing in the base counts as null", json{{"f", "mine"}}, json::object(), json{{"f", "theirs"}}, "mine",
       true},
  };
  for (const auto& c : cases) {
    // Puts the case's name into a failure, since the cases share these assertions.
    SCOPED_TRACE(c.name);
    json mine = c.mine;
    // Neither base nor stored has this member, so merging it by mistake would show as a conflict.
    mine["other"] = "untouched";
    const Merged m = MergeFields(mine, c.base, c.stored, {"f"});
    EXPECT_EQ(m.Record["f"], c.wantValue);
    EXPECT_EQ(m.Record["other"], "untouched") << "fields outside the list stay the editor's";
    EXPECT_EQ(m.Conflicts, c.conflict ? std::vector<std::string>{"f"} : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace kelvarinth::revision
