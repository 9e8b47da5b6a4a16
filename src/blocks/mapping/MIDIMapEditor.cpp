/*
 * Turns what the user does in the mapping table's window into changes of the block's table. A row
 * broadcasts a change; the list model reads the request and row number from it, calls the matching
 * method of the block, and refresh() then makes the list fetch its rows again. Adding a mapping
 * and loading a preset end in the same refresh(). The rows are filled from the block's table each
 * time, so the table has one owner.
 */
#include "blocks/mapping/MIDIMapEditor.h"

#include "blocks/mapping/MappingItem.h"

namespace deduvave
{

/** The rows of the block's table, one MappingItem each; carries out a row's requests. */
class MIDIMapEditor::MappingListBoxModel final : public juce::ListBoxModel,
                                                 private juce::ChangeListener
{
public:
    MappingListBoxModel (MIDIMap& b, MIDIMapEditor& e) : block (b), editor (e) {}

    int getNumRows() override { return block.getMappings().size(); }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}

    juce::Component* refreshComponentForRow (int row, bool, juce::Component* existing) override
    {
        // The list hands over ownership of the old component, so each path must return it or
        // delete it. With 3 mappings, rows 0 to 2 are valid and row 3 ends here.
        if (row < 0 || row >= block.getMappings().size())
        {
            delete existing;
            return nullptr;
        }
        auto* item = dynamic_cast<MappingItem*> (existing);
        if (item == nullptr)
        {
            delete existing;
            item = new MappingItem (row);
            // Registered once, on creation: a reused row already has this listener.
            item->addChangeListener (this);
        }
        item->show (row, block.getMappings()[row]);
        return item;
    }

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override
    {
        auto* item = dynamic_cast<MappingItem*> (source);
        if (item == nullptr)
            return;

        // The request is copied and cleared first, so that it is spent before the table changes
        // and refresh() gives the row other data.
        const auto request = item->getPendingRequest();
        item->clearPendingRequest();
        switch (request)
        {
            case MappingItem::update:   block.replaceMapping (item->getRow(), item->getMapping()); break;
            case MappingItem::remove:   block.removeMapping (item->getRow()); break;
            case MappingItem::moveUp:   block.moveMapping (item->getRow(), -1); break;
            case MappingItem::moveDown: block.moveMapping (item->getRow(), +1); break;
            case MappingItem::none:     return;
        }
        // An update is already on the row; the others change which row shows what.
        editor.refresh();
    }

    MIDIMap& block;
    MIDIMapEditor& editor;
};

MIDIMapEditor::MIDIMapEditor (MIDIMap& b)
    : InternalPluginEditor (b), block (b), model (std::make_unique<MappingListBoxModel> (b, *this)),
      presets (*this, { [this] { return block.getPresetNames(); },
                        [this] (const juce::String& name) { return block.loadPreset (name); },
                        [this] (const juce::String& name) { block.savePreset (name); },
                        [this] (const juce::String& name) { return block.deletePreset (name); } })
{
    addAndMakeVisible (addButton);
    addButton.onClick = [this]
    {
        block.appendMapping();
        refresh();
    };
    presets.onLoaded = [this] { refresh(); };

    list.setModel (model.get());
    list.setRowHeight (30);
    addAndMakeVisible (list);

    problem.setColour (juce::Label::textColourId, juce::Colours::orangered);
    addAndMakeVisible (problem);

    block.reloadPresets();
    presets.refill ({});
    setSize (480, 320);
    refresh();
}

MIDIMapEditor::~MIDIMapEditor()
{
    // Detaches the model while it still exists, so the list has nothing left to call while the
    // members are destroyed.
    list.setModel (nullptr);
}

juce::Button& MIDIMapEditor::getButton (const juce::String& text)
{
    // The delete button is not compared: it is the answer for every text that matches none of
    // these three.
    for (auto* b : { &addButton, &presets.loadButton, &presets.saveButton })
        if (b->getButtonText() == text)
            return *b;
    return presets.deleteButton;
}

MappingItem* MIDIMapEditor::getItem (int row)
{
    return dynamic_cast<MappingItem*> (list.getComponentForRowNumber (row));
}

void MIDIMapEditor::refresh()
{
    list.updateContent();
    list.repaint();
    problem.setText (block.getProblem(), juce::dontSendNotification);
    // The label takes space only while it has text, so a new problem text also changes the height
    // of the list.
    resized();
}

void MIDIMapEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    const int rowHeight = juce::jmin (20, juce::jmax (0, h - 10));
    auto row = juce::Rectangle<int> (5, 5, juce::jmax (0, w - 10), rowHeight);
    const auto take = [&row] (juce::Component* c, int width)
    {
        const auto part = row.removeFromLeft (juce::jmin (width, row.getWidth()));
        if (c != nullptr)
            c->setBounds (part);
    };
    take (&addButton, 100);
    take (nullptr, 20);
    take (&presets.loadButton, 50);
    take (nullptr, 5);
    take (&presets.saveButton, 50);
    take (nullptr, 5);
    take (&presets.deleteButton, 60);
    take (nullptr, 5);
    // The box gets what is left, up to 200: in a 480 wide window the row is 470, the parts before
    // it use 295, and 175 remain.
    take (&presets.box, 200);

    const int problemHeight = problem.getText().isEmpty() ? 0 : 20;
    const int top = juce::jmin (h, 5 + rowHeight + 10);
    // At a height of 320 the list starts at 35 and is 280 high, or 260 with a problem showing,
    // which then starts at 295.
    list.setBounds (5, top, juce::jmax (0, w - 10), juce::jmax (0, h - 5 - problemHeight - top));
    problem.setBounds (5, h - 5 - problemHeight, juce::jmax (0, w - 10), problemHeight);
}

} // namespace deduvave
