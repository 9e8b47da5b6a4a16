/*
 * Connects JUCE's plug-in creation to the internal blocks. A request enters through
 * createPluginInstance(), which passes name and category to the virtual createInstance() and hands
 * the result or an error text to the callback. Creation goes through the registry, filled once in
 * the constructor, while listing and icons read BlockCatalogue, so a type has to be in both to be
 * offered and built. Help and tile painting are forwarded without using any state of the format.
 */
#include "catalogue/InternalPluginFormat.h"

#include "catalogue/BlockCatalogue.h"
#include "catalogue/BlockFamilies.h"
#include "catalogue/BlockHelp.h"
#include "catalogue/BlockTilePainter.h"
#include "engine/block/InternalPlugin.h"
#include "scripting/expression/WithScriptGlobals.h"

namespace deduvave
{

InternalPluginFormat::InternalPluginFormat (juce::ApplicationProperties* settings)
    : appProperties (settings),
      registry (BlockFamilies::makeRegistry())
{
}

InternalPluginFormat::~InternalPluginFormat() = default;

// Runs the callback before returning, with either an instance and an empty error, or null and the
// text from getCreationError(). Both inner calls are virtual, so a derived format overrides those
// and keeps this method.
void InternalPluginFormat::createPluginInstance (const juce::PluginDescription& description,
                                                 double initialSampleRate, int initialBufferSize,
                                                 PluginCreationCallback callback)
{
    jassert (callback != nullptr);

    auto instance = createInstance (description.name, description.category, initialSampleRate, initialBufferSize);
    // Worked out before the move below, which leaves the local pointer null.
    const auto error = instance != nullptr ? juce::String() : getCreationError (description.name, description.category);
    callback (std::move (instance), error);
}

std::unique_ptr<juce::AudioPluginInstance> InternalPluginFormat::createInstance (const juce::String& name,
                                                                                 const juce::String& /*category*/,
                                                                                 double sampleRate, int blockSize)
{
    auto block = registry.create (name);

    if (block == nullptr)
        return nullptr;

    block->setContext (appProperties);
    // Only blocks that derive from WithScriptGlobals get the pointer; it refers to this format's
    // own store, so they all share one set of variables.
    if (auto* reader = dynamic_cast<WithScriptGlobals*> (block.get()))
        reader->setGlobalVariables (&globalVariables);
    block->setRateAndBufferSizeDetails (sampleRate, blockSize);
    return block;
}

juce::String InternalPluginFormat::getCreationError (const juce::String&, const juce::String&) const
{
    return invalidNameError;
}

void InternalPluginFormat::getAllTypes (juce::Array<juce::PluginDescription>& results)
{
    BlockCatalogue::appendAllTypes (results);
}

juce::String InternalPluginFormat::getHelp (juce::String name, juce::String category)
{
    return BlockHelp::getHelp (name, category);
}

juce::String InternalPluginFormat::getIconKey (const juce::String& typeName)
{
    const auto* row = BlockCatalogue::findRow (typeName);
    return row != nullptr ? juce::String (row->iconKey) : juce::String();
}

void InternalPluginFormat::paintNew (juce::Graphics& g, const juce::String& name, const juce::Rectangle<int>& bounds,
                                     const juce::String& category, bool centred)
{
    BlockTilePainter::paint (g, name, bounds, category, centred);
}

bool InternalPluginFormat::canCreate (const juce::String& typeName) const
{
    return registry.contains (typeName);
}

} // namespace deduvave
