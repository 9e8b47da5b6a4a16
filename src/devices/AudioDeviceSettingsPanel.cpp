/*
 * Builds and runs the controls for one audio device type: device boxes, channel lists, sample
 * rate, buffer size and the buttons for the device's own panel and a reset. The device manager
 * holds the state; updateAllControls() creates, refills or removes controls from what the manager
 * and the open device report, and resized() stacks those that exist and sets the panel's height.
 * User choices run the other way, through updateConfig() or flipRow(), which copy the manager's
 * setup, change part of it and apply it. A control that is not wanted is a null pointer, so layout
 * and updates test for that.
 */
#include "devices/AudioDeviceSettingsPanel.h"
#include "devices/QuietJackMessages.h"
#include "devices/DeviceSelectorComponent.h"
#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

//==============================================================================
juce::String AudioDeviceSettingsPanel::bufferSizeText (int bufferSize, double sampleRate)
{
    // A rate of zero or less falls back to 48000, so the division is defined. For 512 samples at
    // 48000 Hz the text is "512 samples (10.7 ms)".
    const auto rate = sampleRate > 0 ? sampleRate : 48000.0;
    return juce::String (bufferSize) + " samples (" + juce::String (bufferSize * 1000.0 / rate, 1) + " ms)";
}

// Joins two channel names, dropping from the second the leading words it shares with the first:
// "Input 1" and "Input 2" give "Input 1 + 2".
juce::String AudioDeviceSettingsPanel::getNameForChannelPair (const juce::String& name1, const juce::String& name2)
{
    juce::String commonBit;

    // Tries ever longer prefixes, ignoring case, and keeps the last that matches. The prefix stops
    // one character short of the first name, so two channels both called "Mic" share only "Mi",
    // which the next loop drops, and the result is "Mic + Mic".
    for (int j = 0; j < name1.length(); ++j)
        if (name1.substring (0, j).equalsIgnoreCase (name2.substring (0, j)))
            commonBit = name1.substring (0, j);

    // Only keep whole words of the common part, e.g. "Input 1" and "Input 12" share "Input ".
    while (commonBit.isNotEmpty() && ! juce::CharacterFunctions::isWhitespace (commonBit.getLastCharacter()))
        commonBit = commonBit.dropLastCharacters (1);

    return name1.trim() + " + " + name2.substring (commonBit.length()).trim();
}

// Toggles one bit with regard to the limits: switching off is ignored at the minimum, and
// switching on at the maximum first clears one other bit, so the count stays the same.
void AudioDeviceSettingsPanel::flipBit (juce::BigInteger& channels, int index, int minNumber, int maxNumber)
{
    const auto numActive = channels.countNumberOfSetBits();

    if (channels[index])
    {
        if (numActive > minNumber)
            channels.setBit (index, false);
    }
    else
    {
        // The second test matters for a maximum of zero, when there may be no set bit to clear.
        if (numActive >= maxNumber && numActive > 0)
        {
            // The lowest set bit is given up when the new one lies above it, else the highest.
            // With a maximum of 2 and bits 0 and 1 set, choosing 3 leaves 1 and 3; with bits 2 and
            // 3 set, choosing 0 leaves 0 and 2.
            const auto firstActive = channels.findNextSetBit (0);
            channels.clearBit (index > firstActive ? firstActive : channels.getHighestBit());
        }

        channels.setBit (index, true);
    }
}

//==============================================================================
AudioDeviceSettingsPanel::ChannelSelectorListBox::ChannelSelectorListBox (const AudioDeviceSetupDetails& details, BoxType type,
                                                                          const juce::String& noItemsText)
    : TickBoxListBox (type == audioInputType ? "inputChanList" : "outputChanList", noItemsText),
      setup (details), boxType (type)
{
    highlightSelectedRow = false;
    refresh();
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::refresh()
{
    juce::StringArray names;

    if (auto* device = setup.manager->getCurrentAudioDevice())
        names = boxType == audioOutputType ? device->getOutputChannelNames() : device->getInputChannelNames();

    if (setup.useStereoPairs)
    {
        juce::StringArray pairs;

        // An odd last channel gets a row of its own: five channels give the rows 0+1, 2+3 and 4.
        for (int i = 0; i < names.size(); i += 2)
            pairs.add (i + 1 >= names.size() ? names[i].trim() : getNameForChannelPair (names[i], names[i + 1]));

        names = pairs;
    }

    setItems (names);
}

juce::BigInteger AudioDeviceSettingsPanel::ChannelSelectorListBox::getActiveChannels() const
{
    const auto current = setup.manager->getAudioDeviceSetup();
    return boxType == audioInputType ? current.inputChannels : current.outputChannels;
}

// In pair mode, row r stands for channels 2r and 2r+1, and one active channel is enough to tick
// it.
bool AudioDeviceSettingsPanel::ChannelSelectorListBox::isRowTicked (int row) const
{
    const auto channels = getActiveChannels();
    return setup.useStereoPairs ? (channels[row * 2] || channels[row * 2 + 1]) : channels[row];
}

// Edits a copy of the manager's setup, which takes effect only through setAudioDeviceSetup() at
// the end. The default-channels flag is cleared because JUCE ignores the explicit channel bits
// while it is set.
void AudioDeviceSettingsPanel::ChannelSelectorListBox::flipRow (int row)
{
    auto config = setup.manager->getAudioDeviceSetup();
    const auto isInput = boxType == audioInputType;
    auto& channels = isInput ? config.inputChannels : config.outputChannels;
    const auto minNumber = isInput ? setup.minNumInputChannels : setup.minNumOutputChannels;
    const auto maxNumber = isInput ? setup.maxNumInputChannels : setup.maxNumOutputChannels;
    (isInput ? config.useDefaultInputChannels : config.useDefaultOutputChannels) = false;

    if (setup.useStereoPairs)
    {
        // Folds 256 channels into 128 pair bits, so that flipBit() can apply the limits in pairs:
        // a maximum of 2 channels becomes one pair, and picking another pair replaces the current
        // one.
        juce::BigInteger pairs;

        for (int k = 0; k < 128; ++k)
            pairs.setBit (k, channels[k * 2] || channels[k * 2 + 1]);

        flipBit (pairs, row, minNumber / 2, maxNumber / 2);

        // Both channels of a pair get the same value, so a pair with one active channel comes out
        // with two. If only channel 2 was on and row 0 is ticked, with room for two pairs,
        // channels 0 to 3 end up on.
        for (int i = 0; i < 256; ++i)
            channels.setBit (i, pairs[i / 2]);
    }
    else
    {
        flipBit (channels, row, minNumber, maxNumber);
    }

    // A failed change is not shown: the list repaints from the manager's setup.
    setup.manager->setAudioDeviceSetup (config, true);
}

//==============================================================================
AudioDeviceSettingsPanel::AudioDeviceSettingsPanel (juce::AudioIODeviceType& t, const AudioDeviceSetupDetails& details, bool)
    : type (t), setup (details)
{
    jassert (setup.manager != nullptr);
    const QuietJackMessages quiet;   // a server that is not there is said in the panel, not on the console
    // JUCE wants a scan before a device type is asked for its names or indexes, which the update
    // methods do.
    type.scanForDevices();
    setup.manager->addChangeListener (this);
}

AudioDeviceSettingsPanel::~AudioDeviceSettingsPanel()
{
    // Without this the manager would keep a pointer to a deleted panel; the manager must therefore
    // outlive the panel.
    setup.manager->removeChangeListener (this);
}

// The label sits to the left of its component and follows it when it moves, so resized() places
// only the boxes.
std::unique_ptr<juce::Label> AudioDeviceSettingsPanel::makeLabel (const juce::String& text, juce::Component& attachTo)
{
    auto label = std::make_unique<juce::Label> (juce::String(), text);
    label->attachToComponent (&attachTo, true);
    label->setMinimumHorizontalScale (0.6f);   // the side panel's narrow label column holds "Audio device type:"
    return label;
}

// Item ids are the device index plus one, since JUCE reserves 0 for no selection; -1 marks the
// "none" entry. The box is left on "none", so showCurrentDevices() has to follow to show the open
// device.
void AudioDeviceSettingsPanel::addNamesToDeviceBox (juce::ComboBox& box, bool isInput)
{
    box.clear (juce::dontSendNotification);
    box.addItemList (type.getDeviceNames (isInput), 1);
    box.addItem ("<< " + TRANS ("none") + " >>", -1);
    box.setSelectedId (-1, juce::dontSendNotification);
}

// Uses the ids given by addNamesToDeviceBox(): device index 2 is id 3. An index of -1, for no
// match, becomes id 0 and leaves the box blank. Notifications are off, or updateConfig() would run
// for a change the user did not make.
void AudioDeviceSettingsPanel::showCurrentDevices()
{
    auto* device = setup.manager->getCurrentAudioDevice();

    if (outputDeviceDropDown != nullptr)
        outputDeviceDropDown->setSelectedId (type.getIndexOfDevice (device, false) + 1, juce::dontSendNotification);

    if (inputDeviceDropDown != nullptr)
        inputDeviceDropDown->setSelectedId (type.getIndexOfDevice (device, true) + 1, juce::dontSendNotification);
}

void AudioDeviceSettingsPanel::updateDeviceTypeBox()
{
    const auto& types = setup.manager->getAvailableDeviceTypes();

    // With one type or none there is nothing to choose. Otherwise the box is kept between updates
    // and only its items are rebuilt.
    if (types.size() <= 1)
    {
        deviceTypeLabel.reset();
        deviceTypeDropDown.reset();
        return;
    }

    if (deviceTypeDropDown == nullptr)
    {
        deviceTypeDropDown = std::make_unique<juce::ComboBox> ("deviceTypeDropDown");
        addAndMakeVisible (*deviceTypeDropDown);
        deviceTypeLabel = makeLabel ("Audio device type:", *deviceTypeDropDown);
    }

    // The handler stays off until the current type is shown again, so refilling the box cannot
    // switch the device type.
    deviceTypeDropDown->onChange = nullptr;
    deviceTypeDropDown->clear (juce::dontSendNotification);

    for (int i = 0; i < types.size(); ++i)
        deviceTypeDropDown->addItem (types[i]->getTypeName(), i + 1);

    deviceTypeDropDown->setText (type.getTypeName(), juce::dontSendNotification);

    deviceTypeDropDown->onChange = [this]
    {
        const auto error = setup.manager->setCurrentAudioDeviceType (deviceTypeDropDown->getText(), true);

        if (error.isNotEmpty())
            showError (error);
    };
}

// The label exists only while the type has neither outputs nor inputs; one device of either kind
// removes it.
void AudioDeviceSettingsPanel::updateNoDeviceLabel()
{
    if (! type.getDeviceNames (false).isEmpty() || ! type.getDeviceNames (true).isEmpty())
    {
        noDeviceLabel.reset();
        return;
    }

    if (noDeviceLabel == nullptr)
    {
        noDeviceLabel = std::make_unique<juce::Label> ("noDeviceLabel");
        noDeviceLabel->setJustificationType (juce::Justification::centred);
        noDeviceLabel->setMinimumHorizontalScale (0.6f);
        addAndMakeVisible (*noDeviceLabel);
    }

    noDeviceLabel->setText (DeviceManager::describeNoDevice (type), juce::dontSendNotification);
}

void AudioDeviceSettingsPanel::updateFallbackLabel()
{
    const auto& notice = setup.manager->getFallbackNotice();

    if (notice.isEmpty())
    {
        fallbackLabel.reset();
        return;
    }

    if (fallbackLabel == nullptr)
    {
        fallbackLabel = std::make_unique<juce::Label> ("fallbackNotice");
        fallbackLabel->setJustificationType (juce::Justification::centredLeft);
        fallbackLabel->setColour (juce::Label::outlineColourId, findColour (juce::Label::textColourId).withAlpha (0.5f));
        addAndMakeVisible (*fallbackLabel);
    }

    fallbackLabel->setText (notice, juce::dontSendNotification);
}

// Brings the controls in line with the manager. It can run repeatedly: existing boxes and lists
// are kept and refilled, and those that no longer apply are removed. The device boxes depend on
// the channel limits, the channel lists, rate and buffer size on an open device.
void AudioDeviceSettingsPanel::updateAllControls()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    updateFallbackLabel();
    updateDeviceTypeBox();
    updateNoDeviceLabel();

    if (setup.maxNumOutputChannels > 0)
    {
        if (outputDeviceDropDown == nullptr)
        {
            outputDeviceDropDown = std::make_unique<juce::ComboBox> ("outputDeviceDropDown");
            // Set once, at creation: later updates change this box without notification, so they
            // do not trigger the handler.
            outputDeviceDropDown->onChange = [this] { updateConfig (true, false, false, false); };
            addAndMakeVisible (*outputDeviceDropDown);
            outputDeviceLabel = makeLabel ("Output:", *outputDeviceDropDown);
        }

        addNamesToDeviceBox (*outputDeviceDropDown, false);
    }

    if (setup.maxNumInputChannels > 0)
    {
        if (inputDeviceDropDown == nullptr)
        {
            inputDeviceDropDown = std::make_unique<juce::ComboBox> ("inputDeviceDropDown");
            inputDeviceDropDown->onChange = [this] { updateConfig (false, true, false, false); };
            addAndMakeVisible (*inputDeviceDropDown);
            inputDeviceLabel = makeLabel ("Input:", *inputDeviceDropDown);

            inputLevelMeter = std::make_unique<SimpleDeviceManagerInputLevelMeter> (*setup.manager);
            addAndMakeVisible (*inputLevelMeter);
        }

        addNamesToDeviceBox (*inputDeviceDropDown, true);
    }

    // Has to come after both boxes are refilled, because refilling leaves them on "none".
    showCurrentDevices();
    updateControlPanelButton();

    auto* device = setup.manager->getCurrentAudioDevice();

    if (device != nullptr && device->hasControlPanel())
    {
        if (resetDeviceButton == nullptr)
        {
            resetDeviceButton = std::make_unique<juce::TextButton> ("Reset Device",
                "Resets the audio interface - sometimes needed after changing a device's properties in its custom control panel");
            resetDeviceButton->onClick = [this] { resetDevice(); };
            addAndMakeVisible (*resetDeviceButton);
            resized();
        }
    }
    else
    {
        resetDeviceButton.reset();
    }

    if (device != nullptr)
    {
        updateChannelList (false);
        updateChannelList (true);
        updateRateBox (*device);
        updateBufferSizeBox (*device);
    }
    else
    {
        // Without an open device there are no channels, rates or buffer sizes to offer. The device
        // boxes stay, so that the user can still pick a device.
        inputChanLabel.reset();
        outputChanLabel.reset();
        inputChanList.reset();
        outputChanList.reset();
        sampleRateLabel.reset();
        bufferSizeLabel.reset();
        sampleRateDropDown.reset();
        bufferSizeDropDown.reset();

        if (outputDeviceDropDown != nullptr)
            outputDeviceDropDown->setSelectedId (-1, juce::dontSendNotification);

        if (inputDeviceDropDown != nullptr)
            inputDeviceDropDown->setSelectedId (-1, juce::dontSendNotification);
    }

    sendLookAndFeelChange();
    resized();

    int bottom = 0;

    for (auto* child : getChildren())
        bottom = juce::jmax (bottom, child->getBottom());

    setSize (getWidth(), bottom + 4);
}

// Needs an open device: the pointer is used unchecked, and updateAllControls() calls this only
// when there is one. The list appears only if the device has more channels than the minimum: with
// a minimum of 2, a device with 2 channels leaves no choice and gets no list, while one with 8
// does.
void AudioDeviceSettingsPanel::updateChannelList (bool isInput)
{
    auto* device = setup.manager->getCurrentAudioDevice();
    auto& list = isInput ? inputChanList : outputChanList;
    auto& label = isInput ? inputChanLabel : outputChanLabel;
    const auto maxNumber = isInput ? setup.maxNumInputChannels : setup.maxNumOutputChannels;
    const auto minNumber = isInput ? setup.minNumInputChannels : setup.minNumOutputChannels;
    const auto numNames = isInput ? device->getInputChannelNames().size() : device->getOutputChannelNames().size();

    if (maxNumber > 0 && minNumber < numNames)
    {
        if (list == nullptr)
        {
            list = std::make_unique<ChannelSelectorListBox> (setup,
                isInput ? ChannelSelectorListBox::audioInputType : ChannelSelectorListBox::audioOutputType,
                isInput ? "(no audio input channels found)" : "(no audio output channels found)");
            addAndMakeVisible (*list);

            label = std::make_unique<juce::Label> (juce::String(), isInput ? "Active input channels:" : "Active output channels:");
            label->setJustificationType (juce::Justification::centredRight);
            addAndMakeVisible (*label);
        }

        // Also needed for a list made by an earlier update, whose names may belong to another
        // device.
        list->refresh();
    }
    else
    {
        label.reset();
        list.reset();
    }
}

void AudioDeviceSettingsPanel::updateRateBox (juce::AudioIODevice& device)
{
    if (sampleRateDropDown == nullptr)
    {
        sampleRateDropDown = std::make_unique<juce::ComboBox> ("sampleRateDropDown");
        addAndMakeVisible (*sampleRateDropDown);
        sampleRateLabel = makeLabel ("Sample rate:", *sampleRateDropDown);
    }
    else
    {
        sampleRateDropDown->onChange = nullptr;
        sampleRateDropDown->clear (juce::dontSendNotification);
    }

    for (auto rate : device.getAvailableSampleRates())
    {
        // The id is the rate in whole hertz, which is how updateConfig() gets the number back from
        // the selection: 44100.0 becomes id 44100.
        const auto intRate = juce::roundToInt (rate);
        sampleRateDropDown->addItem (juce::String (intRate) + " Hz", intRate);
    }

    sampleRateDropDown->setSelectedId (juce::roundToInt (device.getCurrentSampleRate()), juce::dontSendNotification);
    sampleRateDropDown->onChange = [this] { updateConfig (false, false, true, false); };
}

void AudioDeviceSettingsPanel::updateBufferSizeBox (juce::AudioIODevice& device)
{
    if (bufferSizeDropDown == nullptr)
    {
        bufferSizeDropDown = std::make_unique<juce::ComboBox> ("bufferSizeDropDown");
        addAndMakeVisible (*bufferSizeDropDown);
        bufferSizeLabel = makeLabel ("Audio buffer size:", *bufferSizeDropDown);
    }
    else
    {
        // As in the rate box, the handler is off during the refill and is set again only after the
        // current value is selected.
        bufferSizeDropDown->onChange = nullptr;
        bufferSizeDropDown->clear (juce::dontSendNotification);
    }

    const auto rate = device.getCurrentSampleRate();

    // The id is the size in samples, read back by updateConfig(); the rate serves only for the
    // milliseconds in the text.
    for (auto size : device.getAvailableBufferSizes())
        bufferSizeDropDown->addItem (bufferSizeText (size, rate), size);

    bufferSizeDropDown->setSelectedId (device.getCurrentBufferSizeSamples(), juce::dontSendNotification);
    bufferSizeDropDown->onChange = [this] { updateConfig (false, false, false, true); };
}

// Makes the button anew each time, since the device now open may differ from the last one and may
// have no panel.
void AudioDeviceSettingsPanel::updateControlPanelButton()
{
    showUIButton.reset();
    auto* device = setup.manager->getCurrentAudioDevice();

    if (device != nullptr && device->hasControlPanel())
    {
        showUIButton = std::make_unique<juce::TextButton> ("Control Panel", "Opens the device's own control panel");
        showUIButton->onClick = [this] { showDeviceControlPanel(); };
        addAndMakeVisible (*showUIButton);
    }

    resized();
}

void AudioDeviceSettingsPanel::showDeviceControlPanel()
{
    auto* device = setup.manager->getCurrentAudioDevice();

    if (device == nullptr)
        return;

    // Keep the rest of the application from taking input while the device's own panel runs.
    juce::Component modalBlocker;
    // Without a display there is nowhere to put the blocker, so the panel is then run without it.
    const auto canBlock = juce::Desktop::getInstance().getDisplays().displays.size() > 0;

    if (canBlock)
    {
        modalBlocker.setOpaque (true);
        modalBlocker.addToDesktop (0);
        modalBlocker.enterModalState (false);
    }

    // True when the device has to be reopened for the panel's changes to take effect.
    const auto mustReset = device->showControlPanel();

    if (canBlock)
        modalBlocker.exitModalState (0);

    if (mustReset)
    {
        resetDevice();

        if (auto* top = getTopLevelComponent())
            top->toFront (true);
    }
}

// The order matters: restartLastAudioDevice() brings back the device that closeAudioDevice() has
// just shut.
void AudioDeviceSettingsPanel::resetDevice()
{
    setup.manager->closeAudioDevice();
    setup.manager->restartLastAudioDevice();
}

// Applies one user change to a copy of the manager's setup. Device flags are tested first, then
// rate, then buffer size, and only the first branch that matches runs, so a call should ask for
// one kind of change.
void AudioDeviceSettingsPanel::updateConfig (bool updateOutputDevice, bool updateInputDevice, bool updateSampleRate, bool updateBufferSize)
{
    auto config = setup.manager->getAudioDeviceSetup();
    juce::String error;

    // Without a box the current name is kept; the "none" entry, id -1, gives an empty name instead
    // of its visible text.
    const auto nameIn = [] (const std::unique_ptr<juce::ComboBox>& box, const juce::String& current)
    {
        if (box == nullptr)
            return current;

        return box->getSelectedId() < 0 ? juce::String() : box->getText();
    };

    if (updateOutputDevice || updateInputDevice)
    {
        config.outputDeviceName = nameIn (outputDeviceDropDown, config.outputDeviceName);
        config.inputDeviceName = nameIn (inputDeviceDropDown, config.inputDeviceName);

        // The channels were chosen for the previous device, so the changed side goes back to the
        // defaults while the other side keeps its setting.
        if (updateInputDevice)
            config.useDefaultInputChannels = true;
        else
            config.useDefaultOutputChannels = true;

        error = setup.manager->setAudioDeviceSetup (config, true);

        // Puts the boxes back to what is really open, which after a failed change is not what the
        // user picked.
        showCurrentDevices();
        updateControlPanelButton();
        resized();
    }
    else if (updateSampleRate)
    {
        // Real entries have the rate as a positive id; 0 means nothing is selected and leaves the
        // setup alone.
        if (sampleRateDropDown != nullptr && sampleRateDropDown->getSelectedId() > 0)
        {
            config.sampleRate = sampleRateDropDown->getSelectedId();
            error = setup.manager->setAudioDeviceSetup (config, true);
        }
    }
    else if (updateBufferSize)
    {
        if (bufferSizeDropDown != nullptr && bufferSizeDropDown->getSelectedId() > 0)
        {
            config.bufferSize = bufferSizeDropDown->getSelectedId();
            error = setup.manager->setAudioDeviceSetup (config, true);
        }
    }

    if (error.isNotEmpty())
        showError (error);
}

void AudioDeviceSettingsPanel::showError (const juce::String& error)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        // No screen to show it on (a headless run): the log is all there is.
        juce::Logger::writeToLog (juce::String (errorTitle) + " " + error);
        return;
    }

    // Does not wait for the user; there is no callback, as the single button leaves no answer to
    // handle.
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (errorTitle)
                                      .withMessage (error)
                                      .withButton ("OK")
                                      .withAssociatedComponent (this),
                                  nullptr);
}

//==============================================================================
int AudioDeviceSettingsPanel::getItemHeight() const
{
    // Follows the row height of the enclosing selector; the fixed height serves while the panel
    // has no such parent, for instance before it is added to one.
    if (auto* selector = findParentComponentOfClass<DeviceSelectorComponent>())
        return selector->getItemHeight();

    return 24;
}

// Stacks the controls by cutting rows off the top of one rectangle, whose top edge is the next
// free position. Null controls take no space.
void AudioDeviceSettingsPanel::resized()
{
    const auto h = getItemHeight();
    const auto space = h / 4;
    // The column leaves the left 35% for the labels: a panel 400 wide gives x 140 and width 240.
    // The height of 3000 is only a supply to cut from.
    juce::Rectangle<int> r (juce::roundToInt (getWidth() * 0.35), 0, juce::roundToInt (getWidth() * 0.6), 3000);

    const auto placeRow = [&] (juce::Component* c)
    {
        if (c != nullptr)
        {
            c->setBounds (r.removeFromTop (h));
            r.removeFromTop (space);
        }
    };

    if (fallbackLabel != nullptr)
    {
        // Across the panel, as many lines as the text needs at this width.
        const auto width = getWidth() - 2 * space;
        const auto border = fallbackLabel->getBorderSize();
        juce::AttributedString text;
        text.append (fallbackLabel->getText(), fallbackLabel->getFont());
        juce::TextLayout layout;
        // At least 1, so a panel that has no width yet still gives a valid layout.
        layout.createLayout (text, (float) juce::jmax (1, width - border.getLeftAndRight()));
        const auto height = juce::jmax (h, (int) std::ceil (layout.getHeight()) + border.getTopAndBottom() + 4);
        fallbackLabel->setBounds (space, r.getY(), width, height);
        r.removeFromTop (height + space);
    }

    placeRow (deviceTypeDropDown.get());

    if (noDeviceLabel != nullptr)
    {
        // Across the panel: the reason is longer than the narrow column of the boxes.
        noDeviceLabel->setBounds (r.removeFromTop (h).withX (space).withRight (getWidth() - space));
        r.removeFromTop (space);
    }

    placeRow (outputDeviceDropDown.get());

    if (inputDeviceDropDown != nullptr)
    {
        auto row = r.removeFromTop (h);

        if (inputLevelMeter != nullptr)
        {
            // Of a row 240 wide the meter gets 40; with a gap of 6 the box keeps 194.
            inputLevelMeter->setBounds (row.removeFromRight (row.getWidth() / 6));
            row.removeFromRight (space);
        }

        inputDeviceDropDown->setBounds (row);
        r.removeFromTop (space);
    }

    const auto placeList = [&] (ChannelSelectorListBox* list, juce::Label* label)
    {
        if (list == nullptr)
            return;

        const auto rowHeight = list->getRowHeight();
        // As many rows as fit in 100 pixels, but no more than there are items and at least two.
        // With rows of 22 pixels, 8 items show 4 rows, 3 show 3 and 1 shows 2.
        const auto numRows = juce::jlimit (2, juce::jmax (2, list->getItems().size()), 100 / rowHeight);
        list->setBounds (r.removeFromTop (rowHeight * numRows + 2 * list->getOutlineThickness()));

        // The label has the list's height, so a long caption in a narrow panel takes two lines.
        if (label != nullptr)
            label->setBounds (0, list->getY(), r.getX(), juce::jmax (h, list->getHeight()));

        r.removeFromTop (space);
    };

    placeList (outputChanList.get(), outputChanLabel.get());
    placeList (inputChanList.get(), inputChanLabel.get());
    r.removeFromTop (space * 2);

    placeRow (sampleRateDropDown.get());
    placeRow (bufferSizeDropDown.get());
    r.removeFromTop (space);

    if (showUIButton != nullptr || resetDeviceButton != nullptr)
    {
        auto row = r.removeFromTop (h);

        if (showUIButton != nullptr)
        {
            // Takes the button's natural width, cut to what the row has left.
            showUIButton->setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), showUIButton->getBestWidthForHeight (h))));
            row.removeFromLeft (space);
        }

        if (resetDeviceButton != nullptr)
            resetDeviceButton->setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), resetDeviceButton->getBestWidthForHeight (h))));

        r.removeFromTop (space);
    }

    // A changed height calls resized() again, but the layout does not depend on the height, so the
    // second pass reaches the same value and the recursion ends.
    setSize (getWidth(), r.getY());
}

} // namespace deduvave
