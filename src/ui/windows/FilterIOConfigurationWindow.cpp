/*
 * Lets the user add, remove, enable and re-layout the buses of a processor, with one panel for
 * each direction that has buses or can gain them. A change goes from a panel to keepStopped(),
 * then to the processor, then to the panels' refresh, and ends in update(), which cuts the node's
 * wires and reports its ID. The processor stays suspended as long as the window is open; the
 * destructor prepares it for the new channel counts and lets it run again. Without a graph the
 * window works on the bare processor.
 */
#include "ui/windows/FilterIOConfigurationWindow.h"

#include "engine/block/InternalPlugin.h"

namespace deduvave
{

namespace
{
    // The highest channel count offered. Counts double as combo box item IDs, where 0 means that
    // nothing is selected, so the usable range is 1 to 35.
    constexpr int maxChannels = 35;

    void makeBold (juce::Label& label)
    {
        label.setFont (label.getFont().boldened());
    }

    /** Takes up to `amount` from the top of r, never more than is left. */
    juce::Rectangle<int> takeTop (juce::Rectangle<int>& r, int amount)
    {
        return r.removeFromTop (juce::jmin (amount, r.getHeight()));
    }
}

//==============================================================================
FilterIOConfigurationWindow::FilterIOConfigurationWindow (juce::AudioProcessor& p, GraphAccess access)
    : juce::AudioProcessorEditor (p), graph (access.graph), busesChanged (std::move (access.busesChanged))
{
    title.setText (p.getName(), juce::dontSendNotification);
    makeBold (title);
    setOpaque (true);
    addAndMakeVisible (title);

    // Noted before the processor is stopped, as the fallback for resumeProcessor() when no graph
    // supplies a rate.
    lastSampleRate = p.getSampleRate();
    lastBlockSize = p.getBlockSize();
    keepStopped();

    // A direction with no bus and no way to add one gets no panel, so the pointer may stay null
    // and users of it must check.
    if (p.getBusCount (true) > 0 || p.canAddBus (true))
        addAndMakeVisible (*(inConfig = std::make_unique<InputOutputConfig> (*this, true)));

    if (p.getBusCount (false) > 0 || p.canAddBus (false))
        addAndMakeVisible (*(outConfig = std::make_unique<InputOutputConfig> (*this, false)));

    // Must follow the creation of the panels, because setSize() leads to resized(), which places
    // them. Two panels need 10 + 14 + 160 + 160 + 10 = 354 pixels of the 360, one needs 194 of the
    // 200.
    setSize (400, inConfig != nullptr && outConfig != nullptr ? 360 : 200);
}

FilterIOConfigurationWindow::FilterIOConfigurationWindow (juce::AudioProcessor& p)
    : FilterIOConfigurationWindow (p, GraphAccess())
{
}

FilterIOConfigurationWindow::~FilterIOConfigurationWindow()
{
    // The only place that lifts the suspension, so the processor stays silent between edits too.
    resumeProcessor();
    inConfig.reset();
    outConfig.reset();
}

// Looked up afresh on each call instead of being stored, so a node that has left the graph is
// simply not found. Null also when there is no graph.
GraphNode* FilterIOConfigurationWindow::findNode() const
{
    if (graph != nullptr)
        for (auto* n : graph->getNodes())
            if (n->getProcessor() == &processor)
                return n;

    return nullptr;
}

// Has to come before any bus change, and may be called again while already stopped. The suspension
// comes first, so that no render is using the resources when they are released.
void FilterIOConfigurationWindow::keepStopped()
{
    {
        // The player holds the graph's lock while it renders: once we have it, no render is
        // inside this processor, and the next one sees it suspended.
        const juce::ScopedLock sl (graph != nullptr ? graph->getCallbackLock() : processor.getCallbackLock());
        InternalPlugin::suspend (processor, true);
    }

    // A processor that has no rate yet must not overwrite the values remembered earlier.
    if (processor.getSampleRate() > 0.0)
    {
        lastSampleRate = processor.getSampleRate();
        lastBlockSize = processor.getBlockSize();
    }

    // Goes through the node when there is one, just as resumeProcessor() prepares through it.
    if (auto* node = findNode())
        node->unprepare();
    else
        processor.releaseResources();
}

void FilterIOConfigurationWindow::resumeProcessor()
{
    auto* node = findNode();
    // The graph's settings count only when both are known: a graph at 48000 Hz and 512 samples
    // wins over a remembered 44100 and 256, but one with a rate of 0 gives way to them. If neither
    // source has values, preparing is skipped and the suspension is still lifted.
    const bool graphKnowsRate = graph != nullptr && graph->getSampleRate() > 0.0 && graph->getBlockSize() > 0;
    const auto rate = graphKnowsRate ? graph->getSampleRate() : lastSampleRate;
    const auto blockSize = graphKnowsRate ? graph->getBlockSize() : lastBlockSize;

    if (rate > 0.0 && blockSize > 0)
    {
        if (node != nullptr)
        {
            // Unprepared first, so that prepare() starts over with the present channel counts.
            node->unprepare();
            node->prepare (rate, blockSize, graph.get(), graph->getProcessingPrecision());
        }
        else
        {
            processor.setRateAndBufferSizeDetails (rate, blockSize);
            processor.prepareToPlay (rate, blockSize);
        }
    }

    {
        // Lifted only after preparing, so the first render to enter the processor finds it ready.
        const juce::ScopedLock sl (graph != nullptr ? graph->getCallbackLock() : processor.getCallbackLock());
        InternalPlugin::suspend (processor, false);
    }

    // The render sequence was built for the old channel counts.
    if (node != nullptr && graph->isPreparedToRender())
        graph->rebuildNowOrLater();
}

void FilterIOConfigurationWindow::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void FilterIOConfigurationWindow::resized()
{
    auto r = getLocalBounds().reduced (10);
    title.setBounds (takeTop (r, 14));
    r.reduce (10, 0);

    if (inConfig != nullptr)
        inConfig->setBounds (takeTop (r, 160));

    if (outConfig != nullptr)
        outConfig->setBounds (takeTop (r, 160));
}

// Null when the other direction has no panel.
FilterIOConfigurationWindow::InputOutputConfig* FilterIOConfigurationWindow::getOtherPanel (const InputOutputConfig& panel) const noexcept
{
    return &panel == inConfig.get() ? outConfig.get() : inConfig.get();
}

void FilterIOConfigurationWindow::update()
{
    auto* node = findNode();

    if (node == nullptr)
        return;

    // All wires of the node go, not just those of the edited bus, since a bus change can shift or
    // remove the channels they were attached to.
    const auto id = node->nodeID;
    graph->disconnectNode (id);

    if (busesChanged)
        busesChanged (id);
}

//==============================================================================
FilterIOConfigurationWindow::InputOutputConfig::InputOutputConfig (FilterIOConfigurationWindow& o, bool input)
    : owner (o), busSelector (*this), isInput (input)
{
    ioTitle.setText (isInput ? "Input Configuration" : "Output Configuration", juce::dontSendNotification);
    nameTitle.setText ("Bus Name", juce::dontSendNotification);
    layoutTitle.setText ("Channel Layout:", juce::dontSendNotification);

    for (auto* label : { &ioTitle, &nameTitle, &layoutTitle })
        makeBold (*label);

    auto& header = busSelector.getHeader();
    for (int i = 1; i <= 16; ++i)
        header.addColumn (juce::String (i), i, 40);

    busSelector.setHeaderHeight (0);
    busSelector.setRowHeight (40);
    busSelector.getHorizontalScrollBar().setAutoHide (false);

    layouts.addListener (this);
    enabledToggle.addListener (this);

    for (auto* c : std::initializer_list<juce::Component*> { &ioTitle, &nameLabel, &nameTitle, &layoutTitle,
                                                             &enabledToggle, &layouts, &busSelector })
        addAndMakeVisible (c);

    updateBusButtons();
    updateBusLayout();
}

FilterIOConfigurationWindow::InputOutputConfig::~InputOutputConfig()
{
    layouts.removeListener (this);
    enabledToggle.removeListener (this);
}

void FilterIOConfigurationWindow::InputOutputConfig::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void FilterIOConfigurationWindow::InputOutputConfig::resized()
{
    // In the 160 pixels given by the window, 140 remain after the margins, and the rows take 14 +
    // 16 + 60 + 24 + 24 = 138.
    auto r = getLocalBounds().reduced (10);
    ioTitle.setBounds (takeTop (r, 14));
    r.reduce (10, 0);
    takeTop (r, 16);
    busSelector.setBounds (takeTop (r, 60));

    auto nameRow = takeTop (r, 24);
    nameTitle.setBounds (nameRow.removeFromLeft (100));
    enabledToggle.setBounds (nameRow.removeFromRight (80));
    nameLabel.setBounds (nameRow);

    auto layoutRow = takeTop (r, 24);
    layoutTitle.setBounds (layoutRow.removeFromLeft (100));
    layouts.setBounds (layoutRow);
}

juce::AudioProcessor::Bus* FilterIOConfigurationWindow::InputOutputConfig::currentBusObject() const
{
    // Null when `currentBus` is out of range, as on a side that has no bus yet; callers check for
    // it.
    return owner.processor.getBus (isInput, currentBus);
}

void FilterIOConfigurationWindow::InputOutputConfig::refreshOther()
{
    if (auto* other = owner.getOtherPanel (*this))
        other->updateBusLayout();
}

void FilterIOConfigurationWindow::InputOutputConfig::updateBusButtons()
{
    auto& p = owner.processor;
    auto& header = busSelector.getHeader();
    header.removeAllColumns();

    const auto n = p.getBusCount (isInput);
    // Column IDs are the bus index plus one, because a table header does not accept 0 as an ID:
    // bus 0 is column 1. The plus and minus columns carry IDs of their own.
    for (int i = 1; i <= n; ++i)
        header.addColumn ({}, i, 40);

    header.addColumn ({}, NumberedBoxes::plusId, 20);
    header.addColumn ({}, NumberedBoxes::minusId, 20);

    busSelector.setCanAdd (p.canAddBus (isInput));
    busSelector.setCanRemove (p.canRemoveBus (isInput));
    busSelector.updateContent();
    busSelector.selectColumn (currentBus + 1);
}

void FilterIOConfigurationWindow::InputOutputConfig::updateBusLayout()
{
    auto* bus = currentBusObject();

    if (bus == nullptr)
        return;

    nameLabel.setText (bus->getName(), juce::dontSendNotification);

    // The list is rebuilt only when its channel counts differ from those the bus supports. With
    // items 1 and 2 and a bus now taking 1 and 6, n = 1 agrees, n = 2 does not, and the list is
    // refilled with 1 and 6. One rebuild settles every count, so the loop ends there.
    for (int n = 1; n <= maxChannels; ++n)
    {
        const bool supported = ! bus->supportedLayoutWithChannels (n).isDisabled();

        if ((layouts.indexOfItemId (n) >= 0) != supported)
        {
            layouts.clear (juce::dontSendNotification);

            for (int c = 1; c <= maxChannels; ++c)
            {
                const auto set = bus->supportedLayoutWithChannels (c);
                if (! set.isDisabled())
                    layouts.addItem (set.getDescription(), c);
            }

            break;
        }
    }

    // Uses the last enabled layout, so a disabled bus still shows the one it would come back with.
    // The notification arrives later in comboBoxChanged(), which finds the same count and returns.
    layouts.setSelectedId (bus->getLastEnabledLayout().size(), juce::sendNotificationAsync);

    const bool canBeDisabled = bus->isLayoutSupported (juce::AudioChannelSet::disabled());
    if (canBeDisabled != enabledToggle.isEnabled())
        enabledToggle.setEnabled (canBeDisabled);

    enabledToggle.setToggleState (bus->isEnabled(), juce::dontSendNotification);
}

void FilterIOConfigurationWindow::InputOutputConfig::comboBoxChanged (juce::ComboBox* combo)
{
    auto* bus = currentBusObject();

    if (combo != &layouts || bus == nullptr)
        return;

    const auto n = layouts.getSelectedId();

    // Stops the echo of updateBusLayout() as well as an empty selection, before the processor is
    // stopped or any wire is cut.
    if (n == bus->getLastEnabledLayout().size() || n < 1 || n > maxChannels)
        return;

    owner.keepStopped();
    const auto set = bus->supportedLayoutWithChannels (n);
    bool success;

    // An enabled bus changes at once, through the processor. A disabled one only stores the layout
    // and stays off; applyEnableToggle() picks it up when the bus is switched on.
    if (! set.isDisabled())
        success = bus->isEnabled() ? owner.processor.setChannelLayoutOfBus (isInput, currentBus, set)
                                   : (bus->isLayoutSupported (set) && bus->setCurrentLayoutWithoutEnabling (set));
    else
        success = bus->isLayoutSupported (set);

    if (success)
    {
        // The new layout may change what the opposite side supports, so its list is checked again.
        refreshOther();
        owner.update();
    }
}

void FilterIOConfigurationWindow::InputOutputConfig::buttonClicked (juce::Button* b)
{
    // A click sets the toggle without a state change of the button (keys, code): apply it here
    // too; applying twice changes nothing.
    if (b == &enabledToggle)
        applyEnableToggle();
}

void FilterIOConfigurationWindow::InputOutputConfig::buttonStateChanged (juce::Button* b)
{
    if (b == &enabledToggle)
        applyEnableToggle();
}

void FilterIOConfigurationWindow::InputOutputConfig::applyEnableToggle()
{
    auto* bus = currentBusObject();

    // One click can arrive through both button callbacks. After the first has been applied, bus
    // and toggle agree, and the second ends here.
    if (bus == nullptr || ! enabledToggle.isEnabled() || bus->isEnabled() == enabledToggle.getToggleState())
        return;

    owner.keepStopped();
    const bool on = enabledToggle.getToggleState();
    // Switching on brings back the last enabled layout; switching off is done by setting the
    // disabled layout.
    const bool success = on ? owner.processor.setChannelLayoutOfBus (isInput, currentBus, bus->getLastEnabledLayout())
                            : owner.processor.setChannelLayoutOfBus (isInput, currentBus, juce::AudioChannelSet::disabled());

    if (success)
    {
        updateBusLayout();
        refreshOther();
        owner.update();
    }
    else
    {
        // The processor refused, so the toggle returns to the state the bus still has.
        enabledToggle.setToggleState (! on, juce::dontSendNotification);
    }
}

void FilterIOConfigurationWindow::InputOutputConfig::refreshBothPanels()
{
    // A bus added or removed on one side may change what the other side supports.
    for (auto* panel : { this, owner.getOtherPanel (*this) })
    {
        if (panel != nullptr)
        {
            panel->updateBusButtons();
            panel->updateBusLayout();
        }
    }
}

void FilterIOConfigurationWindow::InputOutputConfig::addColumn()
{
    auto& p = owner.processor;

    if (p.canAddBus (isInput))
    {
        owner.keepStopped();

        // A new bus goes to the end of the list, so `currentBus` still points at the same bus.
        if (p.addBus (isInput))
            refreshBothPanels();
    }

    owner.update();
}

void FilterIOConfigurationWindow::InputOutputConfig::removeColumn()
{
    auto& p = owner.processor;

    // The last remaining bus of a direction cannot be removed here.
    if (p.getBusCount (isInput) <= 1 || ! p.canRemoveBus (isInput))
        return;

    owner.keepStopped();

    if (! p.removeBus (isInput))
        return;

    // Removal takes the last bus, so the selection moves only if it was on that one: with three
    // buses and index 2 selected, min (2, 2 - 1) gives 1, while index 0 stays 0.
    currentBus = juce::jmin (currentBus, p.getBusCount (isInput) - 1);
    refreshBothPanels();
    owner.update();
}

void FilterIOConfigurationWindow::InputOutputConfig::columnSelected (int columnId)
{
    if (columnId == currentBus + 1)
        return;

    // Column 3 stands for bus 2. Selecting only changes what the panel shows; the processor and
    // its wires are left alone.
    currentBus = columnId - 1;
    busSelector.selectColumn (columnId);

    updateBusLayout();
}

} // namespace deduvave
