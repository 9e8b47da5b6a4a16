/*
 * Shows the block's items as playable controls and lets the user edit them, keeping the block's
 * list in step. makeControl wires each control's callbacks: a change is stored in the block, a
 * played value is sent as MIDI, and a selection fills the property row. The row's fields write
 * back to the selected control, whose change callback is what updates the block. The Edit button's
 * toggle state is the only record of the mode, and the selection is kept in the controls
 * themselves. Incoming MIDI goes the other way, from the block's queue to the controls.
 */
#include "blocks/mapping/MIDIControllerEditor.h"

namespace deduvave
{

namespace
{
    /** A field's leading decimal integer (0 when it does not start with one). */
    int numberIn (const juce::TextEditor& field)
    {
        return field.getText().getIntValue();
    }
}

void MIDIControllerEditor::Surface::paint (juce::Graphics& g)
{
    g.setColour (findColour (juce::GroupComponent::outlineColourId));
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (0.5f), 4.0f, 1.0f);
}

MIDIControllerEditor::MIDIControllerEditor (MIDIController& b)
    : InternalPluginEditor (b), block (b),
      layouts (*this, { [this] { return block.getLibrary().getNames(); },
                        [this] (const juce::String& name) { return loadLayout (name); },
                        [this] (const juce::String& name) { saveLayout (name); },
                        [this] (const juce::String& name) { return block.getLibrary().remove (name, block.getAppProperties()); } },
               "Remove", true)
{
    // From here the audio thread queues input for this editor; the destructor's editorClosed
    // balances the count.
    block.editorOpened();

    editButton.setClickingTogglesState (true);
    editButton.onClick = [this] { setEditMode (editButton.getToggleState()); };
    addButton.onClick = [this]
    {
        juce::PopupMenu menu;
        menu.addItem (LayoutItem::fader, "Fader");
        menu.addItem (LayoutItem::knob, "Knob");
        menu.addItem (LayoutItem::momentaryButton, "Momentary button");
        menu.addItem (LayoutItem::toggleButton, "Toggle button");
        // The menu answers later, when the editor may already be gone, so the callback holds a
        // safe pointer. The item ids are the control kinds, and 0 means the menu was dismissed.
        juce::Component::SafePointer<MIDIControllerEditor> safe (this);
        menu.showMenuAsync ({}, [safe] (int kind) { if (safe != nullptr && kind > 0) safe->addControl (kind); });
    };
    deleteButton.onClick = [this] { deleteSelected(); };
    clearButton.onClick = [this] { clearControls(); };
    gridButton.onClick = [this] { surface.useGrid = gridButton.getToggleState(); };
    colourButton.onClick = [this] { if (auto* c = getSelected()) c->showColourSelector(); };
    showLabelButton.onClick = [this] { if (auto* c = getSelected()) c->setShowLabel (showLabelButton.getToggleState()); };
    showValueButton.onClick = [this] { if (auto* c = getSelected()) c->setShowValue (showValueButton.getToggleState()); };

    typeBox.addItem ("Poly Press", 10);
    typeBox.addItem ("CC", 11);
    typeBox.addItem ("PC", 12);
    typeBox.addItem ("Channel Press", 13);
    typeBox.addItem ("Pitch Bend", 14);
    // The callbacks of the property row do nothing while showing is set: the row is then being
    // filled from the control, and writing back could overwrite it with half-filled values.
    typeBox.onChange = [this]
    {
        if (auto* c = getSelected(); c != nullptr && ! showing)
            c->setType (typeBox.getSelectedId());
    };

    // Numbers are typed as digits; what is out of range is put back in it.
    for (auto* field : { &numberField, &minField, &maxField })
        field->setInputRestrictions (3, "0123456789");
    // Returns the field's number forced into low..high and corrects the text to match. With
    // 0..127, typing 200 leaves 127 in the field and returns 127. The text is replaced without a
    // notification, so onTextChange does not run again from inside itself.
    const auto clampField = [this] (juce::TextEditor& field, int low, int high)
    {
        const int n = numberIn (field);
        if (field.isEmpty())
            return n;
        if (n < low || n > high)
        {
            field.setText (juce::String (juce::jlimit (low, high, n)), false);
            return juce::jlimit (low, high, n);
        }
        return n;
    };
    // Channels are shown as 1..16 but stored as 0..15: typing 17 turns the field into 16 and
    // stores 15. showSelection adds the one back.
    channelField.onTextChange = [this, clampField]
    {
        // An emptied field keeps the channel: it never becomes a garbled status byte.
        if (auto* c = getSelected(); c != nullptr && ! showing && ! channelField.isEmpty())
            c->setChannel (clampField (channelField, 1, 16) - 1);
    };
    numberField.onTextChange = [this, clampField]
    {
        if (auto* c = getSelected(); c != nullptr && ! showing && ! numberField.isEmpty())
            c->setNumber (clampField (numberField, 0, 127));
    };
    minField.onTextChange = [this, clampField]
    {
        if (auto* c = getSelected(); c != nullptr && ! showing && ! minField.isEmpty())
            c->setMinimum (clampField (minField, 0, 127));
    };
    maxField.onTextChange = [this, clampField]
    {
        if (auto* c = getSelected(); c != nullptr && ! showing && ! maxField.isEmpty())
            c->setMaximum (clampField (maxField, 0, 127));
    };
    labelField.onTextChange = [this]
    {
        if (auto* c = getSelected(); c != nullptr && ! showing)
            c->setLabel (labelField.getText());
    };

    channelLabel.attachToComponent (&channelField, true);
    numberLabel.attachToComponent (&numberField, true);
    minLabel.attachToComponent (&minField, true);
    maxLabel.attachToComponent (&maxField, true);
    labelLabel.setJustificationType (juce::Justification::centredLeft);

    layouts.box.setJustificationType (juce::Justification::centredLeft);
    layouts.box.setTextWhenNoChoicesAvailable ("(no saved layouts)");
    addAndMakeVisible (editButton);
    // Added hidden; setEditMode shows the editing buttons and showSelection the property row.
    for (auto* c : std::initializer_list<juce::Component*> { &addButton, &deleteButton, &clearButton, &gridButton, &colourButton,
                                                              &showLabelButton, &showValueButton, &typeBox, &channelField, &numberField,
                                                              &labelField, &minField, &maxField, &labelLabel })
        addChildComponent (c);

    surface.onBackgroundPressed = [this] { select (nullptr); };
    addAndMakeVisible (surface);

    // The library must be read before refill, which lists its names in the box. The controls are
    // rebuilt from the block's items with their uuids unchanged, so later edits find the same
    // entries.
    block.getLibrary().reload (block.getAppProperties());
    for (auto& item : block.getItems())
        makeControl (item);
    layouts.refill ({});

    setResizable (true, true);
    setSize (block.getSurfaceWidth(), block.getSurfaceHeight());
    setResizeLimits (640, 160, Layout::maxSide, Layout::maxSide);
    // Runs once the controls exist: it locks them, hides the editing parts and lays out the play
    // toolbar.
    setEditMode (false);
    startTimer (50);
}

MIDIControllerEditor::~MIDIControllerEditor()
{
    stopTimer();
    // The surface is declared after the controls and would be destroyed before them. Clearing here
    // lets them go while the surface that their callbacks read still exists.
    controls.clear();
    block.editorClosed();
}

// Builds and wires the component only. A caller that brings a new item must also pass it to
// block.updateItem. The array owns the control, so the returned reference lasts until the control
// is removed from it.
SurfaceControl& MIDIControllerEditor::makeControl (const LayoutItem& item)
{
    auto* control = controls.add (new SurfaceControl (item, dragger));
    control->useGrid = [this] { return surface.useGrid; };
    // The whole item is stored again at each change, matched by its uuid.
    control->onChanged = [this] (SurfaceControl& c) { block.updateItem (c.getItem()); };
    control->onPlayed = [this] (SurfaceControl& c)
    {
        const auto item = c.getItem();
        block.send (item.messageFor (item.v));
    };
    control->onSelected = [this] (SurfaceControl& c) { select (&c); };
    // setEditMode reaches only the controls that exist when it runs, so a new one takes the
    // current mode here.
    control->setLocked (! isEditMode());
    surface.addAndMakeVisible (control);
    return *control;
}

void MIDIControllerEditor::addControl (int kind)
{
    auto item = LayoutItem::newControl (kind, controls.size(), juce::Random::getSystemRandom());
    auto& control = makeControl (item);
    block.updateItem (control.getItem());
    select (&control);
}

SurfaceControl* MIDIControllerEditor::getSelected() const
{
    // The selection is looked up each time instead of being remembered, so deleting a control
    // cannot leave a stale pointer behind.
    for (auto* child : surface.getChildren())
        if (auto* c = dynamic_cast<SurfaceControl*> (child); c != nullptr && c->isSelected())
            return c;
    return nullptr;
}

void MIDIControllerEditor::select (SurfaceControl* control)
{
    // Leaves at most one control selected; nullptr matches none and so deselects them all.
    // showSelection must come after, since it asks getSelected.
    for (auto* c : controls)
        c->setSelected (c == control);
    surface.repaint();
    showSelection();
}

bool MIDIControllerEditor::deleteSelected()
{
    auto* control = getSelected();
    if (control == nullptr)
        return false;
    // The uuid is read from the control, so the block's item goes first and the component is
    // destroyed after it.
    block.removeItem (control->getUuid());
    controls.removeObject (control);
    // Hides the property row, which still shows the deleted control's settings.
    select (nullptr);
    return true;
}

void MIDIControllerEditor::clearControls()
{
    for (auto* c : controls)
        block.removeItem (c->getUuid());
    controls.clear();
    select (nullptr);
}

void MIDIControllerEditor::setEditMode (bool edit)
{
    // This can be called without a click, so the button is brought in line, silently, to keep
    // onClick from calling back. It comes first because isEditMode, which resized uses, reads this
    // state.
    editButton.setToggleState (edit, juce::dontSendNotification);
    layouts.setVisible (! edit);
    for (auto* c : std::initializer_list<juce::Component*> { &gridButton, &addButton, &deleteButton, &clearButton })
        c->setVisible (edit);
    for (auto* c : controls)
    {
        c->setLocked (! edit);
        // Switching either way drops the selection, so the property row is hidden when a mode
        // begins.
        c->setSelected (false);
    }
    showSelection();
    surface.repaint();
    resized();
}

void MIDIControllerEditor::showSelection()
{
    auto* c = getSelected();
    for (auto* part : std::initializer_list<juce::Component*> { &typeBox, &colourButton, &showLabelButton, &showValueButton, &channelField,
                                                                 &numberField, &labelField, &minField, &maxField, &labelLabel })
        part->setVisible (c != nullptr);
    if (c == nullptr)
        return;

    // Set until the function returns, which keeps the fields' callbacks from treating this fill as
    // the user's typing.
    const juce::ScopedValueSetter<bool> filling (showing, true);
    const auto item = c->getItem();
    minField.setText (juce::String (item.minv), false);
    maxField.setText (juce::String (item.maxv), false);
    // Types 10 to 14 are the ids given to the box in the constructor; for any other value, id 0
    // leaves the box without a choice.
    if (item.s >= 10 && item.s <= 14)
        typeBox.setSelectedId (item.s, juce::dontSendNotification);
    else
        typeBox.setSelectedId (0, juce::dontSendNotification);
    channelField.setText (juce::String (item.ch + 1), false);
    numberField.setText (juce::String (item.cc), false);
    labelField.setText (item.label, false);
    showLabelButton.setToggleState (c->getShowLabel(), juce::dontSendNotification);
    showValueButton.setToggleState (c->getShowValue(), juce::dontSendNotification);
}

juce::Button& MIDIControllerEditor::getButton (const juce::String& text)
{
    // The first button with this text is returned. An unknown text gives showValueButton, not an
    // error; getField falls back to labelField in the same way.
    for (auto* b : std::initializer_list<juce::Button*> { &editButton, &addButton, &deleteButton, &clearButton, &colourButton, &layouts.loadButton,
                                                           &layouts.saveButton, &layouts.deleteButton, &gridButton, &showLabelButton })
        if (b->getButtonText() == text)
            return *b;
    return showValueButton;
}

juce::TextEditor& MIDIControllerEditor::getField (const juce::String& label)
{
    if (label == "Ch:")        return channelField;
    if (label == "Num:")       return numberField;
    if (label == "Min value:") return minField;
    if (label == "Max value:") return maxField;
    return labelField;
}

void MIDIControllerEditor::applyIncoming()
{
    block.takeIncoming ([this] (const juce::uint8* data, int numBytes)
    {
        // Each message is offered to every control, so several can follow the same one. A negative
        // value means the message is not meant for that control.
        for (auto* c : controls)
            if (const int value = c->getItem().valueFrom (data, numBytes); value >= 0)
                c->setValue (value);
    });
}

bool MIDIControllerEditor::keyPressed (const juce::KeyPress& key)
{
    const bool deleting = key.getKeyCode() == juce::KeyPress::deleteKey || key.getKeyCode() == juce::KeyPress::backspaceKey;
    // With nothing selected this returns false, so the key is left for other components to handle.
    if (deleting && ! key.getModifiers().isAnyModifierKeyDown())
        return deleteSelected();
    return false;
}

//==============================================================================
bool MIDIControllerEditor::loadLayout (const juce::String& name)
{
    // Only a name the box lists loads.
    auto& library = block.getLibrary();
    if (! library.getNames().contains (name))
        return false;
    library.reload (block.getAppProperties());
    // Checked again because the reload may show that the name has since been removed from the
    // settings.
    if (! library.contains (name))
        return false;

    const auto layout = library[name];
    controls.clear();
    block.setItems ({});
    for (auto item : layout.items)
    {
        // Each loaded control gets a fresh uuid, so updateItem appends it and two controls can
        // never share one entry.
        item.uuid = juce::Uuid();
        auto& control = makeControl (item);
        block.updateItem (control.getItem());
    }
    select (nullptr);
    // Runs resized when the size changes, which also passes the loaded size to the block.
    setSize (layout.width, layout.height);
    return true;
}

void MIDIControllerEditor::saveLayout (const juce::String& name)
{
    Layout layout;
    for (auto* c : controls)
        layout.items.add (c->getItem());
    // The size kept is that of the whole editor, toolbar included, which is what loadLayout gives
    // back to setSize.
    layout.width = getWidth();
    layout.height = getHeight();
    block.getLibrary().save (name, layout, block.getAppProperties());
}

//==============================================================================
void MIDIControllerEditor::resized()
{
    // Two toolbar rows of 20 pixels sit above the surface, which takes the rest. An editor of 640
    // by 200 leaves it 630 by 135, starting at y 60.
    auto area = getLocalBounds().reduced (5);
    auto row1 = area.removeFromTop (20);
    area.removeFromTop (5);
    auto row2 = area.removeFromTop (20);
    area.removeFromTop (10);
    surface.setBounds (area);

    // Cuts a part off the row's left end, no wider than what remains; a null component just leaves
    // a gap.
    const auto take = [] (juce::Rectangle<int>& row, juce::Component* c, int width)
    {
        const auto part = row.removeFromLeft (juce::jmin (width, row.getWidth()));
        if (c != nullptr)
            c->setBounds (part);
    };
    take (row1, &editButton, 70);
    take (row2, &gridButton, 70);
    take (row1, nullptr, 10);
    take (row2, nullptr, 10);

    if (isEditMode())
    {
        // Both rows use the same widths from the type box on, so their fields line up in columns.
        // The gaps of 45 and 80 before the fields hold the labels attached to their left. Each row
        // needs 599 pixels and fits the 630 available at the minimum width.
        take (row1, &addButton, 30);      take (row1, nullptr, 5);
        take (row1, &deleteButton, 40);   take (row1, nullptr, 5);
        take (row1, &clearButton, 35);    take (row1, nullptr, 10);
        take (row1, &typeBox, 110);       take (row1, nullptr, 45);
        take (row1, &channelField, 32);   take (row1, nullptr, 80);
        take (row1, &minField, 32);       take (row1, nullptr, 10);
        take (row1, &showLabelButton, 85);

        take (row2, &colourButton, 65);   take (row2, nullptr, 10);
        take (row2, &labelLabel, 45);     take (row2, nullptr, 5);
        take (row2, &labelField, 110);    take (row2, nullptr, 45);
        take (row2, &numberField, 32);    take (row2, nullptr, 80);
        take (row2, &maxField, 32);       take (row2, nullptr, 10);
        take (row2, &showValueButton, 85);
    }
    else
    {
        take (row1, &layouts.loadButton, 50);     take (row1, nullptr, 5);
        take (row1, &layouts.saveButton, 50);     take (row1, nullptr, 5);
        take (row1, &layouts.deleteButton, 60);   take (row1, nullptr, 5);
        take (row1, &layouts.box, 200);
    }

    // Keeps the block's size current, so the next editor opens as large as this one was.
    block.setSurfaceSize (getWidth(), getHeight());
}

} // namespace deduvave
