#pragma once

#include "blocks/value/ValueBlock.h"
#include "engine/threads/PendingCount.h"

namespace deduvave
{

/** "Audio->Value": sends the samples of a mono audio input as value events, every
    sample ("Audio rate"), at a rate in hertz ("Custom rate") or once per trigger event
    ("Triggered"). Active only while its audio input is wired. */
class AudioToValue final : public BlockType<AudioToValue, ValueBlock>
{
public:
    static constexpr const char* typeName = "Audio->Value";
    static constexpr const char* typeCategory = universalCategory;
    static constexpr const char* typeHelp = "";
    static constexpr int typeListOrder = 680;
    enum Mode { audioRate = 0, customRate = 1, triggered = 2 };

    AudioToValue();

    void process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;
    bool refreshActive() override;
    void onPropertySet (const juce::String& name, const juce::var& value) override;
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;

    /** Message thread: resend the last sent sample at the end of the next pass. */
    void altClicked() noexcept { pendingClicks.add(); }

private:
    std::atomic<int> mode { triggered };
    std::atomic<double> rate { 25.0 };
    std::atomic<bool> restartCounting { false };
    PendingCount pendingClicks;

    // audio thread
    double lastSent = 0.0;
    juce::int64 position = 0;

    juce::Value modeValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioToValue)
};

} // namespace deduvave
