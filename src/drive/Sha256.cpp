/*
 * Computes SHA-256 through OpenSSL's EVP digest calls, throwing when one fails. Update feeds a
 * context, and Final reads it and starts it again, so one object can sum several inputs in turn.
 */
#include "drive/Sha256.h"

#include <new>
#include <stdexcept>

#include <openssl/evp.h>

void Sha256::Free::operator()(evp_md_ctx_st* context) const noexcept { EVP_MD_CTX_free(context); }

// The context is made at the first use: a sum made for every file of a run
// and fed for none costs nothing.
Sha256::Sha256() = default;

Sha256::~Sha256() = default;
// The moved-from object has no context left, so it acts as a fresh, empty sum.
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::Start() {
  if (!context_) {
    context_.reset(EVP_MD_CTX_new());
    if (!context_) throw std::bad_alloc();
  }
  if (EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) throw std::runtime_error("SHA-256 unavailable");
}

void Sha256::Update(const void* data, std::size_t count) {
  if (count == 0) return;
  if (!context_) Start();
  if (EVP_DigestUpdate(context_.get(), data, count) != 1) throw std::runtime_error("SHA-256 failed");
}

Sha256::Digest Sha256::Final() {
  // Nothing fed yet: the digest is that of empty input.
  if (!context_) Start();
  Digest digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1 || length != digest.size())
    throw std::runtime_error("SHA-256 failed");
  // A finalized context takes no more data until it is initialised again.
  Start();
  return digest;
}

std::string Sha256::SoFarHex() const {
  Sha256 copy;
  if (!context_) return copy.FinalHex();
  // The copy needs an allocated context; finalizing it leaves this sum open.
  copy.Start();
  if (EVP_MD_CTX_copy_ex(copy.context_.get(), context_.get()) != 1) throw std::runtime_error("SHA-256 failed");
  return copy.FinalHex();
}

std::string Sha256::Hex(const Digest& digest) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest.size() * 2);
  for (std::uint8_t byte : digest) {
    // High half first: 0xA5 gives a5.
    text += Digits[byte >> 4];
    text += Digits[byte & 15];
  }
  return text;
}

std::string Sha256::HexOf(std::string_view bytes) {
  Sha256 sha;
  sha.Update(bytes);
  return sha.FinalHex();
}
