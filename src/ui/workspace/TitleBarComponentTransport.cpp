// The transport bar of the title bar: play, stop, tempo and time signature.
#include "ui/workspace/TitleBarComponent.h"

#include <utility>

namespace deduvave
{

namespace
{
    // The display, the edit check and the start of a drag share this fallback; if they differed, a
    // project without "bpm" would show one tempo and drag from another.
    constexpr double defaultTempo = 120.0;

    juce::Rectangle<int> takeLeft (juce::Rectangle<int>& space, int size)
    {
        return space.removeFromLeft (juce::jmin (size, space.getWidth()));
    }
}

TitleBarComponent::TransportBar::TransportBar (GraphHolderDocument& d) : document (d)
{
    for (auto* b : { &stopButton, &playButton })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }
    stopButton.setToggleState (true, juce::dontSendNotification);

    tempoLabel.setText ("120", juce::dontSendNotification);
    tempoLabel.setJustificationType (juce::Justification::centred);
    // A single click does not open the editor, which leaves it free for dragging; a double click
    // does. The last false means that typed text is kept when the box loses focus.
    tempoLabel.setEditable (false, true, false);
    // Runs after typing and also for each drag step, because mouseDrag sets the text with a
    // notification. The setText calls inside applyTempoText send none, so it does not call itself.
    tempoLabel.onTextChange = [this] { applyTempoText(); };
    tempoLabel.onEditorShow = [this]
    {
        // The typing box fills the short row the digits show in: with the editor's own
        // border and indents its digits would start below the middle and lose their feet.
        if (auto* editor = tempoLabel.getCurrentTextEditor())
        {
            editor->setBorder ({});
            editor->setIndents (0, 0);
            editor->setJustification (juce::Justification::centred);
            // The row height can come out as 0 in a very low bar, and jmax keeps the font height
            // positive.
            editor->applyFontToAllText (tempoLabel.getFont().withHeight ((float) juce::jmax (1, tempoLabel.getHeight())), true);
        }
    };
    // The false leaves out nested components, so presses inside the open text editor do not reach
    // the drag handlers.
    tempoLabel.addMouseListener (this, false);

    for (auto* caption : { &tempoCaption, &timingCaption })
    {
        caption->setJustificationType (juce::Justification::centred);
        caption->setFont (caption->getFont().withHeight (9.0f));
    }
    tempoCaption.setText ("Tempo", juce::dontSendNotification);
    timingCaption.setText ("Timing", juce::dontSendNotification);

    // The name is more than a label: handleMenuModalCallback compares it with "N" and treats any
    // other name as the denominator.
    numeratorLabel.setName ("N");
    numeratorLabel.setText ("4", juce::dontSendNotification);
    numeratorLabel.setJustificationType (juce::Justification::right);
    slashLabel.setText ("/", juce::dontSendNotification);
    slashLabel.setJustificationType (juce::Justification::centred);
    denominatorLabel.setName ("D");
    denominatorLabel.setText ("4", juce::dontSendNotification);
    denominatorLabel.setJustificationType (juce::Justification::left);

    for (auto* l : { &numeratorLabel, &slashLabel, &denominatorLabel })
        l->setBorderSize ({});
    numeratorLabel.addMouseListener (this, false);
    denominatorLabel.addMouseListener (this, false);

    for (auto* l : { &tempoLabel, &tempoCaption, &numeratorLabel, &slashLabel, &denominatorLabel, &timingCaption })
        addAndMakeVisible (l);

    // Here the item id is the numerator itself. Ids start at 1 because a dismissed menu reports 0.
    for (int i = 1; i <= 32; ++i)
        numeratorMenu.addItem (i, juce::String (i));
    // Here the item id is an exponent: ids 1 to 5 show 2, 4, 8, 16 and 32, and
    // handleMenuModalCallback repeats the same shift to get the value back.
    for (int i = 1; i <= 5; ++i)
        denominatorMenu.addItem (i, juce::String (1 << i));
}

TitleBarComponent::TransportBar::~TransportBar()
{
    // The labels hold a plain pointer to this bar and are destroyed only after this body has run,
    // so the pointer is withdrawn first.
    for (auto* l : { &tempoLabel, &numeratorLabel, &denominatorLabel })
        l->removeMouseListener (this);
}

void TitleBarComponent::TransportBar::resized()
{
    const auto h = getHeight();
    auto space = getLocalBounds();

    auto placeButton = [h] (ShapeButton& b, juce::Rectangle<int> slot)
    {
        b.setBounds (slot.getX(), 0, slot.getWidth(), h);
        b.fixedBounds = b.getBounds();
    };

    // The whole row takes 18 + 12 + 18 + 12 + 33 + 2 + 56 = 151 pixels of the at most 200 that the
    // title bar grants.
    placeButton (stopButton, takeLeft (space, 18));
    takeLeft (space, 12);
    placeButton (playButton, takeLeft (space, 18));
    takeLeft (space, 12);

    // For a height of 30 the digits get y 2 and height 12, the captions y 17 and height 12. The
    // inner jmax calls keep both heights at 0 or above in a low bar: a height of 2 gives 4 - 4 =
    // 0.
    const auto rowHeight = juce::jmax (juce::jmin (16, h), 4) - 4;
    const auto captionY = juce::jmin (16, h) + 1;
    const auto captionHeight = juce::jmax (h - juce::jmin (16, h), 2) - 2;

    const auto tempoColumn = takeLeft (space, 33);
    tempoLabel.setBounds (tempoColumn.getX(), 2, tempoColumn.getWidth(), rowHeight);
    tempoCaption.setBounds (tempoColumn.getX(), captionY, tempoColumn.getWidth(), captionHeight);
    takeLeft (space, 2);

    auto timing = takeLeft (space, 56);
    timingCaption.setBounds (timing.getX(), captionY, timing.getWidth(), captionHeight);
    for (auto [label, width] : { std::pair<juce::Label*, int> { &numeratorLabel, 22 }, { &slashLabel, 12 }, { &denominatorLabel, 22 } })
    {
        const auto slot = takeLeft (timing, width);
        label->setBounds (slot.getX(), 2, slot.getWidth(), rowHeight);
    }
}

void TitleBarComponent::TransportBar::transportChanged()
{
    const auto bpm = (double) document.properties.getWithDefault ("bpm", defaultTempo);
    const auto numerator = (int) document.properties.getWithDefault ("timeSigN", 4);
    const auto denominator = (int) document.properties.getWithDefault ("timeSigD", 4);

    // Sent without a notification, as applyTempoText would otherwise write the value just read
    // back into the document.
    tempoLabel.setText (juce::String (bpm), juce::dontSendNotification);
    numeratorLabel.setText (juce::String (numerator), juce::dontSendNotification);
    denominatorLabel.setText (juce::String (denominator), juce::dontSendNotification);

    auto& player = document.getPlayer();
    player.setTempo (bpm);
    player.setTimeSignature (numerator, denominator);

    // The buttons follow the player here, so a start or stop made elsewhere, such as with the
    // space key, shows up once this runs.
    stopButton.setToggleState (! player.isPlaying(), juce::dontSendNotification);
    playButton.setToggleState (player.isPlaying(), juce::dontSendNotification);
}

void TitleBarComponent::TransportBar::buttonClicked (juce::Button* button)
{
    auto& player = document.getPlayer();

    if (button == &stopButton)
    {
        // A first press stops, a second returns to the start.
        player.transportStop();
        stopButton.setToggleState (true, juce::dontSendNotification);
        playButton.setToggleState (false, juce::dontSendNotification);
    }
    else if (button == &playButton)
    {
        player.transportPlay (true);
        playButton.setToggleState (true, juce::dontSendNotification);
        stopButton.setToggleState (false, juce::dontSendNotification);
    }
}

void TitleBarComponent::TransportBar::applyTempoText()
{
    const auto text = tempoLabel.getText();
    // Only the leading whole number counts: "abc", "-5" and "0.5" all give 0 or less and become
    // "1", while "400.5" gives 400 and passes.
    const auto whole = text.getIntValue();

    if (whole <= 0 && text.isNotEmpty())
        tempoLabel.setText ("1", juce::dontSendNotification);
    else if (whole >= 401)
        tempoLabel.setText ("400", juce::dontSendNotification);

    // Read again because the text may just have been replaced. Empty text was left alone above and
    // ends at the next check, with document and player unchanged.
    const auto clamped = tempoLabel.getText();
    const auto clampedWhole = clamped.getIntValue();

    if (clamped.isEmpty() || clampedWhole < 1 || clampedWhole > 400)
        return;

    // The fraction survives here: "120.5" is stored as 120.5.
    const auto bpm = juce::jmax (1.0, clamped.getDoubleValue());
    // Read before the new value is set, or the comparison below could never find a difference.
    const auto before = document.properties.getWithDefault ("bpm", defaultTempo);
    document.properties.set ("bpm", bpm);
    document.getPlayer().setTempo (bpm);

    // The tempo is saved with the project: a new one is an edit, which quitting asks about.
    if ((double) before != bpm)
        document.changed();
}

void TitleBarComponent::TransportBar::mouseDown (const juce::MouseEvent& e)
{
    dragStart = e.getPosition();

    if (e.eventComponent == &tempoLabel)
    {
        // From the tempo on display: a project without "bpm" shows 120 and starts from it.
        tempoAtDragStart = (double) document.properties.getWithDefault ("bpm", defaultTempo);
    }
    else if (e.eventComponent == &numeratorLabel || e.eventComponent == &denominatorLabel)
    {
        // The comparison above has shown that the component is one of the two labels, which makes
        // the static cast valid.
        auto* label = static_cast<juce::Label*> (e.eventComponent);
        auto& menu = label == &numeratorLabel ? numeratorMenu : denominatorMenu;
        // Below the label, clear of the pointer: opened under it, a press held past a quarter
        // second would choose the item the release lands on.
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (label),
                            juce::ModalCallbackFunction::forComponent (handleMenuModalCallback, label));
    }
}

void TitleBarComponent::TransportBar::mouseDrag (const juce::MouseEvent& e)
{
    if (e.eventComponent != &tempoLabel)
        return;

    const auto p = e.getPosition();
    const auto dx = p.x - dragStart.x;
    // Screen y grows downwards, so the subtraction is turned round to make an upward drag raise
    // the tempo.
    const auto dy = dragStart.y - p.y;
    // The axis with the longer way wins, and a tie goes to the vertical. From 120, a drag of 15
    // right and 4 up gives 135.
    const auto d = std::abs (dx) > std::abs (dy) ? dx : dy;
    // Counted from the tempo at the press, not from the last step, so steps do not add up. The
    // cast drops a fraction: 120.5 plus 3 becomes 123.
    const auto tempo = (int) (tempoAtDragStart + d);
    // The synchronous notification runs applyTempoText, which clamps the value and stores it; a
    // drag down to -80 ends at 1.
    tempoLabel.setText (juce::String (tempo), juce::sendNotificationSync);
}

void TitleBarComponent::TransportBar::handleMenuModalCallback (int result, juce::Label* label)
{
    // The label arrives as null if it was deleted while the menu was open.
    if (result == 0 || label == nullptr)
        return;

    auto* bar = label->findParentComponentOfClass<TransportBar>();
    if (bar == nullptr)
        return;

    auto& properties = bar->document.properties;
    auto numerator = (int) properties.getWithDefault ("timeSigN", 4);
    auto denominator = (int) properties.getWithDefault ("timeSigD", 4);
    // Kept to tell a real change from choosing the same value again, which must not mark the
    // project as edited.
    const auto before = std::make_pair (numerator, denominator);

    if (label->getName() == "N")
    {
        numerator = result;
        properties.set ("timeSigN", numerator);
        label->setText (juce::String (numerator), juce::dontSendNotification);
    }
    else
    {
        denominator = 1 << result;
        properties.set ("timeSigD", denominator);
        label->setText (juce::String (denominator), juce::dontSendNotification);
    }

    // The player takes both numbers together, so the one not chosen comes from the document.
    bar->document.getPlayer().setTimeSignature (numerator, denominator);

    if (before != std::make_pair (numerator, denominator))
        bar->document.changed();
}

} // namespace deduvave
