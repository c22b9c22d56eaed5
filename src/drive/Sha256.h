#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

// An incremental SHA-256, fed in pieces of any size.
class Sha256 {
 public:
  using Digest = std::array<std::uint8_t, 32>;

  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void Update(const void* data, std::size_t count);
  void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
  // The digest of everything fed since the start or the last Final, which
  // starts afresh.
  Digest Final();
  // Final as 64 lower-case hex digits.
  std::string FinalHex() { return Hex(Final()); }
  // The hex digest of what was fed so far, feeding going on after it.
  std::string SoFarHex() const;

  static std::string Hex(const Digest& digest);
  // The hex digest of the bytes in one go.
  static std::string HexOf(std::string_view bytes);

 private:
  void Start();

  struct Free {
    void operator()(evp_md_ctx_st* context) const noexcept;
  };
  std::unique_ptr<evp_md_ctx_st, Free> context_;
};
