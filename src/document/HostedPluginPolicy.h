#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace deduvave
{

/** Decides whether a plug-in description read from a project or macro file may be
    instantiated. A file from elsewhere must never make us load a native library of
    its choosing, so hosted plug-ins are created only from the standard plug-in
    folders of their format, or when the known-plug-in list already holds them.
    Internal blocks and device nodes are ours and always allowed. Message thread. */
class HostedPluginPolicy
{
public:
    /** The list may be null (no known-plug-in list yet); it must outlive the policy. */
    explicit HostedPluginPolicy (const juce::KnownPluginList* knownPlugins = nullptr) noexcept
        : known (knownPlugins) {}

    void setKnownPluginList (const juce::KnownPluginList* knownPlugins) noexcept { known = knownPlugins; }

    [[nodiscard]] bool mayCreate (const juce::PluginDescription& description, juce::AudioPluginFormat& format) const;

    /** Whether the format is one of ours ("Internal", "I/O"). */
    static bool isBuiltInFormat (const juce::String& formatName) noexcept;

private:
    bool isKnown (const juce::PluginDescription&) const;

    const juce::KnownPluginList* known;
};

} // namespace deduvave
