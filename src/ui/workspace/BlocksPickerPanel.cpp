/*
 * Switches one panel between its pages: setPanelMode shows the components of the chosen page and
 * hides the rest, and resized places only that page's. Typing and filter clicks are written into
 * the block list's model, which is then told to filter again. A selected item arrives through
 * changeListenerCallback and is remembered as the exposer; its rows are built at once if the
 * properties page is showing, otherwise setPanelMode can build them when that page is opened. The
 * rows point at the exposer, so it must report through exposerGoing before it dies.
 */
#include "ui/workspace/BlocksPickerPanel.h"

#include "ui/workspace/PropertiesComp.h"
#include "ui/structure/ConnectorComponent.h"

namespace deduvave
{

BlocksPickerPanel::BlocksPickerPanel (juce::KnownPluginList& knownPlugins, juce::AudioPluginFormatManager& formatManager,
                                      const juce::File& thumbnailsFolder, PresetRecall& presets,
                                      juce::ApplicationCommandManager& commands)
    : presetRecall (presets), commandDispatcher (commands)
{
    const std::pair<juce::TextButton*, PanelMode> modeButtons[] = {
        { &blocksModeButton, PanelMode::blocks }, { &presetsModeButton, PanelMode::presets },
        { &variablesModeButton, PanelMode::variables }, { &propertiesModeButton, PanelMode::properties } };

    for (auto [button, buttonMode] : modeButtons)
    {
        // A radio group keeps one mode button on: clicking the lit one leaves it lit and asks for
        // the mode already set, which setPanelMode ignores.
        button->setRadioGroupId (1001);
        button->setClickingTogglesState (true);
        button->onClick = [this, m = buttonMode] { setPanelMode (m); };
        addAndMakeVisible (button);
    }

    filterButtons = { &internalFilterButton, &synthsFilterButton, &effectsFilterButton };
    for (auto* b : filterButtons)
    {
        // No radio group here, since a second click must be able to turn a filter off;
        // buttonClicked turns off the others.
        b->setClickingTogglesState (true);
        b->addListener (this);
        addChildComponent (b);
    }

    searchBox.setFont (juce::Font (20.0f));
    searchBox.setTextToShowWhenEmpty ("Search...", juce::Colours::darkgrey);   // lookAndFeelChanged reads it
    searchBox.addListener (this);
    addChildComponent (searchBox);

    blockListModel = std::make_unique<PluginListBoxModel> (blockList, knownPlugins, formatManager, thumbnailsFolder);
    blockList.setModel (blockListModel.get());
    blockList.setRowHeight (128);
    blockList.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    addChildComponent (blockList);

    presetsListModel = std::make_unique<PresetsListModel> (presetsList, presets.getDocument().presets, presets);
    presetsList.setModel (presetsListModel.get());
    presetsList.setRowHeight (24);
    presetsList.setMultipleSelectionEnabled (true);
    presetsList.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    addChildComponent (presetsList);

    newPresetNameBox.setFont (juce::Font (20.0f));
    newPresetNameBox.setTextToShowWhenEmpty ("Preset name...", juce::Colours::darkgrey);
    newPresetNameBox.onReturnKey = [this] { addPreset(); };   // a name typed and Return, as "Add" does
    addChildComponent (newPresetNameBox);
    // Needs both hint texts set above, as it reads each one back to set it again with a colour.
    lookAndFeelChanged();
    addPresetButton.onClick = [this] { addPreset(); };
    addChildComponent (addPresetButton);

    // Opens on the blocks page once the message loop runs. Not by triggerClick(): that flashes
    // the button, and a button that is not painted (the panel starts hidden) never ends its
    // flash, so its 100 ms timer would wake the program for as long as it runs.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<BlocksPickerPanel> (this)]
    {
        // A page chosen before this runs is kept. The synchronous notification runs the button's
        // onClick, and so setPanelMode.
        if (safe != nullptr && safe->mode == PanelMode::none)
            safe->blocksModeButton.setToggleState (true, juce::sendNotificationSync);
    });
}

BlocksPickerPanel::~BlocksPickerPanel()
{
    content.reset();
    // The models are declared after their lists and so are destroyed before them; the lists must
    // let go of them first.
    presetsList.setModel (nullptr);
    blockList.setModel (nullptr);
}

PropertyComponentsExposer* BlocksPickerPanel::getExposer() const noexcept
{
    // The safe pointer turns null when an exposer that is a component is deleted, which shows that
    // the raw pointer is stale. An exposer of another sort gives no such sign and stays until
    // exposerGoing or another message replaces it.
    return exposerIsComponent && exposerComponent == nullptr ? nullptr : exposer;
}

void BlocksPickerPanel::exposerGoing (PropertyComponentsExposer& going)
{
    if (exposer != &going)
        return;

    exposer = nullptr;
    exposerComponent = nullptr;
    exposerIsComponent = false;
    setEditorComponent (nullptr);
}

juce::Component* BlocksPickerPanel::getEditorComponent() const noexcept
{
    return content != nullptr ? content->viewport.getViewedComponent() : nullptr;
}

void BlocksPickerPanel::setPanelMode (PanelMode newMode)
{
    if (newMode == mode)
        return;

    // Set before showPropertiesOf, because setEditorComponent reads the mode to decide whether the
    // new content is visible and gets its bounds.
    mode = newMode;

    const auto blocks = mode == PanelMode::blocks, presetsPage = mode == PanelMode::presets;
    for (auto* c : std::initializer_list<juce::Component*> { &searchBox, &internalFilterButton, &synthsFilterButton,
                                                              &effectsFilterButton, &blockList })
        c->setVisible (blocks);
    for (auto* c : std::initializer_list<juce::Component*> { &presetsList, &newPresetNameBox, &addPresetButton })
        c->setVisible (presetsPage);

    // Builds the rows afresh on opening, because a selection made on another page was only
    // remembered.
    if (isVisible() && mode == PanelMode::properties)
        if (auto* source = getExposer())
            showPropertiesOf (*source);

    if (content != nullptr)
        content->setVisible (mode == PanelMode::properties);

    resized();
}

void BlocksPickerPanel::setEditorComponent (juce::Component* component)
{
    content.reset();

    if (component != nullptr)
    {
        content = std::make_unique<ContentViewport> (component);
        addChildComponent (content.get());
        content->setVisible (mode == PanelMode::properties);
        resized();
    }

    commandDispatcher.commandStatusChanged();
}

void BlocksPickerPanel::showPropertiesOf (PropertyComponentsExposer& source)
{
    setEditorComponent (new PropertiesComp (source));
}

void BlocksPickerPanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* sourceExposer = dynamic_cast<PropertyComponentsExposer*> (source);

    // A repeated message from the same item keeps the rows it has. Asking getExposer, not the raw
    // pointer, matters when a deleted component's address is reused: it answers null then, so the
    // new item is not taken for the old one.
    if (sourceExposer != nullptr && sourceExposer == getExposer() && sourceExposer != tabArea)
        return;

    if (sourceExposer != nullptr)
    {
        exposer = sourceExposer;
        exposerComponent = dynamic_cast<juce::Component*> (sourceExposer);
        exposerIsComponent = exposerComponent != nullptr;

        if (mode == PanelMode::properties && isShowing())
            showPropertiesOf (*sourceExposer);
        return;
    }

    exposer = nullptr;
    exposerComponent = nullptr;
    exposerIsComponent = false;
    setEditorComponent (nullptr);
}

void BlocksPickerPanel::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor != &searchBox)
        return;

    blockListModel->searchText = searchBox.getText();
    blockListModel->filtersChanged();
}

void BlocksPickerPanel::buttonClicked (juce::Button* button)
{
    if (! filterButtons.contains (static_cast<ShapeButton*> (button)))
        return;

    // Silent, or each button turned off would call back into this method. With Synths on, a click
    // on Effects leaves only Effects on and gives effectTypes; a second click leaves none on and
    // gives anyCategory.
    for (auto* other : filterButtons)
        if (other != button)
            other->setToggleState (false, juce::dontSendNotification);

    blockListModel->categoryFilter = internalFilterButton.getToggleState() ? PluginListBoxModel::internalTypes
                                   : effectsFilterButton.getToggleState()  ? PluginListBoxModel::effectTypes
                                   : synthsFilterButton.getToggleState()   ? PluginListBoxModel::synthTypes
                                                                           : PluginListBoxModel::anyCategory;
    blockListModel->filtersChanged();
}

void BlocksPickerPanel::addPreset()
{
    auto& presets = presetRecall.getDocument().presets;
    // The first of the selected rows, or -1 when none is selected.
    const auto row = presetsList.getSelectedRow (0);
    auto name = newPresetNameBox.getText();
    if (name.isEmpty())
        name = "Preset " + juce::String (presetsListModel->getNumRows() + 1);

    // On failure the typed name stays in the box.
    if (! presetRecall.savePreset (name, row, true))
        return;

    presets.sendChangeMessage();

    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<BlocksPickerPanel> (this), row]
    {
        if (safe != nullptr)
        {
            // The list must learn its new length first, as selectRow cannot select a row beyond
            // the length it knows. With no selection and five presets after the save, row 4 is
            // selected.
            safe->presetsList.updateContent();
            safe->presetsList.selectRow (row >= 0 ? row : safe->presetsListModel->getNumRows() - 1);
        }
    });

    newPresetNameBox.setText ({}, true);
}

void BlocksPickerPanel::lookAndFeelChanged()
{
    // The boxes' hints are a faint dark grey, unless a theme draws the box in that very grey
    // (the grey theme does), which hid them: then a grey a little off the box's own.
    for (auto* box : { &searchBox, &newPresetNameBox })
    {
        const auto background = box->findColour (juce::TextEditor::backgroundColourId);
        // Starts from dark grey each time, so the usual hint returns after the grey theme is left.
        auto hint = juce::Colours::darkgrey;
        if (ConnectorComponent::distanceBetween (hint, background) < 0.02f)
            hint = background.contrasting (0.25f);
        box->setTextToShowWhenEmpty (box->getTextToShowWhenEmpty(), hint);
    }
}

namespace
{
    /** A text box of the panel's rows: no border, the text indented by half its height and
        centred in the row, so its hint has the row's width. */
    void placePickerTextBox (juce::TextEditor& box, juce::Rectangle<int> row)
    {
        box.setBounds (row);
        box.setBorder ({});
        const auto fontHeight = (int) box.getFont().getHeight();
        // A font 20 high in a row of 24 is indented by 10 at the left and 2 at the top.
        box.setIndents (fontHeight / 2, (row.getHeight() - fontHeight) / 2);
    }
}

void BlocksPickerPanel::resized()
{
    auto area = getLocalBounds().reduced (10);
    const auto w = juce::jmax (0, getWidth() - 20);

    auto modeRow = area.removeFromTop (24);
    // A panel 330 wide leaves w = 310: two buttons of 102, and the third takes the remaining 106,
    // so rounding leaves no gap.
    const auto t = (int) (w * 0.33);
    blocksModeButton.setBounds (modeRow.removeFromLeft (t));
    presetsModeButton.setBounds (modeRow.removeFromLeft (t));
    propertiesModeButton.setBounds (modeRow);
    area.removeFromTop (5);

    if (mode == PanelMode::blocks)
    {
        // Cut from the right, so the filters read Internal, Synths, Effects and the search box
        // takes what is left: 310 - 75 = 235.
        auto row = area.removeFromTop (24);
        effectsFilterButton.setBounds (row.removeFromRight (20));
        row.removeFromRight (5);
        synthsFilterButton.setBounds (row.removeFromRight (20));
        row.removeFromRight (5);
        internalFilterButton.setBounds (row.removeFromRight (20));
        row.removeFromRight (5);
        placePickerTextBox (searchBox, row);
        area.removeFromTop (16);
        blockList.setBounds (area);
    }
    else if (mode == PanelMode::presets)
    {
        auto row = area.removeFromTop (24);
        addPresetButton.setBounds (row.removeFromRight (50));
        row.removeFromRight (5);
        placePickerTextBox (newPresetNameBox, row);
        area.removeFromTop (16);
        presetsList.setBounds (area);
    }
    else if (mode == PanelMode::properties && content != nullptr)
    {
        content->setBounds (area);
    }
}

} // namespace deduvave
