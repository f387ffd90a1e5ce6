/*
 * Checks how an application key is derived, what a new identifier looks like, and when the stored
 * one is reused or replaced. The file tests work in a temporary home and read instance.id
 * directly, so they pin its exact content as well as the returned value.
 */
#include "ads/instance_id.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "temp_home.hpp"

namespace kelvarinth::ads {
namespace {

using std::chrono::seconds;
const TimePoint kNow{seconds(1718000000)};

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(InferApp, TakesTheNameBeforeTheSlash) {
  EXPECT_EQ(inferApp("desktop-app/1.0"), "desktop");
  EXPECT_EQ(inferApp("kelvarinth/1.0.7"), "kelvarinth");
  EXPECT_EQ(inferApp("Kelvarinth"), "kelvarinth");
  EXPECT_EQ(inferApp(""), "unknown");
  EXPECT_EQ(inferApp("-app/2"), "unknown");
}

TEST(NewSerialID, FourLettersDashAndTenDigitsAcrossTheCenturies) {
  const std::regex form("[A-Z]{4}-[0-9]{10}");
  // The first and last values are the smallest and largest with ten digits, the length the pattern
  // demands.
  for (const long long t : {1000000000LL, 1718000000LL, 9999999999LL}) {
    const std::string id = newSerialID(TimePoint{seconds(t)});
    EXPECT_TRUE(std::regex_match(id, form)) << id;
    EXPECT_TRUE(id.ends_with("-" + std::to_string(t))) << id;
  }
}

TEST(InstanceIDFile, IsMadeOnceAndKept) {
  testsupport::TempHome home;
  const auto dir = home.Root() / "cfg";
  const std::string first = InstanceID(FeedOptions{.AppKey = "kelvarinth", .Dir = dir.string()}, kNow);
  EXPECT_EQ(slurp(dir / "instance.id"), first + "\n");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "instance.id").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Another key, padding around the folder and a later time must not matter: the stored file
  // decides.
  EXPECT_EQ(loadOrCreateInstanceID("other", " " + dir.string() + " ", kNow + seconds(50)), first);

  // A file with only white space counts as holding no identifier; the later time stamp in the
  // result shows that a new one was made.
  std::ofstream(dir / "instance.id") << "  \n\t";
  const std::string replaced = loadOrCreateInstanceID("kelvarinth", dir.string(), kNow + seconds(60));
  EXPECT_TRUE(replaced.ends_with("-1718000060")) << replaced;
  EXPECT_EQ(slurp(dir / "instance.id"), replaced + "\n");

  std::ofstream(dir / "instance.id") << "  KEPT-1\n";
  EXPECT_EQ(loadOrCreateInstanceID("kelvarinth", dir.string(), kNow), "KEPT-1");
  EXPECT_EQ(InstanceID(FeedOptions{.InstanceID = " GIVEN-2 ", .Dir = dir.string()}, kNow), "GIVEN-2");
}

TEST(InstanceIDFile, BlankFolderUsesTheVendorFolderAndUnwritableOneStillAnswers) {
  testsupport::TempHome home;
  const std::string id = loadOrCreateInstanceID("", "", kNow);
  // A blank key falls back to "app" in the folder name.
  EXPECT_EQ(slurp(home.ConfigHome() / "quendo-app" / "instance.id"), id + "\n");
  // Whichever call runs first creates the file and the other reads it, so the two agree although
  // the letters are random.
  EXPECT_EQ(InstanceID(FeedOptions{.UserAgent = "desktop-app/1.0"}, kNow),
            loadOrCreateInstanceID("desktop", "", kNow));
  EXPECT_TRUE(std::filesystem::exists(home.ConfigHome() / "quendo-desktop" / "instance.id"));

  // A file where the folder should be: nothing can be kept, an identifier still comes back.
  std::ofstream(home.Root() / "blocked") << "x";
  const std::string loose = loadOrCreateInstanceID("k", (home.Root() / "blocked").string(), kNow);
  EXPECT_TRUE(std::regex_match(loose, std::regex("[A-Z]{4}-1718000000"))) << loose;
}

}  // namespace
}  // namespace kelvarinth::ads
