/*
 * Makes random tokens and hashes token text with libsodium. The hash has no key or salt, so equal
 * tokens give equal text and a presented token can be found by its hash.
 */
#include "cloud_server/secure_token.h"

#include <sodium.h>

#include <stdexcept>

namespace tavrin {

std::string newSecureToken() {
  // Returns 1 when already initialised, so repeated calls pass.
  if (sodium_init() < 0)
    throw std::runtime_error("libsodium cannot start");
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  // 43 characters for 32 bytes, plus the terminator.
  char text[sodium_base64_ENCODED_LEN(sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(text, sizeof text, bytes, sizeof bytes,
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return text;
}

std::string tokenHash(std::string_view token) {
  unsigned char hash[crypto_generichash_BYTES];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char *>(token.data()),
                     token.size(), nullptr, 0);
  char hex[2 * sizeof hash + 1];
  sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  return hex;
}

} // namespace tavrin
