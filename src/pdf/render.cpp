/*
 * Produces the PDF bytes and puts them on disk. A plan is worked out first and handed to the
 * typesetter, whose layout and write failures come out as Error under different prefixes. For a
 * file, the bytes are complete in memory before a folder is made or the target opened.
 */
#include "pdf/render.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "error/error.hpp"

namespace kelvarinth::pdf {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void throwOSError(std::string_view operation, const fs::path& path, int error) {
  throw Error(fmt::format("{} {}: {}", operation, path.string(), std::generic_category().message(error)));
}

// Climbs to the nearest existing folder, then creates downwards: with neither part of exports/2026
// present, exports is made first. An empty path, the parent of a bare file name, ends the
// recursion.
void makeDirectories(const fs::path& dir) {
  if (dir.empty()) return;
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return;
  makeDirectories(dir.parent_path());
  if (!fs::create_directory(dir, ec) && ec) throwOSError("mkdir", dir, ec.value());
  // Set explicitly because the umask may have narrowed the mode at creation; folders found above
  // keep theirs.
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec, ec);
}

void writeFile(const fs::path& path, std::string_view bytes) {
  std::error_code ec;
  // Asked before fopen, which creates the file.
  const bool created = !fs::exists(path, ec);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throwOSError("open", path, errno);
  const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
  // Saved before fclose, which may change errno. fclose flushes what is still buffered, so a full
  // disk may show only there.
  const int writeError = written == bytes.size() ? 0 : errno;
  if (std::fclose(file) != 0 && writeError == 0) throwOSError("write", path, errno);
  if (writeError != 0) throwOSError("write", path, writeError);
  if (created) {
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read, ec);
  }
}

}  // namespace

std::string Render(std::string_view body, const Options& options) {
  const RenderJob job = planRender(body, options);
  try {
    return typeset::RenderPDF(job.html, job.document, job.conversion);
  } catch (const typeset::ConvertError& e) {
    throw Error(Wrapped("pdf: render html", e.what()));
  } catch (const typeset::WriteError& e) {
    throw Error(Wrapped("pdf: write", e.what()));
  }
}

void RenderToFile(std::string_view body, const std::string& path, const Options& options) {
  const std::string bytes = Render(body, options);
  const fs::path target(path);
  makeDirectories(target.parent_path());
  writeFile(target, bytes);
}

}  // namespace kelvarinth::pdf
