#pragma once

#include <juce_core/juce_core.h>

struct evp_md_ctx_st;

namespace deduvave
{

/** SHA-256 of bytes handed over piece by piece, in order: a file's hash taken while its bytes
    pass through for another reason (read and checked, or written), while they are in the cache,
    rather than in a pass of its own. Any thread; one instance per hash. */
class ContentHash
{
public:
    ContentHash();
    ~ContentHash();

    /** The next bytes. */
    void add (const void* data, size_t numBytes) noexcept;

    /** Lower-case hex SHA-256 of every byte added ("" when the hash could not be taken). Ends
        the hash: nothing is added after it. */
    juce::String finish();

    /** The hash of bytes at hand. */
    static juce::String of (const void* data, size_t numBytes);

private:
    evp_md_ctx_st* context;
    bool ok;

    JUCE_DECLARE_NON_COPYABLE (ContentHash)
};

} // namespace deduvave
