#pragma once

#include "engine/types/BlockType.h"
#include "blocks/audio/StreamingBlock.h"

namespace deduvave
{

/** "Click": plays a short sound from its start whenever its trigger's last value in a block
    is above 0: one of the built-in click sounds, or a sound file of the user's ("Custom").
    A sound that cannot be loaded leaves the one before in place, and says why. */
class Click final : public BlockType<Click, StreamingBlock>
{
public:
    static constexpr const char* typeCategory = StreamingBlock::audioCategory;
    static constexpr const char* typeName = "Click";
    static constexpr const char* typeHelp = "Plays back a click sound";
    static constexpr int typeListOrder = 550;

    Click();

    void onPropertySet (const juce::String& name, const juce::var& value) override;
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;

private:
    void process (juce::AudioBuffer<float>& audio, ValueBuffers& values) override;
    void soundOpened (Opened sound) override;
    void dropSound() override {}
    void load();

    juce::Value clickSound;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Click)
};

} // namespace deduvave
