#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>

namespace deduvave
{

/** Decides whether a plug-in description read from a project or macro file, an undo step, a
    preset or a paste may be instantiated. A file from elsewhere must never make us load a
    native library of its choosing, so hosted plug-ins are created only from the standard
    plug-in folders of their format, or when the known-plug-in list already holds them. One the
    list's blacklist names (the plug-in scan found it crashing, hanging or failing to load) is
    never created, whatever file names it: it could take the program down. Internal blocks and
    device nodes are ours and always allowed. Message thread. */
class HostedPluginPolicy
{
public:
    /** Why the plug-in scan blacklisted a file or identifier, as the blacklist holds it, in the
        scan's words ("crashed (SIGSEGV) while ..."); empty when that is not known. */
    using BlacklistReasons = std::function<juce::String (const juce::String& blacklisted)>;

    /** The list may be null (no known-plug-in list yet); it must outlive the policy. */
    explicit HostedPluginPolicy (const juce::KnownPluginList* knownPlugins = nullptr) noexcept
        : known (knownPlugins) {}

    /** The list's types and blacklist are read at each decision; `reasons` (may be null) are
        asked only for the words of a refusal. */
    void setKnownPluginList (const juce::KnownPluginList* knownPlugins, BlacklistReasons reasons = {})
    {
        known = knownPlugins;
        blacklistReasons = std::move (reasons);
    }

    enum class Decision
    {
        allowed,
        missing,       // no such format, or a library neither known nor in a standard folder
        blacklisted    // the known list's blacklist names it
    };

    /** The format is the one of the description's name that may hold it; null when there is none. */
    [[nodiscard]] Decision decide (const juce::PluginDescription& description, juce::AudioPluginFormat* format) const;

    [[nodiscard]] bool mayCreate (const juce::PluginDescription& description, juce::AudioPluginFormat& format) const
    {
        return decide (description, &format) == Decision::allowed;
    }

    /** Whether the blacklist names the plug-in's file or identifier: the same text, the same
        file however its path is spelled or linked, or a file inside a blacklisted bundle. */
    [[nodiscard]] bool isBlacklisted (const juce::PluginDescription& description) const;

    /** A refusal as a line of the problems an open lists ("Missing plug-in: ...", "Refused
        plug-in: ..." with the scan's reason); empty for an allowed one. */
    [[nodiscard]] juce::String describe (Decision decision, const juce::PluginDescription& description) const;

    /** Whether the format is one of ours ("Internal", "I/O"). */
    static bool isBuiltInFormat (const juce::String& formatName) noexcept;

private:
    bool isKnown (const juce::PluginDescription&) const;
    juce::String findBlacklisting (const juce::PluginDescription&) const;

    const juce::KnownPluginList* known;
    BlacklistReasons blacklistReasons;
};

} // namespace deduvave
