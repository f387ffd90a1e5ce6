#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace kelvarinth::backup {

// A running SHA-256 over bytes fed in pieces, so a file is hashed while it is copied
// instead of being read twice.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(const void* data, std::size_t size);
  // Lower-case hexadecimal digest; the object is spent afterwards.
  std::string HexDigest();

 private:
  struct Ctx;
  std::unique_ptr<Ctx> ctx_;
};

std::string Sha256Hex(std::string_view bytes);

}  // namespace kelvarinth::backup
