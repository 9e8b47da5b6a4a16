/*
 * Writes a processor's bus layout as XML and applies such XML to a processor, or refuses it with a
 * message. Writing goes through forEachBus(), which gives each bus an index and a text such as "L
 * R" or "disabled". Applying checks both sides, then lets readBusLayoutFromXml() add or remove
 * buses while it edits a copy of the layout, and finally offers that copy to the processor. On a
 * refusal at that last stage the earlier bus counts and layout are put back. The owner decides how
 * strict this is: a block keeps its bus counts, and a hosted plug-in gets an extra check for each
 * bus.
 */
#include "document/BusLayoutXml.h"
#include "document/ProjectXmlValues.h"

namespace deduvave::BusLayoutXml
{

namespace
{
    bool isInputSide (Side side) noexcept { return side == Side::inputs; }

    juce::Array<juce::AudioChannelSet>& sideOf (juce::AudioProcessor::BusesLayout& layout, Side side) noexcept
    {
        return isInputSide (side) ? layout.inputBuses : layout.outputBuses;
    }

    // Checks every "BUS" before anything is changed, so that a refused element
    // leaves the processor exactly as it was.
    juce::Result validateSide (const juce::XmlElement& sideElement)
    {
        for (auto* bus : sideElement.getChildIterator())
        {
            if (! bus->getTagName().equalsIgnoreCase ("BUS"))
                continue;

            // Read with the same default as in readBusLayoutFromXml(), so the index checked here
            // is the index used there.
            const auto index = ProjectXmlValues::readInt (*bus, "index", 0);

            if (index < 0 || index > maxBusIndex)
                return juce::Result::fail ("Bus layout refused: bus index " + juce::String (index)
                                           + " is outside 0 to " + juce::String (maxBusIndex));

            const auto text = bus->getStringAttribute ("layout");
            juce::AudioChannelSet set;
            // Words that name no speaker are skipped, not refused: "foo" parses without failure
            // into an empty set, which is why the size is looked at afterwards.
            const auto parsed = parseChannelSet (text, set);

            if (parsed.failed())
                return parsed;

            // Read as an empty set it would disable the bus: only "disabled" may do that.
            if (set.size() == 0 && text.trim().isNotEmpty() && text.trim() != "disabled")
                return juce::Result::fail ("Bus layout refused: \"" + text.substring (0, 40) + "\" names no channel");
        }

        return juce::Result::ok();
    }
}

// Turns text such as "L R" or "1 2" into a channel set. Numbers mean discrete channels, counted
// from 1; other words are speaker abbreviations, and unknown ones are skipped, which is how
// "disabled" becomes an empty set. Repeated channels merge, since the result is a set. After a
// failure, result may hold the channels read before the bad one.
juce::Result parseChannelSet (const juce::String& text, juce::AudioChannelSet& result)
{
    result = juce::AudioChannelSet();

    for (auto& token : juce::StringArray::fromTokens (text, " \t\r\n", "\""))
    {
        if (token.isEmpty())
            continue;

        if (juce::CharacterFunctions::isDigit (token[0]))
        {
            const auto n = ProjectXmlValues::parseInt (token);

            if (n < 1 || n > maxDiscreteChannel)
                return juce::Result::fail ("Bus layout refused: channel number " + token.substring (0, 12)
                                           + " is outside 1 to " + juce::String (maxDiscreteChannel));

            // The text counts from 1 and the enum from discreteChannel0: "3" becomes
            // discreteChannel0 + 2.
            result.addChannel ((juce::AudioChannelSet::ChannelType) (juce::AudioChannelSet::discreteChannel0 + n - 1));
            continue;
        }

        const auto type = juce::AudioChannelSet::getChannelTypeFromAbbreviation (token);

        if (type != juce::AudioChannelSet::unknown)
            result.addChannel (type);
    }

    return juce::Result::ok();
}

const char* sideTag (Side side) noexcept
{
    return isInputSide (side) ? "INPUTS" : "OUTPUTS";
}

void forEachBus (const juce::AudioProcessor::BusesLayout& layout, Side side,
                 const std::function<void (int index, const juce::String& layoutText)>& visit)
{
    // A word is written for an empty set because an empty layout text means something else when
    // read back: keep the bus as it is.
    static const juce::String disabled ("disabled");
    const auto& sets = isInputSide (side) ? layout.inputBuses : layout.outputBuses;

    for (int k = 0; k < sets.size(); ++k)
        visit (k, sets.getReference (k).isDisabled() ? disabled : sets.getReference (k).getSpeakerArrangementAsString());
}

std::unique_ptr<juce::XmlElement> createBusLayoutXml (const juce::AudioProcessor::BusesLayout& layout, Side side)
{
    auto element = std::make_unique<juce::XmlElement> (sideTag (side));

    forEachBus (layout, side, [&element] (int index, const juce::String& text)
    {
        auto* bus = element->createNewChildElement ("BUS");
        bus->setAttribute ("index", index);
        bus->setAttribute ("layout", text);
    });

    return element;
}

std::unique_ptr<juce::XmlElement> createLayoutElement (const juce::AudioProcessor::BusesLayout& layout)
{
    auto element = std::make_unique<juce::XmlElement> ("LAYOUT");
    // addChildElement() takes ownership of the raw pointer, hence the release().
    element->addChildElement (createBusLayoutXml (layout, Side::inputs).release());
    element->addChildElement (createBusLayoutXml (layout, Side::outputs).release());
    return element;
}

// Edits one side of layout to match the element and adds or removes buses on the processor along
// the way, so the two stay in step. The channel sets go only into layout; the caller applies them.
// It also returns ok when the processor will not add a bus, leaving the remaining entries unread.
juce::Result readBusLayoutFromXml (juce::AudioProcessor::BusesLayout& layout, juce::AudioProcessor& processor,
                                   const juce::XmlElement& layoutElement, Side side)
{
    const bool isInput = isInputSide (side);
    auto& sets = sideOf (layout, side);
    // Becomes the highest index plus one: entries for 0 and 2 give 3. It stays 0 when the side has
    // no element or no bus entries.
    int wanted = 0;

    const juce::XmlElement* sideElement = nullptr;

    for (auto* child : layoutElement.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (sideTag (side)))
        {
            sideElement = child;
            // Only the first element of a side counts; applyLayoutElement() checks that same one.
            break;
        }

    if (sideElement != nullptr)
    {
        const auto valid = validateSide (*sideElement);

        if (valid.failed())
            return valid;

        for (auto* bus : sideElement->getChildIterator())
        {
            if (! bus->getTagName().equalsIgnoreCase ("BUS"))
                continue;

            const auto k = ProjectXmlValues::readInt (*bus, "index", 0);
            wanted = juce::jmax (wanted, k + 1);

            // Bounded by maxBusIndex; the count check guards against a processor
            // that reports success without adding a bus.
            for (int attempts = 0; processor.getBusCount (isInput) <= k; ++attempts)
                if (attempts > maxBusIndex || ! processor.addBus (isInput))
                    return juce::Result::ok();

            // Fills gaps with what the processor has. If there was one bus and the entry is for
            // index 2, buses 1 and 2 first get their current layouts.
            while (sets.size() <= k)
            {
                auto* existing = processor.getBus (isInput, k);
                sets.add (existing != nullptr ? existing->getCurrentLayout() : juce::AudioChannelSet());
            }

            const auto text = bus->getStringAttribute ("layout");

            // An entry without layout text asks for the bus to exist but leaves its channel set
            // alone.
            if (text.isNotEmpty())
            {
                juce::AudioChannelSet parsed;
                // The result can be ignored: validateSide() has already parsed the same text
                // without failure.
                parseChannelSet (text, parsed);
                sets.set (k, parsed);
            }
        }
    }

    // Buses come off the end, one from the processor and one from the list at a time. When the
    // processor refuses, the rest stay in both, so the counts still agree.
    while (wanted < sets.size())
    {
        if (! processor.removeBus (isInput))
            break;

        sets.removeLast();
    }

    return juce::Result::ok();
}

namespace
{
    // Gives text such as "inputs (L R), outputs (disabled)" for messages.
    juce::String describe (const juce::AudioProcessor::BusesLayout& layout)
    {
        const auto side = [] (const juce::Array<juce::AudioChannelSet>& sets)
        {
            juce::StringArray names;

            for (const auto& set : sets)
                names.add (set.isDisabled() ? juce::String ("disabled") : set.getSpeakerArrangementAsString());

            return "(" + names.joinIntoString (", ") + ")";
        };

        return "inputs " + side (layout.inputBuses) + ", outputs " + side (layout.outputBuses);
    }

    /** Gives the processor back its own buses after a refused layout added or removed some. */
    void restoreBusCounts (juce::AudioProcessor& processor, const juce::AudioProcessor::BusesLayout& own)
    {
        for (const bool isInput : { true, false })
        {
            const auto wanted = (isInput ? own.inputBuses : own.outputBuses).size();

            // Only the number of buses is restored here, not their channel sets. Either loop ends
            // early when the processor refuses the change.
            while (processor.getBusCount (isInput) > wanted && processor.removeBus (isInput)) {}
            while (processor.getBusCount (isInput) < wanted && processor.addBus (isInput)) {}
        }
    }

    /** Whether a hosted plug-in can take the channel set on a bus that has `own` now: its own
        set; a set the framework names for that many channels (mono, stereo, 5.1 ...); or, for
        a bus other than the main one, none. Plug-ins process their main buses whatever they
        told the host, and the host translates only named sets to the plug-in's own speaker
        arrangements: a disabled main bus, or discrete channels or a random mix of speakers
        where the plug-in has a named set, crash some of them in their process call. */
    bool fitsHostedBus (const juce::AudioChannelSet& own, const juce::AudioChannelSet& set, bool isMainBus)
    {
        // Comes first so that the plug-in's present set passes whatever it is, even a disabled
        // main bus or a mix of speakers with no name.
        if (set == own)
            return true;

        if (set.isDisabled())
            return ! isMainBus || own.isDisabled();

        // Decided before the lookup below, whose list also holds a discrete set for the channel
        // count. A bus that has "1 2" can take "1 3", but a stereo bus cannot take "1 2".
        if (set.isDiscreteLayout())
            return own.isDiscreteLayout() && set.size() == own.size();

        return juce::AudioChannelSet::channelSetsWithNumberOfChannels (set.size()).contains (set);
    }

    /** The first bus a hosted plug-in could not take, described; empty when it can take all. */
    juce::String unfitForHostedPlugin (const juce::AudioProcessor::BusesLayout& own, const juce::AudioProcessor::BusesLayout& layout)
    {
        for (const bool isInput : { true, false })
        {
            const auto& before = isInput ? own.inputBuses : own.outputBuses;
            const auto& after = isInput ? layout.inputBuses : layout.outputBuses;

            for (int i = 0; i < after.size(); ++i)
            {
                // A bus that the layout adds has no present set and counts as disabled, so it may
                // stay disabled or take a named set.
                const auto ownSet = i < before.size() ? before.getReference (i) : juce::AudioChannelSet();
                const auto& set = after.getReference (i);

                // Bus 0 on each side is the main one.
                if (fitsHostedBus (ownSet, set, i == 0))
                    continue;

                if (set.isDisabled())
                    return describe (layout) + " disables a main bus of the plug-in";

                return "the plug-in cannot take " + juce::String (isInput ? "input" : "output") + " bus " + juce::String (i) + " as \""
                           + (set.isDisabled() ? juce::String ("disabled") : set.getSpeakerArrangementAsString())
                           + "\" (the plug-in has \"" + (ownSet.isDisabled() ? juce::String ("disabled") : ownSet.getSpeakerArrangementAsString())
                           + "\" there)";
            }
        }

        return {};
    }
}

// Runs in a fixed order: check the XML, remember the present layout, read both sides, adjust or
// check by owner, then ask the processor. A failure in the first step returns before the processor
// is touched; a later one goes through the restore at the end.
juce::Result applyLayoutElement (juce::AudioProcessor& processor, const juce::XmlElement& layoutElement, Owner owner)
{
    // Both sides are checked first, so a refused element adds or removes no bus at all.
    for (auto side : { Side::inputs, Side::outputs })
        for (auto* child : layoutElement.getChildIterator())
            if (child->getTagName().equalsIgnoreCase (sideTag (side)))
            {
                const auto valid = validateSide (*child);

                if (valid.failed())
                    return valid;

                break;
            }

    // Taken before any bus is added or removed; this is what a refusal goes back to.
    const auto own = processor.getBusesLayout();
    auto layout = own;
    readBusLayoutFromXml (layout, processor, layoutElement, Side::inputs);
    readBusLayoutFromXml (layout, processor, layoutElement, Side::outputs);

    if (owner == Owner::block)
    {
        // Reading may have changed the number of buses, which is fixed for a block.
        restoreBusCounts (processor, own);

        for (const bool isInput : { true, false })
        {
            auto& sets = isInput ? layout.inputBuses : layout.outputBuses;
            const auto& ownSets = isInput ? own.inputBuses : own.outputBuses;
            // The list is cut or filled to the block's own count. With two own inputs and one left
            // after reading, read is 1, the list grows to 2, and index 1 gets the block's own set;
            // a third input would be cut off.
            const auto read = juce::jmin (sets.size(), ownSets.size());
            sets.resize (ownSets.size());

            for (int i = read; i < ownSets.size(); ++i)
                sets.set (i, ownSets.getReference (i));
        }
    }

    // Empty means that nothing has objected so far.
    juce::String refusal;

    if (owner == Owner::hostedPlugin)
        if (const auto unfit = unfitForHostedPlugin (own, layout); unfit.isNotEmpty())
            refusal = "Bus layout refused: " + unfit;

    // Skipped once the hosted check has refused, so the plug-in is not even asked about such a
    // layout. setBusesLayout() is tried only after the support check passes.
    if (refusal.isEmpty() && (! processor.checkBusesLayoutSupported (layout) || ! processor.setBusesLayout (layout)))
        refusal = "Bus layout refused: the plug-in does not support " + describe (layout);

    if (refusal.isEmpty())
        return juce::Result::ok();

    // The processor keeps the layout it was made with.
    restoreBusCounts (processor, own);
    // Comes after the counts are restored, because a layout must have as many entries as the
    // processor has buses.
    processor.setBusesLayout (own);
    return juce::Result::fail (refusal);
}

} // namespace deduvave::BusLayoutXml
