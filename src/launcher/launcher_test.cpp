/*
 * Runs the address check over a table of accepted and refused targets, using real files in a
 * temporary folder because the check reads a file's kind, permissions and first bytes; no target
 * is actually opened.
 */
#include "launcher/launcher.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "error/error.hpp"
#include "temp_home.hpp"

namespace kelvarinth::launcher {
namespace {

TEST(Launcher, AcceptsWebMailAndPdfFilesOnly) {
  testsupport::TempHome home;
  namespace fs = std::filesystem;
  // The unnamed stream closes at the end of its statement, so the bytes are on disk before the
  // mode is set and the path returned. Setting the mode explicitly keeps the process's umask from
  // deciding the result.
  const auto file = [&](const std::string& name, const std::string& bytes, fs::perms mode = fs::perms(0644)) {
    const std::string path = (home.Root() / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    fs::permissions(path, mode);
    return path;
  };
  // The space in the name lets the file: cases below show that %20 is decoded before the disk is
  // asked.
  const std::string pdf = file("a b.pdf", "%PDF-1.7\n");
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
      {"/etc/passwd", false},
      {"/proc/self/environ", false},
      {"file:///proc/self/environ", false},
      {"/bin/sh", false},
      {file("run.sh", "#!/bin/sh\nrm -rf ~\n", fs::perms(0755)), false},
      {file("x.desktop", "[Desktop Entry]\nExec=sh -c x\n"), false},
      {file("named.pdf", "<html>not a pdf</html>"), false},       // the name is no proof
      {file("exec.pdf", "%PDF-1.7\n", fs::perms(0744)), false},  // a PDF marked executable
      {file("short.pdf", "%PDF"), false},
      {"file://" + file("x2.desktop", "[Desktop Entry]\n"), false},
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
        // Records the failure without throwing, so a wrongly accepted target skips the handler
        // below and the loop goes on to the next one.
        ADD_FAILURE() << "accepted " << c.target;
      } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "unsupported address");
      }
    }
  }
}

}  // namespace
}  // namespace kelvarinth::launcher
