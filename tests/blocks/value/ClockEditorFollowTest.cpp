#include "support/FamilyRig.h"
#include "support/MessagePump.h"

#include "blocks/value/Clock.h"
#include "blocks/value/ClockEditor.h"

namespace deduvave::test
{
namespace
{

/*  A fraction field whose typed number the parameter's range turns into the value the parameter
    already has: the write changes nothing, and the field must still come back to that value. */
TEST (ClockEditorFollow, AFractionFieldTypedBeyondTheRangeShowsTheClampedValue)
{
    FamilyRig g ({ 48000.0, 512, false, 1 });
    auto& clock = g.make<Clock> ("Clock");
    g.prepare();

    Clock::writeParameter (clock.getSubdivisionParameter(), (float) Clock::customSubdivision);
    Clock::writeParameter (clock.getNumeratorParameter(), 16.0f);     // the top of its range
    Clock::writeParameter (clock.getDenominatorParameter(), 0.0f);    // the bottom of its range

    std::unique_ptr<juce::AudioProcessorEditor> editor (clock.createEditor());
    auto& e = dynamic_cast<Clock::ClockEditor&> (*editor);
    e.refreshFromParameters();
    ASSERT_EQ (e.getNumeratorEditor().getText(), "16");

    struct Case { juce::TextEditor& field; juce::AudioParameterFloat& parameter; const char* typed; float expected; };
    const Case cases[] { { e.getNumeratorEditor(), clock.getNumeratorParameter(), "20", 16.0f },
                         { e.getDenominatorEditor(), clock.getDenominatorParameter(), "-3", 0.0f } };

    for (const auto& c : cases)
    {
        c.field.setText (c.typed, true);
        deliverPendingMessages();   // the field's change message arrives and writes the parameter
        EXPECT_EQ (c.parameter.get(), c.expected) << c.typed;

        e.refreshFromParameters();
        EXPECT_EQ ((float) c.field.getText().getDoubleValue(), c.expected)
            << "typed " << c.typed << ", the field shows " << c.field.getText();
    }

    // Typing within the range still stays as typed until the parameter has it.
    e.getNumeratorEditor().setText ("3", true);
    e.refreshFromParameters();
    EXPECT_EQ (e.getNumeratorEditor().getText(), "3");
    deliverPendingMessages();
    EXPECT_EQ (clock.getNumeratorParameter().get(), 3.0f);
    e.refreshFromParameters();
    EXPECT_EQ (e.getNumeratorEditor().getText(), "3");
}

/*  The sliders round to their step: showing a value must not store the rounded one. */
TEST (ClockEditorFollow, LookingAtTheClockNeverChangesIt)
{
    FamilyRig g ({ 48000.0, 512, false, 1 });
    auto& clock = g.make<Clock> ("Clock");
    g.prepare();
    Clock::writeParameter (clock.getFrequencyParameter(), 1.0f / 6.0f);
    const auto frequency = clock.getFrequencyParameter().get();
    const auto bpm = clock.getBpmParameter().get();

    std::unique_ptr<juce::AudioProcessorEditor> editor (clock.createEditor());
    auto& e = dynamic_cast<Clock::ClockEditor&> (*editor);
    for (int tick = 0; tick < 3; ++tick)
    {
        e.refreshFromParameters();
        deliverPendingMessages();
    }

    EXPECT_EQ (clock.getFrequencyParameter().get(), frequency);
    EXPECT_EQ (clock.getBpmParameter().get(), bpm);
    EXPECT_NEAR (e.getFrequencySlider().getValue(), 1.0 / 6.0, 1.0e-3);
}

} // namespace
} // namespace deduvave::test
