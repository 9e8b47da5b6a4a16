/*
 * Carries the play head's position from the audio thread to five lines of text in an editor.
 * process() fills the back slot of the triple buffer and publishes it whole. On the message thread
 * the editor's timer takes the newest slot, has format() turn it into texts and sets only those
 * that changed. format() is static and keeps no state, so the position crosses threads only
 * through the triple buffer.
 */
#include "blocks/timing/TimeDisplay.h"

#include "inspector/InternalPluginEditor.h"
#include "look/CustomLookAndFeel.h"

namespace deduvave
{

TimeDisplay::TimeDisplay()
    : BlockType (typeName, {})
{
}

void TimeDisplay::process (int, MidiBuffers&)
{
    // Without a play head nothing is published, so the editor keeps the texts it has.
    if (getPlayHead() == nullptr)
        return;

    auto& slot = published.back();
    const auto position = readPlayHead();
    // A failed query is published too, as invalid. The slot may then still hold an older position,
    // so a reader has to test valid first.
    slot.valid = position.has_value();
    if (position.has_value())
        slot.position = *position;
    published.publish();
}

std::array<juce::String, 5> TimeDisplay::format (const juce::AudioPlayHead::PositionInfo& p)
{
    const auto signature = p.getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature {});
    // Both are raised to at least 1 because they divide and scale below; the last text still shows
    // the signature as reported.
    const int n = juce::jmax (1, signature.numerator), d = juce::jmax (1, signature.denominator);
    const double q = p.getPpqPosition().orFallback (0.0);
    const double b = p.getPpqPositionOfLastBarStart().orFallback (0.0);

    // Example in 4/4: q = 5.625 with b = 4 gives a bar length of 4 quarter notes, bar 2, f =
    // 0.40625, beat 2, s = 6.5 sixteenths into the bar, sixteenth 3 and 50 hundredths, shown as
    // 00002.02.03.50.
    const double barLength = 4.0 * n / d;
    const auto bar = (juce::int64) (1.0 + q / barLength);
    // A bar start of 0 is either the first bar or a position without that field, so the place in
    // the bar then comes from the fraction of q / barLength.
    const double f = b > 0.0 ? (q - b) / barLength : q / barLength - std::floor (q / barLength);
    const int beat = (int) (f * n) + 1;
    const double s = n * 16.0 / d * f;
    // With a denominator above 16 the quotient truncates to 0, and the modulo below would divide
    // by zero.
    const int perBeat = juce::jmax (1, (int) (16.0 / d));
    const int sixteenth = ((int) s % perBeat) + 1;
    const int hundredths = (int) ((s - (beat - 1) * 16.0 / d - (sixteenth - 1)) * 100.0);

    // Each larger unit is taken off before the next is read: 3725.25 s leaves 125.25 after 1 hour
    // and 5.25 after 2 minutes, shown as 01:02:05.250.
    double t = p.getTimeInSeconds().orFallback (0.0);
    const auto hours = (juce::int64) (t / 3600.0);
    t -= (double) hours * 3600.0;
    const auto minutes = (int) (t / 60.0);
    t -= minutes * 60.0;
    const auto seconds = (int) t;
    const auto ms = (int) ((t - std::trunc (t)) * 1000.0);

    const auto padded = [] (juce::int64 v, int width) { return juce::String (v).paddedLeft ('0', width); };
    return { padded (bar, 5) + "." + padded (beat, 2) + "." + padded (sixteenth, 2) + "." + padded (hundredths, 2),
             padded (hours, 2) + ":" + padded (minutes, 2) + ":" + padded (seconds, 2) + "." + padded (ms, 3),
             padded (p.getTimeInSamples().orFallback (0), 10),
             juce::String ((juce::int64) p.getBpm().orFallback (0.0)) + " BPM",
             juce::String (signature.numerator) + " / " + juce::String (signature.denominator) };
}

/** Five captions and their values in the monospaced font, refreshed every 66 ms. */
class TimeDisplay::TimeDisplayEditor final : public InternalPluginEditor, private juce::Timer
{
public:
    explicit TimeDisplayEditor (TimeDisplay& b)
        : InternalPluginEditor (b), block (b)
    {
        const auto font = CustomLookAndFeel::getDroidFont().withHeight (24.0f);
        const char* names[] { "Bars", "Seconds", "Samples", "Tempo", "Time Sign" };
        for (size_t i = 0; i < 5; ++i)
        {
            captions[i].setText (names[i], juce::dontSendNotification);
            captions[i].setFont (font);
            captions[i].setJustificationType (juce::Justification::left);
            values[i].setFont (font);
            values[i].setReadOnly (true);
            values[i].setMultiLine (true, true);
            values[i].setCaretVisible (false);
            values[i].setScrollbarsShown (false);
            values[i].setInterceptsMouseClicks (false, false);
            values[i].setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
            values[i].setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
            addAndMakeVisible (captions[i]);
            addAndMakeVisible (values[i]);
        }
        setSize (350, 280);
        // Equal lower and upper limits fix the size.
        setResizeLimits (350, 280, 350, 280);
        startTimer (66);
    }

    void resized() override
    {
        const int ys[] { 10, 50, 90, 144, 184 };
        for (size_t i = 0; i < 5; ++i)
        {
            captions[i].setBounds (10, ys[i], 100, 30);
            values[i].setBounds (120, ys[i], getWidth() - 130, 30);
        }
    }

    void timerCallback() override
    {
        const auto& reading = block.latest();
        if (! reading.valid)
            return;
        const auto texts = format (reading.position);
        for (size_t i = 0; i < 5; ++i)
            if (values[i].getText() != texts[i])
                values[i].setText (texts[i], false);
    }

private:
    // Has to outlive the editor, which reads it on every timer tick.
    TimeDisplay& block;
    std::array<juce::Label, 5> captions;
    std::array<juce::TextEditor, 5> values;
};

juce::AudioProcessorEditor* TimeDisplay::createEditor()
{
    return new TimeDisplayEditor (*this);
}

} // namespace deduvave
