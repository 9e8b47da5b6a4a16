#pragma once

#include "engine/types/BlockType.h"
#include "blocks/audio/AudioBlock.h"

namespace deduvave
{

/** "Gain": scales one audio channel by its control value times its "Level" (0 to 10), which
    an Alt-drag on the block also changes (0.01 per pixel). The factor changes at block
    boundaries only; removing the control wire brings the control back to 1. */
class Gain final : public BlockType<Gain, AudioBlock>
{
public:
    static constexpr const char* typeCategory = AudioBlock::audioCategory;
    static constexpr const char* typeName = "Gain";
    static constexpr const char* typeHelp = "Gainleveler with internal (mouse controlled) and external (incoming value events) level control.";
    static constexpr int typeListOrder = 560;
    static constexpr double maxLevel = 10.0;

    Gain();

    bool isCompactViewDefault() override { return true; }
    bool refreshActive() override;
    void onPortDisconnected (int index, bool isInput, SignalType type) override;
    void onPropertySet (const juce::String& name, const juce::var& value) override;
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;

    /** Sets the level unless it is already that (message thread). */
    void setLevel (double newLevel);
    double getLevel() const noexcept { return level.load (std::memory_order_relaxed); }

private:
    void process (juce::AudioBuffer<float>& audio, ValueBuffers& values) override;

    std::atomic<double> level { 1.0 };
    std::atomic<bool> controlReset { false };   // a control wire went: the control is 1 again
    double lastFiniteControl = 1.0;             // audio thread
    double dragStartLevel = 1.0;                // message thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Gain)
};

} // namespace deduvave
