/*
 * Ties a code document to the block's script in both directions. An edit of the document reaches
 * editorsUpdated(), which gives the text to the block, then tints the background and shows the
 * status by the outcome. The timer goes the other way: it refreshes the variables panel on each
 * tick and, once a countdown started by the last edit has run out, shows the block's text if it
 * differs. The buttons work on the block's copy of the library, reread from the settings before it
 * is used or changed.
 */
#include "blocks/expression/ScriptEditor.h"
#include "blocks/expression/ScriptLibrary.h"
#include "look/ColourContrast.h"
#include "look/CustomLookAndFeel.h"
#include "scripting/expression/ScriptFunctions.h"

#include <cstdio>

namespace deduvave
{

namespace
{
    juce::String hexOf (double v)   { return ScriptEditor::toHex (ScriptFunctions::toInt32 (v), 2, true); }

    juce::String decimalOf (double v)
    {
        char text[64];
        std::snprintf (text, sizeof (text), "%g", v);
        return text;
    }

    // Written as a negated comparison so that NaN gives "0" as negatives do. The upper bound is
    // 2^64: casting a double that large to uint64 is undefined, so it is shown as the largest
    // uint64 instead.
    juce::String unsignedOf (double v)
    {
        if (! (v >= 0.0))
            return "0";
        if (v >= 18446744073709551616.0)
            return "18446744073709551615";
        return juce::String ((juce::uint64) v);
    }
}

// The padding only lengthens: with 2 digits, 10 gives "0A", 300 gives "12C" and -1 gives
// "FFFFFFFF".
juce::String ScriptEditor::toHex (int value, int digits, bool prefix)
{
    auto text = juce::String::toHexString ((juce::uint32) value).toUpperCase().paddedLeft ('0', digits);
    return prefix ? "0x" + text : text;
}

juce::String ScriptEditor::panelText (const ScriptPanelSnapshot& s)
{
    juce::StringArray lines;
    lines.add ("status:  " + hexOf (s.status) + " (" + decimalOf (s.status) + ")");
    lines.add ("data1:   " + hexOf (s.data1) + " (" + decimalOf (s.data1) + ")");
    lines.add ("data2:   " + hexOf (s.data2) + " (" + decimalOf (s.data2) + ")");
    lines.add ("time:    " + unsignedOf (s.time));
    lines.add ({});
    const char* const names[] { "a", "b", "c", "i", "j", "k", "x", "y", "z" };
    // The names pair with the locals by position, so both lists must keep the same order and
    // length. Padding to 9 characters lines the values up with those after "status:  ".
    for (size_t k = 0; k < s.locals.size(); ++k)
        lines.add ((juce::String (names[k]) + ":").paddedRight (' ', 9) + decimalOf (s.locals[k]) + " (" + hexOf (s.locals[k]) + ")");
    lines.add ({});
    lines.add ("str:     " + juce::String::fromUTF8 (s.text.data()));
    lines.add ({});
    lines.add ("bpm:     " + decimalOf (s.bpm));
    lines.add ("bar:     " + decimalOf (s.bar));
    lines.add ("beat     " + decimalOf (s.beat));
    lines.add ({});
    lines.add ("rawSize: " + unsignedOf (s.rawSize));
    juce::String dump;
    // Bounded by rawLength, not by rawSize: that one is a script variable and may be larger than
    // the 64 numbers a snapshot has room for.
    for (int i = 0; i < s.rawLength; ++i)
        dump << toHex (ScriptFunctions::toInt32 (s.raw[(size_t) i]), 2, false) << " ";
    lines.add ("raw:     " + dump);
    return lines.joinIntoString ("\n");
}

ScriptEditor::ScriptEditor (ScriptBlockBase& owner)
    : InternalPluginEditor (owner), block (owner)
{
    // Without user settings there is no tokeniser, and the code editor made below takes a null one
    // and shows plain text.
    if (auto* settings = block.getAppProperties(); settings != nullptr && settings->getUserSettings() != nullptr)
        tokeniser = std::make_unique<ExprCodeTokeniser> (settings->getUserSettings()->getXmlValue ("exprSyntax"));

    codeEditor = std::make_unique<juce::CodeEditorComponent> (document, tokeniser.get());
    addAndMakeVisible (*codeEditor);
    if (tokeniser != nullptr)
    {
        // The token colours are chosen for no theme in particular: each that would not read
        // on this theme's code background is moved until it does.
        auto scheme = codeEditor->getColourScheme();
        const auto background = getLookAndFeel().findColour (juce::CodeEditorComponent::backgroundColourId);
        // The inner call fits the colour to the plain background, the outer one to the tinted
        // background of a script that does not compile, as the scheme is not changed between the
        // two.
        for (auto& type : scheme.types)
            type.colour = ColourContrast::readableOn (ColourContrast::readableOn (type.colour, background, ColourContrast::smallTextColourContrast),
                                                      background.overlaidWith (errorTint()), ColourContrast::smallTextColourContrast);
        codeEditor->setColourScheme (scheme);
    }
    for (auto* b : { &loadButton, &saveButton, &deleteButton })
    {
        addAndMakeVisible (b);
        b->addListener (this);
    }

    panel.setFont (CustomLookAndFeel::getDroidFont().withHeight (14.0f));
    panel.setColour (juce::Label::textColourId, juce::Colours::aquamarine);
    panel.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (panel);

    status.setColour (juce::Label::textColourId, juce::Colour (0xffff8080));
    status.setFont (juce::Font (13.0f));
    addAndMakeVisible (status);

    setResizable (true, true);
    setResizeLimits (640, 400, 10000, 10000);
    // This calls resized(), which uses codeEditor, so the code editor must exist by now.
    setSize (640, 400);

    nameBox.setEditableText (true);
    nameBox.setJustificationType (juce::Justification::centredLeft);
    nameBox.setTextWhenNothingSelected ({});
    nameBox.setTextWhenNoChoicesAvailable (juce::translate ("(no saved scripts)"));
    addAndMakeVisible (nameBox);

    reloadLibrary();
    refreshVariablesDisplay();
    startTimer (timerMs);

    // Listening starts before the text is filled in, so that a text that isn't empty goes through
    // editorsUpdated() like a typed one.
    document.addListener (this);
    showBlockText();
    editorsUpdated();   // an empty text makes no edit, and is still shown as it compiles

    codeEditor->setScrollbarThickness (8);
    codeEditor->setLineNumbersShown (true);
    codeEditor->setTabSize (4, false);
}

ScriptEditor::~ScriptEditor()
{
    // Both sources of callbacks stop first, as they use codeEditor. The code editor then goes
    // before the tokeniser, to which it keeps a plain pointer.
    stopTimer();
    document.removeListener (this);
    codeEditor = nullptr;
    tokeniser = nullptr;
}

void ScriptEditor::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto cw = w <= 20 ? 0 : w - 20, ch = h <= 20 ? 0 : h - 20;
    // The code column gets three quarters of the width less 40, and the panel the rest. At 640 by
    // 400, cw is 620, ch is 380 and ew is 440, so the panel starts at 460 and is 180 wide.
    const auto ew = juce::jmax (0, juce::jmin (cw, (3 * w) / 4 - 40));

    constexpr int statusHeight = 18;
    codeEditor->setBounds (10, 10, ew, juce::jmax (0, ch - 40 - statusHeight));
    status.setBounds (10, 10 + juce::jmax (0, ch - 40 - statusHeight), ew, statusHeight);

    int x = 10, left = ew;
    // Places the bottom row from left to right within the code column; a null component leaves a
    // gap. Each takes at most what is left: at a width of 640 the buttons and gaps use 270 of 440,
    // so the name box gets 170 of its 200.
    const auto take = [&] (juce::Component* c, int wanted)
    {
        const auto width = juce::jmin (wanted, left);
        if (c != nullptr)
            c->setBounds (x, ch - 20, width, 30);
        x += width;
        left -= width;
    };
    take (&loadButton, 80);   take (nullptr, 10);
    take (&saveButton, 80);   take (nullptr, 10);
    take (&deleteButton, 80); take (nullptr, 10);
    take (&nameBox, 200);

    panel.setBounds (ew + 20, 10, juce::jmax (0, cw - ew), ch);
}

void ScriptEditor::editorsUpdated()
{
    // 1000 / 142 is 7 in whole numbers: the next seven ticks only count down, and the eighth may
    // replace the document with the block's text.
    skipCount = 1000 / timerMs;
    const auto result = block.setScriptText (document.getAllContent());
    const auto background = getLookAndFeel().findColour (juce::CodeEditorComponent::backgroundColourId);
    codeEditor->setColour (juce::CodeEditorComponent::backgroundColourId,
                           result.ok || result.blank ? background : background.overlaidWith (errorTint()));
    status.setText (block.getStatusText(), juce::dontSendNotification);
    codeEditor->repaint();
}

void ScriptEditor::timerCallback()
{
    if (skipCount > 0)
        --skipCount;
    else if (document.getAllContent() != block.getScriptText())
        showBlockText();

    refreshVariablesDisplay();
    // Read on each tick, not just after an edit, because a script can be halted or have a loop
    // stopped long after it compiled.
    const auto message = block.getStatusText();
    if (status.getText() != message)
        status.setText (message, juce::dontSendNotification);
}

void ScriptEditor::showBlockText()
{
    // A copy: replacing the content deletes first, and that edit changes the block's text.
    const auto text = block.getScriptText();
    document.replaceAllContent (text);
}

void ScriptEditor::refreshVariablesDisplay()
{
    const auto text = panelText (block.getPanelSnapshot());
    if (panel.getText() != text)
        panel.setText (text, juce::dontSendNotification);
}

void ScriptEditor::fillNameBox()
{
    nameBox.clear (juce::dontSendNotification);
    const auto& names = block.getLibrary().getAllKeys();
    // Ids start at 1 because a combo box uses 0 for no selection; buttonClicked() subtracts 1 to
    // get back to the index.
    for (int n = 0; n < names.size(); ++n)
        nameBox.addItem (names[n], n + 1);
}

void ScriptEditor::reloadLibrary()
{
    // When nothing is loaded, the block's copy and the name box stay as they are, and a save
    // builds on that copy.
    if (ScriptLibrary::load (block.getAppProperties(), block.getLibrary()))
        fillNameBox();
}

void ScriptEditor::buttonClicked (juce::Button* button)
{
    auto& library = block.getLibrary();
    const auto selected = nameBox.getSelectedId();

    if (button == &loadButton)
    {
        if (selected <= 0)
            return;
        // By name, from the settings as they are now: another block may have saved it again.
        const auto name = nameBox.getText();
        // Taken before the reload, which can shift the positions. It is what gets loaded if the
        // name is no longer in the settings.
        auto text = library.getAllValues()[selected - 1];
        reloadLibrary();
        if (library.containsKey (name))
            text = library[name];
        nameBox.setText (name, juce::dontSendNotification);
        // The listener sees this as an edit, so the loaded script compiles at once.
        document.replaceAllContent (text);
        return;
    }

    if (button == &saveButton)
    {
        const auto name = nameBox.getText();
        if (name.isEmpty())
            return;
        // Another block may have saved since this editor opened: start from the settings.
        reloadLibrary();
        // Names ignore case here, so saving "Foo" over "foo" replaces its text and keeps the old
        // spelling.
        library.set (name, block.getScriptText());
        ScriptLibrary::store (block.getAppProperties(), library);
        fillNameBox();
        nameBox.setText (name, juce::dontSendNotification);
        return;
    }

    if (button == &deleteButton && selected > 0)
    {
        const auto name = nameBox.getText();
        // store() writes the whole library, so without this reload it would drop what other blocks
        // have saved since. The script in the editor is not touched.
        reloadLibrary();
        library.remove (juce::StringRef (name));
        ScriptLibrary::store (block.getAppProperties(), library);
        fillNameBox();
        nameBox.setText ({}, juce::dontSendNotification);
    }
}

} // namespace deduvave
