/*
 * Gives the panel blocks their common base: fixed value pin counts, the text forms of colours and
 * faces, event times for output, and the property row that picks an image. Colours and faces are
 * held as plain text in properties, so the helpers here turn them to and from that text or compare
 * them. imageRow relies on defaultFace and isFace to list the drawn look beside the stored images
 * and to recognise the current choice.
 */
#include "blocks/panel/PanelBlock.h"

#include "inspector/ChoicePropertyComponent.h"

namespace deduvave
{

PanelBlock::PanelBlock (const juce::String& typeName, int valueIns, int valueOuts,
                        juce::StringArray inputNames, juce::StringArray outputNames,
                        juce::StringArray inputLabels, juce::StringArray outputLabels)
    : InternalPlugin (typeName, 0, 0, valueIns, valueOuts, std::move (inputNames), std::move (outputNames),
                      std::move (inputLabels), std::move (outputLabels), BusesProperties()),
      valueInCount (valueIns),
      valueOutCount (valueOuts)
{
}

juce::String PanelBlock::colourText (juce::Colour colour)
{
    return colour.toString();
}

juce::Colour PanelBlock::randomOpaqueColour()
{
    auto& random = juce::Random::getSystemRandom();
    random.setSeedRandomly();
    const auto red = (juce::uint8) random.nextInt (256);
    const auto green = (juce::uint8) random.nextInt (256);
    const auto blue = (juce::uint8) random.nextInt (256);
    return juce::Colour (red, green, blue);
}

double PanelBlock::stepTime (const ValueBuffer& buffer) noexcept
{
    // Relies on the last event being the latest: after one at 4.0 the next goes at 5.0.
    const auto n = buffer.getNumEvents();
    return n > 0 ? buffer.getTime (n - 1) + 1.0 : 0.0;
}

juce::String PanelBlock::defaultFace()
{
    return juce::Uuid::null().toString();
}

bool PanelBlock::isFace (const juce::String& text, const juce::String& face)
{
    // Plain equality comes first, so a face text that is no uuid can still match itself.
    return text == face || AssetsStore::sameUuid (text, face);
}

juce::PropertyComponent* PanelBlock::imageRow (juce::Value& bound, WithProperties* target, const juce::String& propertyName,
                                               const juce::String& label, AssetsStore::ImageUsage usage,
                                               const juce::StringArray& moreNames, const juce::Array<juce::var>& moreValues)
{
    juce::StringArray names;
    juce::Array<juce::var> uuids;
    if (auto* store = AssetsStore::getInstance())
    {
        names = store->getNames (usage);
        uuids = store->getUuids (usage);
    }
    // Names and uuids are paired by index, so each addition goes to both lists. Without a store
    // the list starts at "Default".
    names.add ("Default");
    uuids.add (defaultFace());
    names.addArray (moreNames);
    uuids.addArray (moreValues);

    // The row hands over the listed value first, while isFace takes the held text first, hence the
    // swap.
    return new ChoicePropertyComponent (bound, target, propertyName, label, names, uuids,
                                        [] (const juce::var& listed, const juce::var& held)
                                        { return isFace (held.toString(), listed.toString()); });
}

} // namespace deduvave
