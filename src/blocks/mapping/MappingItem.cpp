/*
 * Turns clicks and menu choices into edits of one row's mapping and shows that mapping as button
 * texts. A menu result or custom text changes the row's own copy first; request() then records
 * what is wanted and sends a change message, so the listener finds the finished copy in
 * getMapping(). Going the other way, show() replaces the copy and refreshes the buttons. Source
 * numbers are stored as they are, with 128 for any; destination numbers are stored plus one, with
 * 129 for the input's own number.
 */
#include "blocks/mapping/MappingItem.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include "blocks/mapping/CustomMessageEditor.h"

namespace deduvave
{

namespace
{
    const char* const typeNames[] { "Note Off", "Note On", "Poly Pressure", "Control Change",
                                    "Program Change", "Channel Pressure", "Pitch Bend" };

    juce::String typeName (int type)
    {
        // The high digit less 8 is the index: 0x90 gives 9 - 8 = 1, "Note On". The range test
        // keeps the index within 0 to 6, and other values give an empty text.
        return type >= 0x80 && type <= 0xef ? juce::String (typeNames[(type >> 4) - 8]) : juce::String();
    }

    juce::String hexPair (int number)
    {
        return juce::String::toHexString (number & 0xff).paddedLeft ('0', 2).toUpperCase();
    }

    /** "0x07 (7)". */
    juce::String numberText (int number)
    {
        return "0x" + hexPair (number) + " (" + juce::String (number) + ")";
    }

    /** The six submenus of channel messages by number, with "Any" or "Map from input" last. */
    void addChannelSubmenus (juce::PopupMenu& menu, const juce::String& lastItem)
    {
        for (int type = 0x80; type <= 0xd0; type += 0x10)
        {
            juce::PopupMenu sub;
            // The ID packs type and number, so controller 7 becomes 0xb007, which
            // handleMenuResult() takes apart again.
            for (int n = 0; n < 128; ++n)
                sub.addItem ((type << 8) + n, type == 0xb0 ? MappingItem::controllerText (n)
                                             : type == 0xc0 ? juce::String (n) : MappingItem::noteText (n));
            // 0x80 is the first value after the 128 numbers, so it cannot clash with one. It ends
            // up as 128 in a source and, with the added one, as 129 in a destination.
            sub.addItem ((type << 8) + 0x80, lastItem);
            menu.addSubMenu (typeName (type), sub);
        }
    }
}

juce::String MappingItem::noteText (int n)
{
    return juce::MidiMessage::getMidiNoteName (n, true, false, 0) + juce::String (n / 12 - 2)
         + " (0x" + hexPair (n) + ") (" + juce::String (n) + ")";
}

juce::String MappingItem::controllerText (int n)
{
    juce::String text = juce::String (n) + " (0x" + hexPair (n) + ")";
    // Controllers without a standard name give a null pointer here and show the number alone.
    if (const auto* name = juce::MidiMessage::getControllerName (n))
        text << " (" << name << ")";
    return text;
}

MappingItem::MappingItem (int rowNumber)
    : row (rowNumber)
{
    sourceButton.setName ("source");
    destinationButton.setName ("destination");
    stopButton.setToggleState (true, juce::dontSendNotification);
    // The three small buttons read as one group, which also leaves their short texts room.
    delButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    upButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    dnButton.setConnectedEdges (juce::Button::ConnectedOnLeft);

    addChannelSubmenus (sourceMenu, "Any");
    sourceMenu.addItem (0xe080, "Pitch Bend");
    sourceMenu.addItem (customItem, "Custom");

    addChannelSubmenus (destinationMenu, "Map from input");
    destinationMenu.addItem (0xe000, "Pitch Bend");
    destinationMenu.addItem (customItem, "Custom");
    destinationMenu.addItem (filteredItem, "Filtered");

    // The menu for rows whose source is a custom pattern: such a row has no standard destination,
    // so only these two choices are offered.
    customDestinationMenu.addItem (customItem, "Custom");
    customDestinationMenu.addItem (filteredItem, "Filtered");

    const auto showMenu = [this] (bool source)
    {
        auto& button = source ? sourceButton : destinationButton;
        // The menu closes later, when the row may already be deleted; the safe pointer then reads
        // null and the choice is dropped.
        juce::Component::SafePointer<MappingItem> self (this);
        getMenu (source).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button),
                                        [self, source] (int chosen)
                                        {
                                            if (self != nullptr)
                                                self->handleMenuResult (chosen, source);
                                        });
    };
    sourceButton.onClick = [showMenu] { showMenu (true); };
    destinationButton.onClick = [showMenu] { showMenu (false); };
    delButton.onClick = [this] { request (remove); };
    upButton.onClick = [this] { request (moveUp); };
    dnButton.onClick = [this] { request (moveDown); };
    stopButton.onClick = [this]
    {
        // The copy must change before the request, because the listener takes the mapping from it.
        tuple.stopIfMapped = stopButton.getToggleState();
        request (update);
    };

    for (auto* c : std::initializer_list<juce::Component*> { &sourceButton, &destinationButton, &delButton, &upButton, &dnButton, &stopButton })
        addAndMakeVisible (c);
    updateText();
}

void MappingItem::show (int rowNumber, const MappingTuple& mapping)
{
    row = rowNumber;
    tuple = mapping;
    // No notification, otherwise showing a mapping would run onClick and ask for an update of its
    // own.
    stopButton.setToggleState (tuple.stopIfMapped, juce::dontSendNotification);
    updateText();
}

juce::PopupMenu& MappingItem::getMenu (bool source)
{
    if (source)
        return sourceMenu;
    // Picked at each call, because a change of the source's kind also changes which destinations
    // are possible.
    return tuple.sourceMappingType == 1 ? customDestinationMenu : destinationMenu;
}

juce::Button& MappingItem::getButton (const juce::String& text)
{
    for (auto* b : { (juce::Button*) &delButton, (juce::Button*) &upButton, (juce::Button*) &dnButton })
        if (b->getButtonText() == text)
            return *b;
    // Any text other than "Del", "Up" or "Dn" gives the "Stop" toggle.
    return stopButton;
}

juce::String MappingItem::getMappingText (bool source) const
{
    if (source)
    {
        if (tuple.sourceMappingType == 1)
            return tuple.sourceData;
        if (tuple.sourceT == 0)
            return "<Nothing>";
        auto text = typeName (tuple.sourceT);
        // Pitch Bend (0xe0) has no number to show. Below that, types up to 0xaf count notes and
        // get note names, the rest plain numbers.
        if (tuple.sourceT <= 0xdf)
            text << " | " << (tuple.sourceC == 128 ? juce::String ("Any")
                             : tuple.sourceT > 0xaf ? numberText (tuple.sourceC) : noteText (tuple.sourceC));
        return text;
    }

    switch (tuple.destMappingType)
    {
        case 2: return "Filtered";
        case 1: return tuple.destData;
        case 0:
        {
            auto text = typeName (tuple.destT);
            // The stored number is one too high, so destC 61 shows note 60. The limit keeps a
            // stored 0 at number 0 instead of -1.
            if (tuple.destT <= 0xdf)
                text << " | " << (tuple.destC == 129 ? juce::String ("As input")
                                 : tuple.destT > 0xaf ? numberText (juce::jlimit (0, 127, tuple.destC - 1)) : noteText (juce::jlimit (0, 127, tuple.destC - 1)));
            return text;
        }
        default: return {};
    }
}

void MappingItem::updateText()
{
    sourceButton.setButtonText (getMappingText (true));
    destinationButton.setButtonText (getMappingText (false));
}

void MappingItem::handleMenuResult (int itemId, bool fromSource)
{
    // PopupMenu reports 0 when it is dismissed without a choice, so the mapping stays as it was.
    if (itemId == 0)
        return;
    // Tested before the ID is taken apart: 0x10000 lies above the two bytes used below and would
    // read as type 0, number 0.
    if (itemId == customItem)
    {
        openCustomDialog (fromSource);
        return;
    }

    // For example, 0x903c gives type 0x90 and number 0x3c, which is note 60.
    const int type = (itemId >> 8) & 0xff, number = itemId & 0xff;
    if (fromSource)
    {
        // Pitch Bend always takes 128, so MappingTable::apply() does not compare its first data
        // byte with a number.
        tuple.sourceC = number == 0x80 || type == 0xe0 ? 128 : number;
        tuple.sourceT = type;
        tuple.sourceMappingType = 0;
    }
    else
    {
        // A custom pattern accepts only "Filtered" from here; its other choice, "Custom", has
        // already left through the dialog.
        if (tuple.sourceMappingType == 1 && type != 0xf0)
            return;
        // Note 60 is stored as 61 and "Map from input" (0x80) as 129, while "Filtered" stores 0.
        tuple.destC = itemId == filteredItem ? 0 : number + 1;
        tuple.destT = type;
        tuple.destMappingType = type == 0xf0 ? 2 : 0;
    }
    request (update);
    updateText();
}

void MappingItem::setCustom (bool source, const juce::String& text)
{
    if (source)
    {
        tuple.sourceData = text;
        tuple.sourceMappingType = 1;
        if (tuple.destMappingType == 0)
            tuple.destMappingType = 2;   // a pattern's matches cannot be rebuilt: they pass filtered
    }
    else
    {
        tuple.destData = text;
        tuple.destMappingType = 1;
    }
    request (update);
    updateText();
}

void MappingItem::openCustomDialog (bool source)
{
    CustomMessageEditor::launch (*this, source, source ? (juce::Component&) sourceButton : destinationButton);
}

void MappingItem::request (Request r)
{
    // One request is held at a time, so a later one replaces one not yet handled. It is set before
    // the message goes out, so the listener finds it.
    pending = r;
    sendChangeMessage();
}

void MappingItem::resized()
{
    const int a = getWidth() - 6;
    // The widths are multiples of this unit. A row 516 wide has a = 510 and u = 24, so the source
    // button gets 162, the gap after it 12 and "Stop" 54.
    const int u = (int) ((float) a * 0.048f);
    int x = 3, left = a;
    const auto place = [&] (juce::Component* c, int width)
    {
        // Limited to the space left, so controls in a narrow row shrink to nothing rather than run
        // past the edge. A null component only leaves a gap.
        width = juce::jlimit (0, juce::jmax (0, left), width);
        if (c != nullptr)
            c->setBounds (x, 3, width, getHeight() - 6);
        x += width;
        left -= width;
    };
    place (&sourceButton, (int) (6.75 * u));
    place (nullptr, u / 2);
    place (&destinationButton, (int) (6.75 * u));
    place (nullptr, u / 2);
    place (&delButton, (int) (1.4 * u));
    place (nullptr, u / 8);
    place (&upButton, (int) (1.25 * u));
    place (nullptr, u / 8);
    place (&dnButton, (int) (1.35 * u));
    place (nullptr, u / 8);
    place (&stopButton, (int) (2.25 * u));
}

} // namespace deduvave
