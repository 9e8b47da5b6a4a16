#include "blocks/timing/MIDINRPN.h"

#include "blocks/timing/CCInputFilter.h"
#include "blocks/timing/ParameterControls.h"
#include "inspector/InternalPluginEditor.h"

namespace deduvave
{

/** Channel, the two switches, and the parameter and value rows: MSB, LSB and a total of
    MSB x 128 + LSB. Fields clamp what is typed to their range. */
class MIDINRPN::MIDINRPNEditor final : public InternalPluginEditor,
                                      private juce::TextEditor::Listener,
                                      private juce::Timer
{
public:
    explicit MIDINRPNEditor (MIDINRPN& b)
        : InternalPluginEditor (b), block (b)
    {
        addAndMakeVisible (channelSlider);
        addAndMakeVisible (nrpnToggle);
        addAndMakeVisible (onLoadToggle);

        const char* above[] { "MSB", "LSB", "Total" };
        for (int i = 0; i < 6; ++i)
        {
            auto& f = fields[(size_t) i];
            if (i >= 3)
                f.setInputFilter (new CCInputFilter(), true);
            f.addListener (this);
            addAndMakeVisible (f);
        }
        for (int i = 0; i < 3; ++i)
        {
            captions[(size_t) i].setText (above[i], juce::dontSendNotification);
            captions[(size_t) i].attachToComponent (&fields[(size_t) i], false);
        }
        captions[3].setText ("Parameter", juce::dontSendNotification);
        captions[3].attachToComponent (&fields[0], true);
        captions[4].setText ("Value", juce::dontSendNotification);
        captions[4].attachToComponent (&fields[3], true);

        sendButton.onClick = [this] { block.send(); };
        addAndMakeVisible (sendButton);

        setSize (280, 240);
        timerCallback();   // the fields show the block's values from the start
        startTimer (200);
    }

    void resized() override
    {
        nrpnToggle.setBounds (86, 20, 100, 24);
        onLoadToggle.setBounds (86, 50, 120, 24);
        channelSlider.setBounds (84, 80, 178, 24);
        const int xs[] { 90, 145, 200 }, ws[] { 32, 32, 48 };
        for (int i = 0; i < 6; ++i)
            fields[(size_t) i].setBounds (xs[i % 3], i < 3 ? 130 : 160, ws[i % 3], 24);
        sendButton.setBounds (90, 190, 158, 30);
    }

private:
    void textEditorTextChanged (juce::TextEditor& field) override
    {
        const int index = (int) (&field - fields.data());
        const bool total = index % 3 == 2;
        const int limit = total ? 16383 : 127;
        int v = readFieldNumber (field.getText());

        if (v < 0 || v > limit)
        {
            field.setText (juce::String (v < 0 ? 0 : limit), false);
            v = readFieldNumber (field.getText());
        }

        auto* msb = index < 3 ? block.paramMSB : block.valueMSB;
        auto* lsb = index < 3 ? block.paramLSB : block.valueLSB;
        if (total)
        {
            setPlainValue (*msb, (float) (v >> 7));
            setPlainValue (*lsb, (float) (v & 0x7f));
        }
        else
        {
            setPlainValue (index % 3 == 0 ? *msb : *lsb, (float) v);
        }
        showValues (&field);
    }

    void timerCallback() override
    {
        channelSlider.refresh();
        onLoadToggle.refresh();
        nrpnToggle.refresh();

        showValues (nullptr);
    }

    /** Writes into the fields the values that changed since they were last shown, and
        everything the field just typed into implies: a field whose typed text still waits for
        its change message is left as it is unless its value changed elsewhere. */
    void showValues (const juce::TextEditor* typedInto)
    {
        const int expected[] { block.paramMSB->get(), block.paramLSB->get(), block.paramMSB->get() * 128 + block.paramLSB->get(),
                               block.valueMSB->get(), block.valueLSB->get(), block.valueMSB->get() * 128 + block.valueLSB->get() };
        for (size_t i = 0; i < fields.size(); ++i)
        {
            auto& field = fields[i];
            const bool changed = expected[i] != shown[i];
            shown[i] = expected[i];
            if ((changed || typedInto != nullptr) && &field != typedInto && readFieldNumber (field.getText()) != expected[i])
                field.setText (juce::String (expected[i]), false);
        }
    }

    MIDINRPN& block;
    ParameterSlider channelSlider { *block.channel, "MIDI Channel", 1, 16, 1 };
    ParameterToggle nrpnToggle { *block.isNRPN, "Is NRPN" };
    ParameterToggle onLoadToggle { *block.sendOnLoad, "Send on load" };
    std::array<juce::TextEditor, 6> fields;   // parameter MSB, LSB, total; value MSB, LSB, total
    std::array<int, 6> shown { -1, -1, -1, -1, -1, -1 };   // the values the fields were last set to
    std::array<juce::Label, 5> captions;
    juce::TextButton sendButton { "Send" };
};

juce::AudioProcessorEditor* MIDINRPN::createEditor()
{
    return new MIDINRPNEditor (*this);
}

} // namespace deduvave
