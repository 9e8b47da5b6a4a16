#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace deduvave
{

/** What the canvas writes on a block, and how a message names the block by it. Message
    thread (a label hook reads the block's state). */
class BlockLabel
{
public:
    /** The block's label text: its display name (its type when it has none), or what its label
        hook says, after the display name and " = " when the block shows both. A hook that says
        nothing yet leaves the display name. */
    static juce::String textFor (juce::AudioProcessor& processor, const juce::String& displayName);

    /** The block as a report line names it, so the musician finds it on the canvas: its type,
        then its label in quotes where the label is not the type itself ("Constant "0.5"",
        "Gain "Lead""); the label alone where it starts with the type (""Iterator = 3"");
        the type alone otherwise. A long label is cut. */
    static juce::String reportName (juce::AudioProcessor& processor, const juce::String& displayName);

    static constexpr int maxLabelCharacters = 40;
};

} // namespace deduvave
