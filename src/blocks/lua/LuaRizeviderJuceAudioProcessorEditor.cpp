#include "blocks/lua/LuaRizeviderJuceAudioProcessorEditor.h"

namespace deduvave
{

namespace
{
    // Token colours for a dark page, in the tokeniser's order of token types.
    juce::CodeEditorComponent::ColourScheme darkLuaColours()
    {
        juce::CodeEditorComponent::ColourScheme scheme;
        const std::pair<const char*, juce::uint32> types[] {
            { "Error", 0xffff6b6b },      { "Comment", 0xff7f9f7f },   { "Keyword", 0xff78b6ff },
            { "Operator", 0xffd0d0d0 },   { "Identifier", 0xffe6e6e6 }, { "Integer", 0xfff0b070 },
            { "Float", 0xfff0b070 },      { "String", 0xffd99be6 },     { "Bracket", 0xffd0d0d0 },
            { "Punctuation", 0xffd0d0d0 },
        };
        for (const auto& [name, colour] : types)
            scheme.set (name, juce::Colour (colour));
        return scheme;
    }
}

LuaRizeviderJuceAudioProcessorEditor::LuaRizeviderJuceAudioProcessorEditor (LuaRizeviderJuceAudioProcessor& owner)
    : InternalPluginEditor (owner), block (owner)
{
    document.replaceAllContent (block.getLink().getCode());
    document.clearUndoHistory();
    code.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 13.0f, juce::Font::plain));
    code.setTabSize (4, true);
    code.setColourScheme (darkLuaColours());
    code.setColour (juce::CodeEditorComponent::backgroundColourId, juce::Colour (0xff1e2327));
    code.setColour (juce::CodeEditorComponent::defaultTextColourId, juce::Colour (0xffe6e6e6));
    code.setColour (juce::CodeEditorComponent::lineNumberTextId, juce::Colour (0xff8a9499));
    code.setColour (juce::CodeEditorComponent::highlightColourId, juce::Colour (0x6048a0c8));
    addAndMakeVisible (code);

    compileButton.onClick = [this] { compile(); };
    addAndMakeVisible (compileButton);

    status.setFont (juce::Font (13.0f));
    addAndMakeVisible (status);

    logView.setReadOnly (true);
    logView.setMultiLine (true, false);
    logView.setScrollbarsShown (true);
    logView.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 11.0f, juce::Font::plain));
    addAndMakeVisible (logView);

    setResizable (true, true);
    setResizeLimits (320, 240, 10000, 10000);
    setSize (640, 480);
    refresh();
    startTimer (100);
}

LuaRizeviderJuceAudioProcessorEditor::~LuaRizeviderJuceAudioProcessorEditor()
{
    stopTimer();
}

void LuaRizeviderJuceAudioProcessorEditor::resized()
{
    auto area = getLocalBounds().reduced (5);
    auto logArea = area.removeFromBottom (juce::jmax (60, area.getHeight() / 4));
    auto bar = area.removeFromBottom (30).reduced (0, 3);
    code.setBounds (area);
    compileButton.setBounds (bar.removeFromLeft (90));
    bar.removeFromLeft (8);
    status.setBounds (bar);
    logView.setBounds (logArea);
}

void LuaRizeviderJuceAudioProcessorEditor::compile()
{
    block.setScript (document.getAllContent());
    refresh();
}

void LuaRizeviderJuceAudioProcessorEditor::refresh()
{
    block.getLink().collectAudioThreadReports();
    const auto running = block.getLink().isCompiled();
    status.setText (block.statusText(), juce::dontSendNotification);
    status.setColour (juce::Label::textColourId, running ? juce::Colour (0xff8fd18f) : juce::Colour (0xffff7a6a));

    const auto log = block.getLink().getLog().trimStart();
    if (logView.getText() != log)
    {
        logView.setText (log, false);
        logView.moveCaretToEnd();
    }
}

} // namespace deduvave
