#include "launcher/launcher.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "error/error.hpp"
#include "temp_home.hpp"

namespace kelvarinth::launcher {
namespace {

TEST(Launcher, AcceptsWebMailAndExistingFilesOnly) {
  testsupport::TempHome home;
  const std::string pdf = (home.Root() / "a b.pdf").string();
  std::ofstream(pdf) << "%PDF";
  const struct {
    std::string target;
    bool ok;
  } cases[] = {
      {"https://example.invalid/ad?x=1", true},
      {"HTTP://example.invalid", true},
      {"mailto:someone@example.invalid", true},
      {pdf, true},
      {"file://" + home.Root().string() + "/a%20b.pdf", true},
      {"file://localhost" + home.Root().string() + "/a%20b.pdf", true},
      {"file://otherhost" + home.Root().string() + "/a%20b.pdf", false},
      {home.Root().string(), false},                      // a folder
      {home.Root().string() + "/missing.pdf", false},     // gone
      {"a b.pdf", false},                                 // relative
      {"javascript:alert(1)", false},
      {"ftp://example.invalid/x", false},
      {"--help", false},
      {"https://", false},
      {"https://example.invalid/\nrm", false},
      {"", false},
  };
  for (const auto& c : cases) {
    if (c.ok) {
      EXPECT_NO_THROW(CheckOpenable(c.target)) << c.target;
    } else {
      try {
        CheckOpenable(c.target);
        ADD_FAILURE() << "accepted " << c.target;
      } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "unsupported address");
      }
    }
  }
}

}  // namespace
}  // namespace kelvarinth::launcher
