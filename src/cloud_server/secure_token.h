// Random bearer tokens and codes, and the hashes under which the server keeps them.
#pragma once

#include <string>
#include <string_view>

namespace tavrin {

// 256 random bits as URL-safe base64 text.
std::string newSecureToken();
// The hex BLAKE2b hash that stands for a token in storage.
std::string tokenHash(std::string_view token);

} // namespace tavrin
