/*
 * Checks how the sync settings are loaded, saved and converted from JSON. The file tests each work
 * in a TempHome and go through the public functions, comparing the settings and error text on
 * loading, and the bytes, access rights and leftover files on saving. The last test calls the JSON
 * conversion directly, without a file.
 */
#include "syncweb/settings.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "error/error.hpp"
#include "temp_home.hpp"

namespace kelvarinth::syncweb {
namespace {

// Expected wherever the file gives no usable address.
const std::string kDefault = "https://sync.example.invalid";

// The stream is a temporary, so it is flushed and closed by the end of the statement, before the
// file is read.
void writeFile(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(LoadSettings, MissingFileGivesDefaultsWithoutError) {
  testsupport::TempHome home;
  const auto loaded = LoadSettings(home.Root(), kDefault);
  EXPECT_EQ(loaded.path, home.Root() / "sync.json");
  EXPECT_EQ(loaded.error, "");
  EXPECT_EQ(loaded.settings, (Settings{true, kDefault, "", ""}));
}

TEST(LoadSettings, FallsBackMemberByMember) {
  struct Case {
    const char* name;
    std::string file;
    Settings want;
    bool wantError;
  };
  // Syntax errors cost every member: the truncated file says enabled is false, yet true is
  // expected. A wrong type costs only its own member. In the deeply nested case "apiKey" comes
  // before the brackets and is still lost, because the parser refuses the whole text.
  const std::vector<Case> cases = {
      {"empty object keeps defaults", "{}", {true, kDefault, "", ""}, false},
      {"all members", R"({"enabled":false,"baseUrl":"https://b","apiKey":"k","since":"s"})", {false, "https://b", "k", "s"}, false},
      {"blank base address", R"({"baseUrl":"   ","apiKey":"k"})", {true, kDefault, "k", ""}, false},
      {"unknown members ignored, null keeps default", R"({"enabled":null,"other":[1,2]})", {true, kDefault, "", ""}, false},
      {"garbage keeps defaults", "not json at all {", {true, kDefault, "", ""}, true},
      {"truncated file", R"({"enabled": false, "apiKey": "k)", {true, kDefault, "", ""}, true},
      {"wrong type still takes the others", R"({"enabled":"yes","apiKey":"k","since":"m"})", {true, kDefault, "k", "m"}, true},
      {"not an object", "[1,2]", {true, kDefault, "", ""}, true},
      {"nested too deep", R"({"apiKey":"k","x":)" + std::string(90'000, '[') + std::string(90'000, ']') + "}",
       {true, kDefault, "", ""}, true},
  };
  for (const auto& c : cases) {
    // A new directory for each case keeps one case's file from reaching the next.
    testsupport::TempHome home;
    writeFile(home.Root() / "sync.json", c.file);
    const auto loaded = LoadSettings(home.Root(), kDefault);
    EXPECT_EQ(loaded.settings, c.want) << c.name;
    EXPECT_EQ(!loaded.error.empty(), c.wantError) << c.name << ": " << loaded.error;
  }
}

TEST(LoadSettings, UnreadableFileReportsTheReason) {
  testsupport::TempHome home;
  // A directory under the file's name exists but cannot be read as a file, so the error must not
  // be taken for a missing one.
  std::filesystem::create_directory(home.Root() / "sync.json");
  const auto loaded = LoadSettings(home.Root(), kDefault);
  EXPECT_NE(loaded.error, "");
  EXPECT_EQ(loaded.settings, (Settings{true, kDefault, "", ""}));
}

TEST(SaveSettings, WritesTheExactLayoutOwnerOnly) {
  testsupport::TempHome home;
  const auto path = home.Root() / "sync.json";
  // Longer old content would leave a tail behind if it were overwritten in place, and the wider
  // mode set next must not survive.
  writeFile(path, "old content that is much longer than the new one will be, to see it replaced whole");
  ::chmod(path.c_str(), 0644);

  SaveSettings(path, Settings{false, "https://b/", "k\"ey", "2024-05-01 10:00:00"});

  EXPECT_EQ(readFile(path),
            "{\n  \"enabled\": false,\n  \"baseUrl\": \"https://b/\",\n  \"apiKey\": \"k\\\"ey\",\n"
            "  \"since\": \"2024-05-01 10:00:00\"\n}");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the access rights.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(LoadSettings(home.Root(), kDefault).settings, (Settings{false, "https://b/", "k\"ey", "2024-05-01 10:00:00"}));
  // The rename must have used up the temporary file.
  EXPECT_FALSE(std::filesystem::exists(home.Root() / "sync.json.tmp"));
}

TEST(SaveSettings, FailureIsReportedAndLeavesNothing) {
  testsupport::TempHome home;
  // The parent directory does not exist, so opening the temporary file fails; saving must not
  // create the directory.
  EXPECT_THROW(SaveSettings(home.Root() / "missing" / "sync.json", Settings{}), Error);
  EXPECT_FALSE(std::filesystem::exists(home.Root() / "missing"));
}

TEST(SettingsJson, WrongTypeIsAClearError) {
  Settings s;
  try {
    // The number 1 does not pass for true, and the message names the key.
    nlohmann::json::parse(R"({"enabled": 1})").get_to(s);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "enabled: expected true or false, got number");
  }
  const Settings partial = nlohmann::json::parse(R"({"apiKey": "k"})").get<Settings>();
  // The conversion knows no default address, so baseUrl stays empty here, unlike after
  // LoadSettings.
  EXPECT_EQ(partial, (Settings{true, "", "k", ""}));
}

}  // namespace
}  // namespace kelvarinth::syncweb
