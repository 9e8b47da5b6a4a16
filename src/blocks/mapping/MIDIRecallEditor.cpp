/*
 * Shows the recall list as rows under a header and passes the user's edits to the block. Clicks on
 * a row travel through its callbacks to a posted call that changes the block's list and then
 * refreshes. Entries the block has learned arrive through its listChanged broadcast, while the
 * state of "Learn" and the problem text are polled by a timer, as they can change without a
 * broadcast. refresh() rereads everything from the block, so the rows hold only what they display.
 */
#include "blocks/mapping/MIDIRecallEditor.h"

namespace deduvave
{

namespace
{
    /** Lays out a row's parts from x 5 in units of 2% of its width; a null part is a gap. */
    void layOutRow (juce::Component& row, std::initializer_list<std::pair<juce::Component*, int>> parts)
    {
        const int w = juce::jmax (0, row.getWidth() - 10);
        // Rounded down to whole pixels: a row 470 wide has 460 to share and a unit of 9, so 5
        // units are 45. Under 50 pixels the unit is 0 and the parts vanish.
        const int u = (int) ((float) w * 0.02f);
        const int h = juce::jmax (0, row.getHeight() - 2);
        int x = 5, left = w;
        for (auto [part, units] : parts)
        {
            // Clamped to what is left because a list row asks for 54 units, more than the width
            // holds. At a unit of 9 the parts before the last use 396 of 460, and the last gets 64
            // instead of 90.
            const int width = juce::jlimit (0, juce::jmax (0, left), units * u);
            if (part != nullptr)
                part->setBounds (x, 1, width, h);
            x += width;
            left -= width;
        }
    }

    juce::Label* makeLabel (juce::OwnedArray<juce::Label>& labels, juce::Component& parent, const juce::String& text)
    {
        // The array owns the label; the parent only displays it.
        auto* label = labels.add (new juce::Label ({}, text));
        label->setFont (juce::Font (12.0f));
        // Clicks on the text go through to the row beneath.
        label->setInterceptsMouseClicks (false, false);
        parent.addAndMakeVisible (label);
        return label;
    }

    /** Row 0: the column names. */
    class RecallHeader final : public juce::Component
    {
    public:
        RecallHeader()
        {
            for (auto* text : { "Type", "Channel", "Number", "Value", "On" })
                makeLabel (labels, *this, text);
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }

        void resized() override
        {
            // Uses the same units as RecallItem, so the names stand above their columns. The last
            // name takes 3 units, the switch's 2 and the gap after it.
            layOutRow (*this, { { labels[0], 5 }, { nullptr, 1 }, { labels[1], 5 }, { nullptr, 1 }, { labels[2], 5 },
                                { nullptr, 1 }, { labels[3], 22 }, { nullptr, 1 }, { labels[4], 3 } });
        }

        juce::OwnedArray<juce::Label> labels;
    };

    /** A list row: one entry. Its switch and button act through the callbacks. */
    class RecallItem final : public juce::Component
    {
    public:
        RecallItem()
        {
            for (int i = 0; i < 4; ++i)
                makeLabel (labels, *this, {});
            addAndMakeVisible (active);
            addAndMakeVisible (remove);
            // The index is read at the time of the click, so a row reused for another entry needs
            // no new callbacks.
            active.onClick = [this] { if (onFlip) onFlip (index); };
            remove.onClick = [this] { if (onRemove) onRemove (index); };
        }

        // Rows are reused for entries of other types, so every call sets the visibility of the
        // parts again and not only their texts.
        void update (int entryIndex, const RecallTuple& entry)
        {
            index = entryIndex;
            type = entry.type;
            // Without a notification, as showing an entry must not count as a click and flip it.
            active.setToggleState (entry.active, juce::dontSendNotification);
            auto* typeLabel = labels[0];
            auto* channel = labels[1];
            auto* number = labels[2];
            auto* value = labels[3];
            number->setVisible (true);
            channel->setVisible (type == 0 || type == 1);
            value->setVisible (type == 0 || type == 2);
            if (type == 0 || type == 1)
            {
                typeLabel->setText (type == 0 ? "CC" : "PC", juce::dontSendNotification);
                channel->setText (juce::String (entry.channel), juce::dontSendNotification);
                number->setText (juce::String (entry.number), juce::dontSendNotification);
                value->setText (type == 0 ? juce::String (entry.value) : juce::String(), juce::dontSendNotification);
            }
            else if (type == 2)
            {
                typeLabel->setText ("SysEx", juce::dontSendNotification);
                number->setText ({}, juce::dontSendNotification);
                // SysEx has no channel or number, so its bytes go into the wide value column. The
                // number label stays visible but blank.
                value->setText (entry.sysEx.joinIntoString (" ").toUpperCase(), juce::dontSendNotification);
            }
            else
            {
                typeLabel->setText ("?", juce::dontSendNotification);
                number->setText ({}, juce::dontSendNotification);
            }
            repaint();
        }

        void paint (juce::Graphics& g) override
        {
            // The tints are translucent, and a type other than 0, 1 or 2 gets none.
            if (type == 0)
                g.fillAll (juce::Colours::darkcyan.withAlpha ((juce::uint8) 0x3f));
            else if (type == 1)
                g.fillAll (juce::Colours::yellow.withAlpha ((juce::uint8) 0x26));
            else if (type == 2)
                g.fillAll (juce::Colours::darkred.withAlpha ((juce::uint8) 0x4c));
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
            g.drawRect (getLocalBounds().toFloat(), 0.5f);
        }

        void resized() override
        {
            layOutRow (*this, { { labels[0], 5 }, { nullptr, 1 }, { labels[1], 5 }, { nullptr, 1 }, { labels[2], 5 },
                                { nullptr, 1 }, { labels[3], 22 }, { nullptr, 1 }, { &active, 2 }, { nullptr, 1 }, { &remove, 10 } });
        }

        std::function<void (int)> onFlip, onRemove;
        juce::OwnedArray<juce::Label> labels;
        juce::ToggleButton active;
        juce::TextButton remove { "Remove" };
        int index = 0, type = 0;
    };
}

/** Row 0 is the header; row r shows entry r - 1. */
class MIDIRecallEditor::RecallsListBoxModel final : public juce::ListBoxModel
{
public:
    explicit RecallsListBoxModel (MIDIRecallEditor& e) : editor (e) {}

    // One more than the entries, so the header is there even for an empty list.
    int getNumRows() override { return editor.block.getList().size() + 1; }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}

    juce::Component* refreshComponentForRow (int row, bool, juce::Component* existing) override
    {
        if (row == 0)
        {
            // The header never changes, so an existing one is handed back untouched. A component
            // of the other kind, left from another row, has to be deleted here because the list
            // has given up ownership of it.
            if (dynamic_cast<RecallHeader*> (existing) != nullptr)
                return existing;
            delete existing;
            return new RecallHeader();
        }
        // Equal to the size is still valid: with 3 entries, row 3 shows entry 2.
        if (row < 0 || row > editor.block.getList().size())
        {
            delete existing;
            return nullptr;
        }
        auto* item = dynamic_cast<RecallItem*> (existing);
        if (item == nullptr)
        {
            delete existing;
            item = new RecallItem();
            // Changes to the list rebuild the rows: done after the click has finished.
            juce::Component::SafePointer<MIDIRecallEditor> safe (&editor);
            item->onFlip = [safe] (int index)
            {
                // The editor may be closed before the posted call runs; the safe pointer is null
                // then and nothing happens.
                juce::MessageManager::callAsync ([safe, index] { if (safe != nullptr) { safe->block.flipActive (index); safe->refresh(); } });
            };
            item->onRemove = [safe] (int index)
            {
                juce::MessageManager::callAsync ([safe, index] { if (safe != nullptr) { safe->block.removeEntry (index); safe->refresh(); } });
            };
        }
        item->update (row - 1, editor.block.getList()[row - 1]);
        return item;
    }

private:
    MIDIRecallEditor& editor;
};

MIDIRecallEditor::MIDIRecallEditor (MIDIRecall& b)
    : InternalPluginEditor (b), block (b), model (std::make_unique<RecallsListBoxModel> (*this)),
      presets (*this, { [this] { return block.getPresetNames(); },
                        [this] (const juce::String& name) { return block.loadPreset (name); },
                        [this] (const juce::String& name) { block.savePreset (name); },
                        [this] (const juce::String& name) { return block.deletePreset (name); } })
{
    for (auto* button : std::initializer_list<juce::Button*> { &sendButton, &clearButton, &learnButton })
        addAndMakeVisible (button);
    presets.onLoaded = [this] { refresh(); };

    sendButton.onClick = [this] { block.requestSend(); };
    clearButton.onClick = [this]
    {
        // Refreshes by itself, since setList() sends no listChanged. A burst under way still
        // finishes with the list it began with.
        block.setList ({});
        refresh();
    };
    learnButton.setToggleState (block.getLearnParameter().get(), juce::dontSendNotification);
    learnButton.onClick = [this]
    {
        auto& parameter = block.getLearnParameter();
        // Tells the host only of a real change, not when the parameter already has the button's
        // state.
        if (learnButton.getToggleState() != parameter.get())
            parameter.setValueNotifyingHost (learnButton.getToggleState() ? 1.0f : 0.0f);
    };
    list.setModel (model.get());
    list.setRowHeight (16);
    addAndMakeVisible (list);

    problem.setColour (juce::Label::textColourId, juce::Colours::orangered);
    addAndMakeVisible (problem);

    // Registered before the first refresh(), and undone in the destructor.
    block.listChanged.addChangeListener (this);
    block.reloadPresets();
    presets.refill ({});
    setSize (480, 320);
    refresh();
    startTimer (200);
}

MIDIRecallEditor::~MIDIRecallEditor()
{
    stopTimer();
    // The broadcaster belongs to the block and would otherwise keep a pointer to a destroyed
    // editor.
    block.listChanged.removeChangeListener (this);
    list.setModel (nullptr);
}

juce::Button& MIDIRecallEditor::getButton (const juce::String& text)
{
    // The delete button is the answer for any text not found here.
    for (auto* b : std::initializer_list<juce::Button*> { &sendButton, &clearButton, &learnButton, &presets.loadButton, &presets.saveButton })
        if (b->getButtonText() == text)
            return *b;
    return presets.deleteButton;
}

juce::StringArray MIDIRecallEditor::getRowTexts (int row)
{
    juce::StringArray texts;
    // A row without a component on screen gives null; both casts then fail and the result is
    // empty.
    auto* component = list.getComponentForRowNumber (row);
    const juce::OwnedArray<juce::Label>* labels = nullptr;
    if (auto* header = dynamic_cast<RecallHeader*> (component))
        labels = &header->labels;
    else if (auto* item = dynamic_cast<RecallItem*> (component))
        labels = &item->labels;
    if (labels != nullptr)
        for (auto* label : *labels)
            texts.add (label->isVisible() ? label->getText() : juce::String());
    return texts;
}

juce::Button* MIDIRecallEditor::getRowButton (int row, bool remove)
{
    if (auto* item = dynamic_cast<RecallItem*> (list.getComponentForRowNumber (row)))
        return remove ? (juce::Button*) &item->remove : &item->active;
    return nullptr;
}

void MIDIRecallEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refresh();
}

void MIDIRecallEditor::timerCallback()
{
    const bool on = block.getLearnParameter().get();
    // Follows changes of the parameter made elsewhere, such as by the host, without triggering
    // onClick.
    if (learnButton.getToggleState() != on)
        learnButton.setToggleState (on, juce::dontSendNotification);
    // The block's refusal counters rise without any message to the editor. The text is compared
    // first so that the layout is redone only when it has changed.
    if (problem.getText() != block.getProblem())
    {
        problem.setText (block.getProblem(), juce::dontSendNotification);
        resized();
    }
}

void MIDIRecallEditor::refresh()
{
    list.updateContent();
    list.repaint();
    problem.setText (block.getProblem(), juce::dontSendNotification);
    // Needed after the text is set, as the label's height follows from whether it is empty.
    resized();
}

void MIDIRecallEditor::resized()
{
    const int width = juce::jmax (0, getWidth() - 10), height = juce::jmax (0, getHeight() - 10);
    const int h = juce::jmin (20, height);
    auto row = juce::Rectangle<int> (5, 5, width, h);
    const auto take = [&row] (juce::Component* c, int w)
    {
        const auto part = row.removeFromLeft (juce::jmin (w, row.getWidth()));
        if (c != nullptr)
            c->setBounds (part);
    };
    take (&sendButton, 40);
    take (nullptr, 5);
    take (&clearButton, 40);
    take (nullptr, 5);
    take (&learnButton, 60);
    take (nullptr, 15);
    take (&presets.loadButton, 40);
    take (nullptr, 5);
    take (&presets.saveButton, 40);
    take (nullptr, 5);
    take (&presets.deleteButton, 40);
    take (nullptr, 5);
    // In a 480 wide window the row is 470 and the parts before take 300, so the box has its full
    // 160.
    take (&presets.box, 160);

    // The gap shrinks first when space is short: in a window 35 high, height is 25, the buttons
    // take 20, the gap 5 and the list 0.
    const int g = juce::jmin (10, height - h);
    const int problemHeight = problem.getText().isEmpty() ? 0 : 20;
    list.setBounds (5, 5 + h + g, width, juce::jmax (0, height - h - g - problemHeight));
    // Sits at the bottom edge: at a window height of 320 it starts at 5 + 310 - 20 = 295, just
    // where the list, 260 high from 35, ends.
    problem.setBounds (5, 5 + height - problemHeight, width, problemHeight);
}

} // namespace deduvave
