#pragma once
#include <string>
#include <string_view>

#include <nettle/sha2.h>

// SHA-256 of bytes given in pieces, as a copy reads them.
class Sha256 {
 public:
  Sha256();
  void Add(std::string_view bytes);
  // The digest of everything added, as 64 lower-case hex digits; starts afresh.
  std::string HexDigest();

 private:
  sha256_ctx context_;
};

// The digest of one text, as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);
