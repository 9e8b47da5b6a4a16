#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>
#include <memory>
#include <vector>

namespace deduvave
{

/** The saved state of a block: one XML element in the library's binary XML wrapping, tagged
    after the block's name, holding the parameters with IDs as attributes (normalised values)
    and every property as text in a "PROPERTIES" child. Block types with more state add items
    of their own to the same element.

    Threads: never the audio thread (it allocates); the block decides the rest. */
class BlockStateFormat
{
public:
    /** What the format needs of a block's properties: a copy of them all to write, and a set
        (notifying, when asked) of each one read. The engine's property store is one. */
    class PropertyHolder
    {
    public:
        virtual ~PropertyHolder() = default;

        /** Every property in insertion order, into a list the caller keeps (what it held goes). */
        virtual void copyProperties (std::vector<juce::NamedValueSet::NamedValue>& into) = 0;

        virtual void setProperty (const juce::String& name, const juce::var& value, bool notify) = 0;
    };

    /** "PLUGINSETTINGS" + the block name without " -><()\\/"; any character XML does not
        allow in a tag becomes '_'. Made once per name (asked for every block each open and save). */
    static juce::String tagFor (const juce::String& blockName);

    /** Adds the parameter attributes and the "PROPERTIES" child to an element the caller made
        (block types whose state holds elements of their own). */
    static void write (juce::AudioProcessor& processor, PropertyHolder& properties, juce::XmlElement& element);

    /** Takes one attribute a block type adds to its state element. */
    using AttributeAdder = std::function<void (juce::StringRef name, const juce::String& value)>;

    /** The whole state as a blob: the bytes copyXmlToBinary() gives for an element of the tag
        with the parameter attributes, then the attributes `addOwnAttributes` hands to the adder
        it gets, then the "PROPERTIES" child, written as text without building the element (a
        save of many blocks makes no element per block). */
    static void writeBlob (juce::AudioProcessor& processor, PropertyHolder& properties, juce::StringRef tag,
                           const std::function<void (const AttributeAdder&)>& addOwnAttributes, juce::MemoryBlock& destination);

    /** Parses a blob written by copyXmlToBinary(); null when it is cut off, damaged or not
        such a blob. */
    static std::unique_ptr<juce::XmlElement> parse (const void* data, int sizeInBytes);

    /** parse(), and null as well when the element's tag is not `tag` (letter case aside): a
        state another block type wrote. */
    static std::unique_ptr<juce::XmlElement> parseTagged (const void* data, int sizeInBytes, const juce::String& tag);

    /** Restores parameters (each one is set and notified, kept when the element lacks it) and
        properties (notifying) from an element of the right tag. */
    static void read (juce::AudioProcessor& processor, PropertyHolder& properties, const juce::XmlElement& element);

    /** For a block's onPropertySet(): whether the number a property was set to is finite. When
        it is not (NaN or infinite, as a damaged or hostile file can say, and as nothing a block
        sends into the graph may be), the property is set back to `fallback` (notifying, so the
        block then takes that), the refusal is noted (see Refusals) and false is returned: the
        caller ignores the value. */
    static bool keepFinite (PropertyHolder& properties, const juce::String& name, const juce::var& value,
                            const juce::var& fallback);

    /** A count or bound read as a number: its integer part, within +-2e9; NaN (which converted
        to an integer is undefined) reads 0. */
    static int integerPart (double value) noexcept;
    static constexpr int integerBound = 2000000000;

    /** While one lives, the values block state readers on this thread refuse (see refused())
        are noted in it: whoever hands a block its saved state holds one around the call and
        lists the notes in the load report. They nest: the innermost hears. A refusal on a
        thread without one (the audio thread, an edit) is not noted. */
    class Refusals
    {
    public:
        Refusals() noexcept;
        ~Refusals();

        /** Whether any setting was refused. */
        bool isEmpty() const noexcept     { return notes.isEmpty(); }

        /** Whether a block refused its whole state (refusedState()). */
        bool refusedWholeState() const    { return names.contains ({}); }

        /** One line per refused setting, in the order they came, each led by the block's name. */
        juce::StringArray linesFor (const juce::String& blockName) const;

    private:
        friend class BlockStateFormat;

        Refusals* const outer;
        juce::StringArray names, notes;   // a setting refused again is noted once

        JUCE_DECLARE_NON_COPYABLE (Refusals)
    };

    /** A block's state reader took `kept` for the setting `name` in place of `value`, which
        `why` says what is wrong with ("was not a number"). Noted when Refusals live on this
        thread; otherwise nothing. */
    static void refused (const juce::String& name, const juce::var& value, const juce::var& kept, const juce::String& why);

    /** A block refused its whole saved state for the reason given ("the state's text is cut
        short"); it keeps its settings and the state for saving. Noted like refused(). */
    static void refusedState (const juce::String& why);

    /** refused() for a whole number read outside low..high (or no number at all). */
    static void refusedOutside (const juce::String& name, const juce::var& value, int kept, int low, int high);

private:
    static juce::String makeTag (const juce::String& blockName);
};

} // namespace deduvave
