// The MIDI Curve's saved forms: its program tree (whole or one program) in the value tree's
// binary stream, and the older XML forms of whole banks and single programs.

#include "blocks/curve_monitor/MidiCurve.h"

namespace deduvave
{

namespace
{
    /** Walks the value tree's binary stream without building anything, so that damaged bytes
        (a count of billions, a string without its end, a name no tree can have) are turned away
        before the library's reader, which trusts the counts and names: a property without a
        name would be kept, written and read back as another tree. */
    bool isPlausibleTree (juce::MemoryInputStream& in, int depth)
    {
        const auto remaining = [&in] { return in.getTotalLength() - in.getPosition(); };
        const auto readName = [&in]
        {
            juce::MemoryOutputStream name;
            while (! in.isExhausted())
            {
                const auto c = in.readByte();
                if (c == 0)
                    return juce::Identifier::isValidIdentifier (name.toString());
                name.writeByte (c);
            }
            return false;
        };

        if (depth > 16 || ! readName())
            return false;

        const int numProperties = in.readCompressedInt();
        if (numProperties < 0 || numProperties > remaining())
            return false;

        for (int i = 0; i < numProperties; ++i)
        {
            if (! readName())
                return false;
            const int numBytes = in.readCompressedInt();
            if (numBytes < 0 || numBytes > remaining())
                return false;
            in.skipNextBytes (numBytes);
        }

        const int numChildren = in.readCompressedInt();
        if (numChildren < 0 || numChildren > remaining())
            return false;

        for (int i = 0; i < numChildren; ++i)
            if (! isPlausibleTree (in, depth + 1))
                return false;

        return true;
    }

    juce::ValueTree readTree (const void* data, int size)
    {
        if (data == nullptr || size <= 0)
            return {};

        juce::MemoryInputStream check (data, (size_t) size, false);
        if (! isPlausibleTree (check, 0))
            return {};

        return juce::ValueTree::readFromData (data, (size_t) size);
    }

    std::unique_ptr<juce::XmlElement> xmlOf (const void* data, int size)
    {
        return BlockStateFormat::parse (data, size);
    }
}

void MidiCurve::getStateInformation (juce::MemoryBlock& destData)
{
    copySettingsToProgram (currentProgram);
    destData.reset();
    juce::MemoryOutputStream out (destData, false);
    programs.writeToStream (out);
}

void MidiCurve::getCurrentProgramStateInformation (juce::MemoryBlock& destData)
{
    copySettingsToProgram (currentProgram);
    destData.reset();
    juce::MemoryOutputStream out (destData, false);
    auto child = programChild (currentProgram);
    (child.isValid() ? child : juce::ValueTree ("ProgValues")).writeToStream (out);
}

void MidiCurve::setStateInformation (const void* data, int sizeInBytes)
{
    // The block base's own form first; it ignores any other.
    ZidAudioProcessor::setStateInformation (data, sizeInBytes);

    if (auto xml = xmlOf (data, sizeInBytes))
    {
        if (! xml->getTagName().equalsIgnoreCase ("MIDICURVEBLOCK"))
            return;

        // The older whole bank: P<program>.<index> for every parameter.
        for (int i = 0; i < numProgramSlots; ++i)
        {
            auto child = programChild (i);
            if (! child.isValid())
                continue;

            const auto prefix = "P" + juce::String (i) + ".";
            for (int k = 0; k < numParameters; ++k)
            {
                const auto name = parameterName (k);
                const double present = child.getProperty (name, 0.0);
                child.setProperty (name, (double) (float) xml->getDoubleAttribute (prefix + juce::String (k), present), nullptr);
            }
            child.setProperty ("lastUIWidth", xml->getIntAttribute (prefix + "uiWidth", child.getProperty ("lastUIWidth", 0)), nullptr);
            child.setProperty ("lastUIHeight", xml->getIntAttribute (prefix + "uiHeight", child.getProperty ("lastUIHeight", 0)), nullptr);
            child.setProperty ("Name", xml->getStringAttribute (prefix + "progname", child.getProperty ("Name").toString()), nullptr);
        }

        readAllFromTree();
        stateJustLoaded = true;
        setCurrentProgram (juce::jlimit (0, numProgramSlots - 1, xml->getIntAttribute ("program", 0)));
        return;
    }

    const auto loaded = readTree (data, sizeInBytes);
    if (loaded.isValid())
    {
        programs.removeAllChildren (nullptr);
        for (const auto& child : loaded)
            programs.appendChild (child.createCopy(), nullptr);
        readAllFromTree();
    }

    // Whatever came, a program is selected: the one saved, or the first.
    stateJustLoaded = true;
    const int last = loaded.isValid() ? (int) loaded.getProperty ("lastProgram", 0) : 0;
    setCurrentProgram (juce::isPositiveAndBelow (last, numProgramSlots) ? last : 0);
}

void MidiCurve::setCurrentProgramStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = xmlOf (data, sizeInBytes))
    {
        if (! xml->getTagName().equalsIgnoreCase ("MIDICURVEBLOCK"))
            return;

        // The older single program: the parameters by their index.
        changeProgramName (currentProgram, xml->getStringAttribute ("progname", "Default"));
        for (int k = 0; k < numParameters; ++k)
            parameters[(size_t) k] = (float) xml->getDoubleAttribute (juce::String (k), parameters[(size_t) k]);
        lastUIWidth = xml->getIntAttribute ("uiWidth", lastUIWidth);
        lastUIHeight = xml->getIntAttribute ("uiHeight", lastUIHeight);
        copySettingsToProgram (currentProgram);

        master.programs[(size_t) currentProgram] = parameters;
        publishBank();
        updatePath();
        parameterChanges.sendSynchronousChangeMessage();
        return;
    }

    auto loaded = readTree (data, sizeInBytes);
    if (! loaded.isValid())
        return;

    programs.removeChild (currentProgram, nullptr);
    loaded.setProperty ("progIndex", currentProgram, nullptr);
    programs.addChild (loaded, currentProgram, nullptr);
    readAllFromTree();
    stateJustLoaded = true;
    setCurrentProgram (currentProgram);
}

} // namespace deduvave
