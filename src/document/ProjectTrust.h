#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace deduvave
{

/** The project and macro files whose scripts may run on this machine: those saved here and
    those the user trusted, each remembered by its full path and the SHA-256 of its content in the
    setting "trustedProjects". A file changed since (by anyone) is no longer trusted.
    Message thread. */
class ProjectTrust
{
public:
    /** The settings may be null (nothing is then trusted or remembered). */
    explicit ProjectTrust (juce::PropertySet* settings) noexcept : settings (settings) {}

    /** Whether the file is trusted with this content (read from it already: the bytes
        judged are the bytes that are then opened). */
    bool isTrusted (const juce::File& file, const juce::MemoryBlock& content) const;

    /** The hash the file is trusted with, "" when it is not listed: the file is trusted when the
        bytes opened have this hash (ContentHash). */
    juce::String trustedHash (const juce::File& file) const;

    /** Remembers the file as it is now; returns false when it cannot be read. */
    bool trust (const juce::File& file);

    /** Remembers the file with the hash of its content, taken as it was written. */
    bool trust (const juce::File& file, const juce::String& hash);

    /** Lower-case hex SHA-256 of the file's bytes, or "" when it cannot be read. */
    static juce::String contentHash (const juce::File& file);
    static juce::String contentHash (const juce::MemoryBlock& content);

    static constexpr const char* settingsKey = "trustedProjects";
    /** Entries kept; the oldest go first. */
    static constexpr int maxEntries = 500;

private:
    juce::PropertySet* settings;
};

} // namespace deduvave
