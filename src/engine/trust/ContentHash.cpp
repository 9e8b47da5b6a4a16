/*
 * Runs one SHA-256 digest through OpenSSL. A single flag carries success from construction through
 * each add to finish, so the first failure turns later adds into no-ops and the result into an
 * empty string.
 */
#include "engine/trust/ContentHash.h"

#include <openssl/evp.h>

namespace deduvave
{

ContentHash::ContentHash()
    : context (EVP_MD_CTX_new()),
      ok (context != nullptr && EVP_DigestInit_ex (context, EVP_sha256(), nullptr) == 1)
{
}

ContentHash::~ContentHash()
{
    EVP_MD_CTX_free (context);
}

void ContentHash::add (const void* data, size_t numBytes) noexcept
{
    if (ok && numBytes > 0)
        ok = EVP_DigestUpdate (context, data, numBytes) == 1;
}

juce::String ContentHash::finish()
{
    unsigned char digest[EVP_MAX_MD_SIZE] {};
    unsigned int length = 0;
    const bool finished = ok && EVP_DigestFinal_ex (context, digest, &length) == 1;
    // Cleared on success too, so a second finish gives an empty string.
    ok = false;
    return finished ? juce::String::toHexString (digest, (int) length, 0) : juce::String();
}

juce::String ContentHash::of (const void* data, size_t numBytes)
{
    ContentHash hash;
    hash.add (data, numBytes);
    return hash.finish();
}

} // namespace deduvave
