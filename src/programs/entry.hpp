#pragma once
#include <string>

#include "embedded/tree.hpp"
#include "singleinstance/singleinstance.hpp"

namespace kelvarinth::page {
const embedded::Tree& Tree();  // the built page (generated)
}
namespace kelvarinth::shell::assets {
const embedded::Tree& Tree();  // the runtime scripts (generated)
}

namespace kelvarinth::programs {

inline constexpr const char* kInstanceName = "KelvarinthSingleInstance";

// The configuration directory function both programs give the guard and the watcher.
singleinstance::ConfigDirFunc ConfigDirFunc();

std::string RuntimeScript(const char* name);

// A write past a file-size limit then fails with EFBIG, which the program reports, instead
// of ending the process with SIGXFSZ in the middle of a backup.
void IgnoreFileSizeSignal();

}  // namespace kelvarinth::programs
