#pragma once

#include "engine/types/BlockType.h"
#include "blocks/audio/StreamingBlock.h"

namespace deduvave
{

/** "Playback": streams a sound file or web address ("SoundPath") to two audio outputs,
    decoded in the callback and resampled to the device rate. Value inputs start, stop and
    position it; a value output reports its position in seconds. */
class Playback final : public BlockType<Playback, StreamingBlock>
{
public:
    static constexpr const char* typeCategory = StreamingBlock::audioCategory;
    static constexpr const char* typeName = "Playback";
    static constexpr const char* typeHelp = "Plays back a soundfile.";
    static constexpr int typeListOrder = 570;

    Playback();

    void onPropertySet (const juce::String& name, const juce::var& value) override;
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;

private:
    enum Input { playInput = 0, stopInput, setPositionInput };

    void process (juce::AudioBuffer<float>& audio, ValueBuffers& values) override;
    void soundOpened (Opened sound) override;
    void dropSound() override;
    void resetPosition (SoundStream& stream) noexcept;

    std::atomic<double> playFrom { 0.0 };
    std::atomic<bool> positionRequest { false };
    const juce::String playFromName { "PlayFrom" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Playback)
};

} // namespace deduvave
