// A file's hash taken piece by piece, as an open reads it and a save writes it, is the SHA-256 of
// all of it: whatever the lengths, and wherever the pieces are cut.

#include "engine/trust/ContentHash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace deduvave;

namespace content_hash_test
{
juce::MemoryBlock randomBytes (size_t size, juce::Random& random)
{
    juce::MemoryBlock bytes (size);
    random.fillBitsRandomly (bytes.getData(), size);
    return bytes;
}

/** SHA-256 written here from the published standard (FIPS 180-4), plainly and all at once:
    what the hash taken in pieces is held to. */
juce::String referenceHash (const juce::MemoryBlock& bytes)
{
    static constexpr juce::uint32 k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2 };

    // The message, a 1 bit, zeros, and its length in bits: a whole number of 64-byte blocks.
    std::vector<juce::uint8> m (static_cast<const juce::uint8*> (bytes.getData()),
                                static_cast<const juce::uint8*> (bytes.getData()) + bytes.getSize());
    const auto bits = (juce::uint64) m.size() * 8;
    m.push_back (0x80);
    while (m.size() % 64 != 56)
        m.push_back (0);
    for (int i = 7; i >= 0; --i)
        m.push_back ((juce::uint8) (bits >> (i * 8)));

    juce::uint32 h[8] = { 0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19 };
    const auto rotr = [] (juce::uint32 x, int n) { return (x >> n) | (x << (32 - n)); };

    for (size_t block = 0; block < m.size(); block += 64)
    {
        juce::uint32 w[64];
        for (int t = 0; t < 16; ++t)
            w[t] = (juce::uint32) m[block + 4 * t] << 24 | (juce::uint32) m[block + 4 * t + 1] << 16
                 | (juce::uint32) m[block + 4 * t + 2] << 8 | (juce::uint32) m[block + 4 * t + 3];
        for (int t = 16; t < 64; ++t)
            w[t] = (rotr (w[t - 2], 17) ^ rotr (w[t - 2], 19) ^ (w[t - 2] >> 10)) + w[t - 7]
                 + (rotr (w[t - 15], 7) ^ rotr (w[t - 15], 18) ^ (w[t - 15] >> 3)) + w[t - 16];

        auto a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int t = 0; t < 64; ++t)
        {
            const auto t1 = hh + (rotr (e, 6) ^ rotr (e, 11) ^ rotr (e, 25)) + ((e & f) ^ (~e & g)) + k[t] + w[t];
            const auto t2 = (rotr (a, 2) ^ rotr (a, 13) ^ rotr (a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            hh = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
        }

        const juce::uint32 add[8] = { a, b, c, d, e, f, g, hh };
        for (int i = 0; i < 8; ++i)
            h[i] += add[i];
    }

    juce::String hex;
    for (auto word : h)
        hex << juce::String::toHexString ((juce::int64) word).paddedLeft ('0', 8);
    return hex;
}
}

using namespace content_hash_test;

TEST (ContentHash, KnownDigests)
{
    // The standard's own examples, each for the hash and for the reference the other tests use.
    const std::string million (1000000, 'a');
    struct Case { std::string message; const char* digest; };
    const Case cases[] = {
        { "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
        { million, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (ContentHash::of (c.message.data(), c.message.size()), c.digest) << c.message.size() << " bytes";
        EXPECT_EQ (referenceHash ({ c.message.data(), c.message.size() }), c.digest) << c.message.size() << " bytes";
    }
}

TEST (ContentHash, EveryLengthAroundTheBlockEdgesInOneOrManyPieces)
{
    juce::Random random (15);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 300; ++n)
        lengths.push_back (n);
    for (size_t n : { 1000, 4095, 4096, 4097, 65535, 65536, 65537, 3 * 1024 * 1024 + 17 })
        lengths.push_back (n);

    for (auto length : lengths)
    {
        const auto bytes = randomBytes (length, random);
        const auto expected = referenceHash (bytes);
        const auto* data = static_cast<const char*> (bytes.getData());

        EXPECT_EQ (ContentHash::of (data, length), expected) << length << " bytes whole";

        // Pieces of fixed sizes (1 byte, odd, one below and above a block) and of random sizes.
        for (size_t piece : { (size_t) 1, (size_t) 7, (size_t) 63, (size_t) 65, (size_t) 0 })
        {
            if (length > 5000 && piece < 63)
                continue;

            ContentHash hash;
            for (size_t done = 0; done < length;)
            {
                const auto n = std::min (length - done, piece > 0 ? piece : (size_t) random.nextInt (1 + (int) std::min<size_t> (length, 100000)) + 1);
                hash.add (data + done, n);
                done += n;
            }

            EXPECT_EQ (hash.finish(), expected) << length << " bytes in pieces of " << (piece > 0 ? juce::String (piece) : "random size");
        }
    }
}

TEST (ContentHash, EmptyPiecesAddNothingAndFinishEndsTheHash)
{
    ContentHash hash;
    hash.add (nullptr, 0);
    hash.add ("ab", 2);
    hash.add ("", 0);
    hash.add ("c", 1);
    EXPECT_EQ (hash.finish(), ContentHash::of ("abc", 3));
    EXPECT_EQ (hash.finish(), "");   // once only: a second digest of a finished hash is no hash
}
