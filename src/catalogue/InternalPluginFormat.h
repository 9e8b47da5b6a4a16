#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include "engine/types/BlockTypeRegistry.h"
#include "scripting/expression/GVariables.h"

namespace deduvave
{

/** The plug-in format of the internal blocks ("Internal"): lists the block catalogue beside
    the hosted plug-in formats and builds a block from its type name.

    Owns the application's one store of script globals, which every block it creates points
    to; the format and the settings object must outlive every block it made.
    Blocks are created on the message thread (JUCE's format manager sees to it). */
class InternalPluginFormat : public juce::AudioPluginFormat
{
public:
    static constexpr const char* invalidNameError = "Invalid internal filter name";

    /** The settings object is not owned; it may be null (tests, tools). */
    explicit InternalPluginFormat (juce::ApplicationProperties* settings);
    ~InternalPluginFormat() override;

    juce::String getName() const override { return "Internal"; }

    // The internal blocks are never found by scanning: fixed answers.
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
    bool fileMightContainThisPluginType (const juce::String&) override { return true; }
    juce::String getNameOfPluginFromIdentifier (const juce::String& identifier) override { return identifier; }
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist (const juce::PluginDescription&) override { return true; }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }

    /** Builds the processor for a name and category, or null. The block factory compares the
        name exactly with the type names (the category is not used) and hands the new block
        its context: settings, script globals, sample rate and block size (no prepareToPlay). */
    virtual std::unique_ptr<juce::AudioPluginInstance> createInstance (const juce::String& name,
                                                                       const juce::String& category,
                                                                       double sampleRate, int blockSize);

    /** Why createInstance gave null for this name and category: "Invalid internal filter name",
        as every catalogued type is built. */
    virtual juce::String getCreationError (const juce::String& name, const juce::String& category) const;

    /** Appends the descriptions of the catalogue's listed types in list order; never clears or sorts. */
    virtual void getAllTypes (juce::Array<juce::PluginDescription>& results);

    /** The tooltip help of a node from its description's name and category. Any thread. */
    static juce::String getHelp (juce::String name, juce::String category);

    /** The key in look/IconFactory of a block type's drawing (its `typeIcon`); empty for a
        type without one or a name that is no block type. Any thread. */
    static juce::String getIconKey (const juce::String& typeName);

    /** Paints the block browser's tile of a type that has no editor thumbnail: centred in the
        bounds, or ending at their right edge. Message thread. */
    static void paintNew (juce::Graphics& g, const juce::String& name, const juce::Rectangle<int>& bounds,
                          const juce::String& category, bool centred);

    /** Whether this build can make a block of that exact type name. */
    bool canCreate (const juce::String& typeName) const;

    /** The type names this build can make, sorted: the one list that tests and docs/blocks.md
        check the built types against. */
    juce::StringArray getBuiltTypeNames() const { return registry.getTypeNames(); }

    GVariables& getGlobalVariables() noexcept { return globalVariables; }
    juce::ApplicationProperties* getAppProperties() const noexcept { return appProperties; }

protected:
    void createPluginInstance (const juce::PluginDescription&, double initialSampleRate,
                               int initialBufferSize, PluginCreationCallback) override;

private:
    juce::ApplicationProperties* const appProperties;
    GVariables globalVariables;
    BlockTypeRegistry registry;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InternalPluginFormat)
};

} // namespace deduvave
