#pragma once

#include <juce_core/juce_core.h>
#include <memory>

namespace deduvave
{

/** A block's list of pin names or labels, read as a juce::StringArray: one copy of each
    distinct list, shared by every block that has it (a copy of its own was a heap piece or two
    for every block of a project). Message thread. */
class PinTexts
{
public:
    PinTexts();
    PinTexts (const juce::StringArray& texts)   { *this = texts; }
    PinTexts& operator= (const juce::StringArray& texts);

    const juce::StringArray& get() const noexcept             { return *list; }
    operator const juce::StringArray&() const noexcept        { return *list; }

    /** One copy of each text blocks are made with (type names, pin names and labels), shared
        by every block made with it: a juce::String made from a literal for each block is a
        heap piece for each block, which a project of thousands of blocks then reaches and
        frees one by one. */
    static juce::String sharedText (const juce::String& text);

private:
    std::shared_ptr<const juce::StringArray> list;
};

} // namespace deduvave
