#pragma once

#include "inspector/RangeSlider.h"

namespace deduvave
{

/** One row of a per-channel note range editor (notes filter, zones): a caption, a range
    slider bound to a minimum and a maximum note parameter (0..127), and a label showing the
    range as note names ("C-2:G8"). The owner adds the three components and places them.
    Message thread only. */
class NoteRangeRow
{
public:
    NoteRangeRow (juce::AudioParameterInt& minimum, juce::AudioParameterInt& maximum,
                  const juce::String& captionName, const juce::String& captionText);

    /** The note name of a thumb value, truncated; empty outside 0..127. Note 60 is "C3". */
    static juce::String noteName (double thumbValue);

    /** Writes the thumbs' note names into the value label (asynchronous notification). */
    void showRange();

    /** Moves each thumb that differs from its parameter's value there. */
    void followParameters (juce::NotificationType notification);

    juce::AudioParameterInt& minimum;
    juce::AudioParameterInt& maximum;
    juce::Label caption;
    RangeSlider slider;
    juce::Label value;

    JUCE_DECLARE_NON_COPYABLE (NoteRangeRow)
};

} // namespace deduvave
