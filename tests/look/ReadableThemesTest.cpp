// The canvas, the block editors and the Lua editor drawn in each of the four colour themes, and
// their texts and marks measured in the pictures against the pixels behind them: text at least
// 4.5:1, wires, pin marks and icons at least 3:1. Pictures go to build/look/readable-*.png.
#include "blocks/curve_monitor/MidiMonitorEditor.h"
#include "blocks/curve_monitor/MidiMonitorPlugin.h"
#include "blocks/expression/ExprCodeTokeniser.h"
#include "blocks/expression/ExpressionEditor.h"
#include "blocks/expression/ScriptBlockBase.h"
#include "blocks/expression/ScriptEditor.h"
#include "blocks/lua/LuaFolders.h"
#include "blocks/lua/LuaRizeviderJuceAudioProcessor.h"
#include "blocks/lua/LuaRizeviderJuceAudioProcessorEditor.h"
#include "blocks/lua/ProtoLuaTokeniser.h"
#include "blocks/mapping/MIDIRecall.h"
#include "blocks/mapping/MIDIRecallEditor.h"
#include "blocks/panel/KnobLookAndFeel.h"
#include "blocks/panel/PanelDisplay.h"
#include "blocks/panel/PanelDisplayEditor.h"
#include "blocks/panel/PanelGrid.h"
#include "blocks/panel/PanelGridEditor.h"
#include "blocks/panel/PanelKnob.h"
#include "blocks/panel/PanelKnobEditor.h"
#include "blocks/panel/PanelMeter.h"
#include "blocks/panel/PanelMeterEditor.h"
#include "app/DevicesDialogContent.h"
#include "app/StartupDefaults.h"
#include "devices/DeviceDialogTestHelpers.h"
#include "look/ColourContrast.h"
#include "look/CustomLookAndFeel.h"
#include "look/LookTestSupport.h"
#include "support/ComponentSearch.h"
#include "support/FamilyRig.h"
#include "support/MessagePump.h"
#include "support/UserInput.h"
#include "ui/structure/CanvasRig.h"
#include "ui/structure/RenameDialog.h"

#include <map>

namespace deduvave::test::readable_themes_test
{
namespace
{
    constexpr int allThemes[] = { cyanTheme, violetTheme, greyTheme, customTheme };
    constexpr float textRatio = ColourContrast::minimumTextContrast, markRatio = ColourContrast::minimumMarkContrast;

    /** The shared look in one theme, the default look while it lives. */
    struct Themed
    {
        explicit Themed (int themeId) : name (ColourTheme::getShortName (themeId))
        {
            ColourTheme::writeDefaultCustomThemeIfAbsent (settings.settings);
            CustomLookAndFeel::create();
            CustomLookAndFeel::instance->setTheme (themeId, settings.settings);
            juce::LookAndFeel::setDefaultLookAndFeel (CustomLookAndFeel::instance);
        }

        ~Themed()
        {
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
            deliverPendingMessages();
            CustomLookAndFeel::releaseSharedInstance();
        }

        void write (const juce::Image& image, const juce::String& what) const
        {
            EXPECT_TRUE (writePng (image, getPictureFolder().getChildFile ("readable-" + what + "-" + name + ".png")));
        }

        TempSettings settings;
        juce::String name;
    };

    /** How marks in an area of a picture stand out from what they sit on. */
    struct Ink
    {
        juce::Colour behind;       // the colour most of the area shows
        float contrast = 1.0f;     // of the few strongest pixels against it
        int rows = 0;              // rows holding a pixel that differs from it by 2:1 or more
    };

    /** Marks are told from what they sit on by the colour most of the area shows (or the one
        given); the `few`-th strongest pixel decides, so that one stray pixel makes no mark.
        Small text seldom covers a pixel whole: its strongest pixels stand for its colour. */
    Ink inkIn (const juce::Image& image, juce::Rectangle<int> area, int few = 2, std::optional<juce::Colour> behind = {})
    {
        Ink ink;
        area = area.getIntersection (image.getBounds());
        if (area.isEmpty())
            return ink;

        if (behind.has_value())
        {
            ink.behind = *behind;
        }
        else
        {
            std::map<juce::uint32, int> counts;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    ++counts[image.getPixelAt (x, y).getARGB()];
            ink.behind = juce::Colour (std::max_element (counts.begin(), counts.end(),
                                                         [] (auto& a, auto& b) { return a.second < b.second; })->first);
        }

        std::vector<float> ratios;
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            bool marked = false;
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto r = ColourContrast::ratio (image.getPixelAt (x, y), ink.behind);
                ratios.push_back (r);
                marked = marked || r >= 2.0f;
            }
            ink.rows += marked ? 1 : 0;
        }
        std::sort (ratios.begin(), ratios.end(), std::greater<>());
        ink.contrast = ratios.size() >= (size_t) few ? ratios[(size_t) few - 1] : 1.0f;
        return ink;
    }

    std::string describe (const Ink& ink)
    {
        return (juce::String (ink.contrast, 2) + ":1 on " + ink.behind.toDisplayString (false)).toStdString();
    }

    #define EXPECT_READS(ink, minimum, what) \
        EXPECT_GE ((ink).contrast, (minimum)) << what << ": " << describe (ink)

    /** A component drawn as its window shows it, on the window's background. */
    juce::Image pictureOf (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (c.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
        c.paintEntireComponent (g, true);
        return image;
    }

    /** How far apart two pixels of a picture read: a mark against what lies beside it. */
    float contrastOf (const juce::Image& image, juce::Point<int> a, juce::Point<int> b)
    {
        return ColourContrast::ratio (image.getPixelAt (a.x, a.y), image.getPixelAt (b.x, b.y));
    }

    /** Where each token of the code editor's text lies, with its type, in the editor. */
    struct Token { int type; juce::String text; juce::Rectangle<int> area; };

    std::vector<Token> tokensShown (juce::CodeEditorComponent& editor, juce::CodeTokeniser& tokeniser)
    {
        std::vector<Token> tokens;
        auto& doc = editor.getDocument();
        juce::CodeDocument::Iterator source (doc);
        for (int guard = 0; guard < 500; ++guard)
        {
            source.skipWhitespace();
            if (source.isEOF())
                break;
            const auto start = source.getPosition();
            const auto type = tokeniser.readNextToken (source);
            const auto end = source.getPosition();
            if (end == start)
            {
                source.skip();   // what no token takes is not drawn as one
                continue;
            }
            juce::Rectangle<int> area;
            for (int p = start; p < end; ++p)
            {
                const auto cell = editor.getCharacterBounds (juce::CodeDocument::Position (doc, p));
                area = area.isEmpty() ? cell : area.getUnion (cell);
            }
            tokens.push_back ({ type, doc.getTextBetween ({ doc, start }, { doc, end }), area });
        }
        return tokens;
    }

    /** Every token of the code, read on the code editor's own background. */
    void expectEveryTokenReads (juce::Component& window, juce::CodeEditorComponent& editor, juce::CodeTokeniser& tokeniser,
                                const juce::Image& picture, const juce::String& where)
    {
        const auto& names = editor.getColourScheme().types;
        const auto tokens = tokensShown (editor, tokeniser);
        ASSERT_GT (tokens.size(), 10u);
        for (auto& token : tokens)   // a comma may cover one pixel whole, no more
            EXPECT_READS (inkIn (picture, window.getLocalArea (&editor, token.area), 1), textRatio,
                          where << " \"" << token.text << "\" (" << names[token.type].name << ")");
    }
}

//==============================================================================
namespace
{
    /** The first lines' numbers, read on the gutter they sit in. */
    void expectLineNumbersRead (juce::Component& window, juce::CodeEditorComponent& editor, const juce::Image& picture,
                                const juce::String& where)
    {
        // The gutter ends where the first line's text begins.
        const auto textStart = editor.getCharacterBounds ({ editor.getDocument(), 0, 0 }).getX();
        ASSERT_GT (textStart, 12) << where << " shows no line numbers";
        const auto lines = juce::jmin (editor.getDocument().getNumLines(), 4);
        const auto gutter = window.getLocalArea (&editor, juce::Rectangle<int> (0, 0, textStart - 2, lines * editor.getLineHeight()));
        EXPECT_READS (inkIn (picture, gutter), textRatio, where << "'s line numbers");
    }
}

/** A see-through colour moves until its blend with the background reads, keeping its alpha;
    a background moves until a text drawn on it reads; either is left alone when it reads. */
TEST (ReadableThemes, ColoursMoveOnlyUntilTheyRead)
{
    struct Case { juce::uint32 colour, background; float ratio; };
    const Case cases[] = {
        { 0x91ffffff, 0xff000000, 3.6f }, { 0x91333333, 0xff000000, 3.0f }, { 0x91000000, 0xffffffff, 3.6f },
        { 0x91202020, 0xff909090, 3.0f }, { 0xffffffff, 0xffffffff, 4.5f }, { 0xc8ffffff, 0xff606073, 4.0f },
        { 0xffffffff, 0xff181f22, 4.5f }, { 0xff1155cc, 0xff424242, 4.5f },
    };
    for (auto& c : cases)
    {
        const juce::Colour colour (c.colour), background (c.background);
        SCOPED_TRACE (colour.toString() + " on " + background.toString());
        const auto readBefore = ColourContrast::ratio (background.overlaidWith (colour), background) >= c.ratio;

        const auto drawn = ColourContrast::readableWhenDrawnOn (colour, background, c.ratio);
        EXPECT_EQ (drawn.getAlpha(), colour.getAlpha());
        EXPECT_GE (ColourContrast::ratio (background.overlaidWith (drawn), background), c.ratio);
        if (readBefore)
        {
            EXPECT_EQ (drawn, colour);
        }

        const auto behind = ColourContrast::backgroundFor (colour, background, c.ratio);
        EXPECT_GE (ColourContrast::ratio (behind.overlaidWith (colour), behind), c.ratio);
        if (readBefore)
        {
            EXPECT_EQ (behind, background);
        }
    }
}

//==============================================================================
/** Blocks inside a macro, with pins wired and not, MIDI and value wires, and the level path at
    the top, in both orientations. */
TEST (ReadableThemes, TheCanvasTextsWiresAndMarksRead)
{
    constexpr int midi0 = (int) midiSignal, value0 = (int) valueSignal;
    for (int themeId : allThemes)
        for (int orientation : { 0, 1 })
        {
            Themed theme (themeId);
            SCOPED_TRACE (theme.name + (orientation == 0 ? " vertical" : " horizontal"));
            CanvasRig rig (900, 620);
            rig.doc->properties.set ("orientation", orientation);
            const auto macro = rig.add ("Macro", 64, 64);
            const auto up = rig.add ("MIDI Transposer Up", 64, 96, (int) macro.uid);
            const auto down = rig.add ("MIDI Transposer Down", 384, 352, (int) macro.uid);
            const auto constant = rig.add ("Constant", 576, 96, (int) macro.uid);
            const auto sum = rig.add ("Add", 640, 400, (int) macro.uid);
            rig.connect (up, midi0, down, midi0);
            rig.connect (constant, value0, sum, value0);
            rig.settle();
            // Each wire in the colour a drag gives it (its source block's, darkened), as a
            // project made in another theme keeps it.
            for (auto* wire : rig.canvas->getWires())
            {
                const auto* from = rig.block (wire->getConnection().source.nodeID);
                ASSERT_NE (from, nullptr);
                wire->setProperty ("Colour", juce::String::toHexString ((int) from->getBlockColour().darker (0.4f).getARGB()));
            }
            rig.canvas->goInsideMacro (rig.block (macro));
            rig.settle();
            ASSERT_EQ (rig.canvas->getMacroLevelText(), "Top -> Macro");

            const auto image = rig.snapshot();
            theme.write (image, juce::String ("canvas-") + (orientation == 0 ? "vertical" : "horizontal"));

            // The level path, along the top.
            EXPECT_READS (inkIn (image, { 0, 4, 200, 12 }), textRatio, "the level path");

            // Every pin's label and mark, wired or not; each block's name.
            int wired = 0, loose = 0;
            for (auto id : { up, down, constant, sum })
            {
                auto* block = rig.block (id);
                ASSERT_NE (block, nullptr);
                EXPECT_READS (inkIn (image, block->getBounds().getIntersection (rig.canvas->getLocalArea (block, block->getNameLabel().getBounds()))),
                              textRatio, block->getDescription().name << "'s name");
                for (auto* pin : block->getPins())
                {
                    const auto label = pin->getLabel();
                    const auto what = block->getDescription().name + "'s pin " + label + (pin->connected ? " (wired)" : "");
                    (pin->connected ? wired : loose) += 1;
                    const int W = pin->getWidth(), H = pin->getHeight();
                    juce::Rectangle<int> text, mark;
                    if (orientation == 0)
                    {
                        const int w2 = W / 2;
                        text = juce::Rectangle<float> ((float) (w2 - 14), (float) (39 - w2), 53.0f, (float) W)
                                   .transformedBy (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, (float) w2, 39.0f))
                                   .getSmallestIntegerContainer();
                        mark = { 0, 57, W, 13 };
                    }
                    else
                    {
                        text = pin->isInput ? juce::Rectangle<int> (28, 0, W - 28, H) : juce::Rectangle<int> (0, 0, W - 28, H);
                        mark = pin->isInput ? juce::Rectangle<int> (13, 0, 13, H) : juce::Rectangle<int> (W - 26, 0, 13, H);
                    }
                    EXPECT_READS (inkIn (image, rig.canvas->getLocalArea (pin, text)), textRatio, what << ": the label");
                    EXPECT_READS (inkIn (image, rig.canvas->getLocalArea (pin, mark)), markRatio, what << ": the mark");
                }
            }
            EXPECT_GT (wired, 0);
            EXPECT_GT (loose, 0);

            // Each wire, along its middle, away from the blocks.
            ASSERT_EQ (rig.canvas->getWires().size(), 2);
            for (auto* wire : rig.canvas->getWires())
            {
                const auto line = wire->getCentreLine();
                const auto length = line.getLength();
                for (float along : { 0.35f, 0.5f, 0.65f })
                {
                    const auto at = line.getPointAlongPath (length * along).toInt();
                    const auto area = juce::Rectangle<int> (13, 13).withCentre (at);
                    bool onBlock = false;
                    for (auto* b : rig.canvas->getBlocks())
                        onBlock = onBlock || (b->isVisible() && b->getBounds().intersects (area));
                    if (! onBlock)
                    {
                        EXPECT_READS (inkIn (image, area), markRatio,
                                      (wire->getDrawnKind() == midi0 ? "a MIDI wire" : "a value wire") << " at " << at.toString());
                    }
                }
            }
        }
}

//==============================================================================
/** The MIDI Monitor's switched-on buttons, the script editors' code, the expression editors'
    text, the store/recall editor's list, and the text of new Display blocks. */
TEST (ReadableThemes, TheBlockEditorsTextsRead)
{
    for (int themeId : allThemes)
    {
        Themed theme (themeId);
        SCOPED_TRACE (theme.name);

        // MIDI Monitor: every button, on and off.
        {
            FamilyRig rig ("MIDI Monitor", RunSetup { 48000.0, 256, false });
            std::unique_ptr<juce::AudioProcessorEditor> base (rig.block->createEditor());
            auto& editor = dynamic_cast<MidiMonitorEditor&> (*base);
            for (auto* b : { &editor.bytesButton, &editor.wrapButton, &editor.thruButton })
                if (! b->getToggleState())
                    b->triggerClick();
            deliverPendingMessages();
            const auto image = pictureOf (editor);
            theme.write (image, "midi-monitor");
            int on = 0;
            for (auto* b : { &editor.clearButton, &editor.saveButton, &editor.menuButton, &editor.powerButton,
                             &editor.bytesButton, &editor.wrapButton, &editor.timeButton, &editor.thruButton })
            {
                on += b->getToggleState() ? 1 : 0;
                EXPECT_READS (inkIn (image, b->getBounds()), textRatio, "MIDI Monitor's " << b->getButtonText() << (b->getToggleState() ? " (on)" : ""));
            }
            EXPECT_GE (on, 3);
        }

        // Script and MIDI Script: every kind of token of the code, the special variables among them.
        for (auto type : { "Script", "MIDI Script" })
        {
            theme.settings.user().setValue ("exprSyntax", StartupDefaults::createDefaultExprSyntax().get());
            FamilyRig rig (type, {});
            rig.block->setContext (&theme.settings.settings);
            auto& block = rig.blockAs<ScriptBlockBase>();
            block.setGlobalVariables (&rig.format.getGlobalVariables());
            ASSERT_TRUE (block.setScriptText ("// the special variables\nb := 2.5 * sin(x) + y;\nif (a > 1) { c := time + b; };\n"
                                              "str := 'text';\nz := b % 3;").ok) << block.getStatusText();
            std::unique_ptr<juce::AudioProcessorEditor> base (block.createEditor());
            auto& editor = dynamic_cast<ScriptEditor&> (*base);
            ASSERT_TRUE (editor.hasTokeniser());
            const auto image = pictureOf (editor);
            theme.write (image, juce::String (type).replaceCharacter (' ', '-').toLowerCase() + "-editor");
            ExprCodeTokeniser tokeniser;
            expectEveryTokenReads (editor, editor.getCodeEditor(), tokeniser, image, type);
            expectLineNumbersRead (editor, editor.getCodeEditor(), image, type);
            EXPECT_READS (inkIn (image, editor.getPanel().getBounds().withHeight (40)), textRatio, type << "'s variables");
        }

        // Expression and MIDI Expression: the text typed and the result.
        for (auto type : { "Expression", "MIDI Expression" })
        {
            FamilyRig rig (type, {});
            std::unique_ptr<juce::AudioProcessorEditor> editor (rig.block->createEditor());
            const auto image = pictureOf (*editor);
            theme.write (image, juce::String (type).replaceCharacter (' ', '-').toLowerCase() + "-editor");
            int fields = 0;
            for (auto* box : allOf<juce::TextEditor> (*editor))
            {
                if (box->getText().isEmpty())
                    box->setText ("x + 1", false);
                ++fields;
                const auto shown = pictureOf (*editor);
                EXPECT_READS (inkIn (shown, editor->getLocalArea (box, box->getLocalBounds())), textRatio, type << "'s field " << box->getText());
            }
            EXPECT_GT (fields, 0);
        }

        // Store/recall: the rows of learned messages, their "Remove" at a readable size.
        {
            FamilyRig rig ("MIDI Store\\Recall", RunSetup { 48000.0, 256 });
            auto& block = rig.blockAs<MIDIRecall>();
            rig.sendMidi (0, { 0xb2, 7, 100 }, 10);
            rig.sendMidi (0, { 0xc3, 5 }, 20);
            rig.sendMidi (0, { 0xf0, 0x43, 0x10, 0xf7 }, 30);
            rig.render (4800);
            block.mergeLearned();
            ASSERT_EQ (block.getList().size(), 3);
            MIDIRecallEditor editor (block);
            editor.getList().updateContent();
            deliverPendingMessages();
            const auto image = pictureOf (editor);
            theme.write (image, "recall-editor");
            std::vector<juce::TextButton*> removes;
            for (auto* b : allOf<juce::TextButton> (editor))
                if (b->getButtonText() == "Remove" && b->isVisible())
                    removes.push_back (b);
            ASSERT_EQ (removes.size(), 3u);
            for (auto* b : removes)
            {
                const auto ink = inkIn (image, editor.getLocalArea (b, b->getLocalBounds()));
                EXPECT_READS (ink, textRatio, "\"Remove\"");
                EXPECT_GE (ink.rows, 8) << "\"Remove\" is " << ink.rows << " pixels high, less than 12-pixel type as its row's labels";
            }
            for (auto* label : allOf<juce::Label> (editor))
                if (label->isVisible() && label->getText().isNotEmpty())
                {
                    EXPECT_READS (inkIn (image, editor.getLocalArea (label, label->getLocalBounds())), textRatio, "the recall list's " << label->getText());
                }
        }

        // New Display blocks: each draws its value in colours of its own.
        for (int k = 0; k < 12; ++k)
        {
            FamilyRig rig;
            auto& display = rig.make<PanelDisplay> ("Display");
            std::unique_ptr<juce::AudioProcessorEditor> editor (display.createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            const auto image = pictureOf (*editor);
            if (k == 0)
                theme.write (image, "display");
            const auto labels = allOf<juce::Label> (*editor);
            ASSERT_FALSE (labels.empty());
            ASSERT_TRUE (labels.front()->getText().isNotEmpty());
            // Only the text's own lines: the rest of the label is background.
            const auto font = labels.front()->getFont();
            const auto area = editor->getLocalArea (labels.front(), labels.front()->getLocalBounds())
                                  .withSizeKeepingCentre ((int) font.getStringWidth (labels.front()->getText()) + 4, (int) font.getHeight() + 2);
            EXPECT_READS (inkIn (image, area, 2), textRatio, "a new Display's text (" << display.getProperty ("TextColour").toString()
                                                                   << " on " << display.getProperty ("Colour").toString() << ")");
        }
    }
}

//==============================================================================
/** The parameter bars (all empty and all full) and the code in each bundled code theme. */
TEST (ReadableThemes, TheLuaEditorTextsRead)
{
    const auto themeFiles = LuaFolders::themesFolder().findChildFiles (juce::File::findFiles, false, "*.xml");
    ASSERT_EQ (themeFiles.size(), 3) << LuaFolders::themesFolder().getFullPathName();
    for (int themeId : allThemes)
    {
        Themed theme (themeId);
        SCOPED_TRACE (theme.name);
        FamilyRig rig ("LUA Script");
        auto& block = rig.blockAs<LuaRizeviderJuceAudioProcessor>();
        std::unique_ptr<LuaRizeviderJuceAudioProcessorEditor> editor (dynamic_cast<LuaRizeviderJuceAudioProcessorEditor*> (block.createEditor()));
        ASSERT_NE (editor, nullptr);
        auto& w = editor->getWindow();

        w.setActivePanel (1);
        auto& panel = w.getParameterPanel();
        panel.getSlider (0).setValue (0.0, juce::sendNotificationSync);
        panel.getSlider (1).setValue (1.0, juce::sendNotificationSync);
        deliverPendingMessages();
        auto image = pictureOf (*editor);
        theme.write (image, "lua-parameters");
        for (int i : { 0, 1, 2 })
        {
            auto& bar = panel.getSlider (i);
            EXPECT_READS (inkIn (image, editor->getLocalArea (&bar, bar.getLocalBounds())), textRatio,
                          "the bar of parameter " << i << " at " << bar.getValue());
            auto& name = panel.getLabel (i);
            EXPECT_READS (inkIn (image, editor->getLocalArea (&name, name.getLocalBounds())), textRatio, "the name " << name.getText());
        }
        // Half full, away from its text: the filled part against the empty one.
        auto& half = panel.getSlider (2);
        ASSERT_EQ (half.getValue(), 0.5);
        const auto bar = editor->getLocalArea (&half, half.getLocalBounds());
        EXPECT_GE (contrastOf (image, { bar.getX() + bar.getWidth() / 10, bar.getCentreY() }, { bar.getRight() - bar.getWidth() / 10, bar.getCentreY() }),
                   markRatio) << "a parameter's bar against its track";

        w.setActivePanel (0);
        for (auto& file : themeFiles)
        {
            w.readTheme (file);
            w.getCodeEditor().getDocument().replaceAllContent ("-- a comment\nlocal t = { 1, 2.5, \"text\" }\n"
                                                               "function f (a, b) return a + b * t[1] >= 2 end;\nf (x, y)\n");
            deliverPendingMessages();
            image = pictureOf (*editor);
            theme.write (image, "lua-code-" + file.getFileNameWithoutExtension().replaceCharacter (' ', '-'));
            ProtoLuaTokeniser tokeniser;
            expectEveryTokenReads (*editor, w.getCodeEditor(), tokeniser, image, file.getFileNameWithoutExtension());
            expectLineNumbersRead (*editor, w.getCodeEditor(), image, file.getFileNameWithoutExtension());
        }
    }
}

//==============================================================================
namespace
{
    /** The strongest of a control's edges (three pixels in from each side) against its fill:
        where a frame of the keyboard focus shows. */
    float edgeContrast (const juce::Image& image, juce::Rectangle<int> area)
    {
        const auto fill = inkIn (image, area).behind;
        float strongest = 1.0f;
        for (auto band : { area.withHeight (3), area.withTop (area.getBottom() - 3), area.withWidth (3), area.withLeft (area.getRight() - 3) })
            strongest = juce::jmax (strongest, inkIn (image, band, 3, fill).contrast);
        return strongest;
    }
}

/** A dialog's button that takes the keyboard focus (by Tab, as a user moves through it) shows
    a mark around it that reads on the button; the button without the focus shows none. */
TEST (DesktopReadableThemes, DialogButtonsShowTheKeyboardFocus)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    for (int themeId : allThemes)
    {
        Themed theme (themeId);
        SCOPED_TRACE (theme.name);
        auto* dialog = RenameDialog::getInstance();
        dialog->show ("Keys", nullptr, [] (const juce::String&) {}, false, "Rename", "Name");
        ASSERT_TRUE (pumpUntil ([&] { return dialog->getWindow() != nullptr && dialog->getWindow()->isShowing(); }));
        UserInput::focusWindow (dialog->getTextEditor());
        auto& ok = dialog->getOkButton();
        auto& cancel = dialog->getCancelButton();
        for (int tab = 0; tab < 4 && ! ok.hasKeyboardFocus (false); ++tab)
            UserInput::key (dialog->getTextEditor(), juce::KeyPress (juce::KeyPress::tabKey));
        ASSERT_TRUE (ok.hasKeyboardFocus (false));

        const auto image = pictureOf (*dialog);
        theme.write (image, "dialog-focus");
        // The edges of each button, where its text never reaches, against the button's fill.
        auto edges = [&] (juce::TextButton& b) { return edgeContrast (image, dialog->getLocalArea (&b, b.getLocalBounds())); };
        EXPECT_GE (edges (ok), markRatio) << "the focused OK button shows no mark";
        EXPECT_LT (edges (cancel), 1.5f) << "the Cancel button, without the focus, shows a mark";
        dialog->getWindow()->exitModalState (0);
        EXPECT_TRUE (pumpUntil ([&] { return dialog->getWindow() == nullptr; }));
    }
}

//==============================================================================
namespace
{
    /** Where a centred label draws its lines: only the text, the rest of it is background. */
    juce::Rectangle<int> textOf (juce::Component& editor, const juce::Label& label)
    {
        const auto font = label.getFont();
        const auto lines = juce::StringArray::fromLines (label.getText());
        float width = 0.0f;
        for (auto& line : lines)
            width = juce::jmax (width, font.getStringWidthFloat (line));
        return editor.getLocalArea (&label, label.getLocalBounds())
                   .withSizeKeepingCentre ((int) width + 4, (int) (font.getHeight() * (float) lines.size()) + 2);
    }

    /** Pictures side by side, for one file a person looks at. */
    struct Sheet
    {
        void add (const juce::Image& image)
        {
            juce::Image wider (juce::Image::ARGB, sheet.getWidth() + image.getWidth() + 4, juce::jmax (sheet.getHeight(), image.getHeight()), true);
            juce::Graphics g (wider);
            if (sheet.isValid())
                g.drawImageAt (sheet, 0, 0);
            g.drawImageAt (image, sheet.getWidth() + 4, 0);
            sheet = wider;
        }
        juce::Image sheet { juce::Image::ARGB, 1, 1, true };
    };

    /** Block colours from black to white, the dark, mid and bright ones a random first colour may be. */
    constexpr juce::uint32 blockColours[] = { 0xff000000, 0xff2040a0, 0xff7f4000, 0xffff8000, 0xff808080, 0xffffff40, 0xffffffff };
}

/** The Knob (its empty arc against the background, its label with the value), the Meter's label
    on its empty bar, and the Grid's cells against the lines between them, for block colours from
    black to white. */
TEST (ReadableThemes, ThePanelFacesAndLabelsRead)
{
    for (int themeId : allThemes)
    {
        Themed theme (themeId);
        Sheet knobs, meters, grids;
        for (auto argb : blockColours)
        {
            const auto colourText = PanelBlock::colourText (juce::Colour (argb));
            SCOPED_TRACE (theme.name + " " + colourText);

            {
                FamilyRig rig;
                auto& knob = rig.make<PanelKnob> ("Knob");
                std::unique_ptr<juce::AudioProcessorEditor> base (knob.createEditorIfNeeded());
                auto& editor = dynamic_cast<PanelKnobEditor&> (*base);
                setAsARowWould (knob, "KnobColour", colourText);
                setAsARowWould (knob, "ShowValue", true);
                setAsARowWould (knob, "Value", 40);
                pumpMessages (5);
                const auto image = pictureOf (editor);
                knobs.add (image);

                // Three quarters along the arc, in the middle of the ring: the empty part.
                auto* knobSlider = editor.getControl();
                ASSERT_NE (knobSlider, nullptr);
                const auto ring = KnobLookAndFeel::geometryFor (0, 0, editor.getWidth(), editor.getHeight());
                const auto arc = knobSlider->getRotaryParameters();
                const auto angle = arc.startAngleRadians + 0.75f * (arc.endAngleRadians - arc.startAngleRadians);
                const auto radius = ring.radius * (1.0f + ring.holeProportion) * 0.5f;
                const auto empty = juce::Point<float> (ring.centreX + radius * std::sin (angle), ring.centreY - radius * std::cos (angle)).toInt();
                EXPECT_GE (contrastOf (image, empty, { 2, 2 }), markRatio) << "the Knob's empty arc at " << empty.toString();
                EXPECT_READS (inkIn (image, textOf (editor, editor.getLabel())), textRatio, "the Knob's label " << editor.getLabel().getText());
            }

            {
                FamilyRig rig;
                auto& meter = rig.make<PanelMeter> ("Meter");
                std::unique_ptr<juce::AudioProcessorEditor> base (meter.createEditorIfNeeded());
                auto& editor = dynamic_cast<PanelMeterEditor&> (*base);
                setAsARowWould (meter, "MainColour", colourText);
                setAsARowWould (meter, "ShowValue", true);
                pumpMessages (5);
                const auto image = pictureOf (editor);
                meters.add (image);
                EXPECT_READS (inkIn (image, textOf (editor, editor.getLabel())), textRatio, "the Meter's label " << editor.getLabel().getText());
            }

            {
                FamilyRig rig;
                auto& grid = rig.make<PanelGrid> ("Grid");
                std::unique_ptr<juce::AudioProcessorEditor> base (grid.createEditorIfNeeded());
                auto& editor = dynamic_cast<PanelGridEditor&> (*base);
                setAsARowWould (grid, "Colour", colourText);
                pumpMessages (5);
                const auto image = pictureOf (editor);
                grids.add (image);
                ASSERT_GT (editor.getNumCells(), 1);
                // The line right of the first cell, against the cell.
                const auto cell = editor.getCell (0)->getBounds();
                EXPECT_GE (contrastOf (image, cell.getCentre(), { cell.getRight(), cell.getCentreY() }), markRatio)
                    << "a Grid cell against the line beside it";
            }
        }
        theme.write (knobs.sheet, "knobs");
        theme.write (meters.sheet, "meters");
        theme.write (grids.sheet, "grids");
    }
}

//==============================================================================
/** The plug-in scan's progress window as the scanner shows it, half way: its message, the text
    on the bar, and the bar's filled part against its empty part. */
TEST (DesktopReadableThemes, TheScanProgressReads)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    for (int themeId : allThemes)
    {
        Themed theme (themeId);
        SCOPED_TRACE (theme.name);
        double progress = 0.5;
        juce::AlertWindow window ("Scanning for plug-ins...", "Checking...\n\nSome Plug-in", juce::MessageBoxIconType::NoIcon);
        window.addButton ("Cancel", 0);
        window.addProgressBarComponent (progress);
        auto bars = allOf<juce::ProgressBar> (window);
        ASSERT_EQ (bars.size(), 1u);
        auto& bar = *bars.front();
        window.addToDesktop (juce::ComponentPeer::windowHasDropShadow | juce::ComponentPeer::windowIsTemporary);
        window.centreWithSize (window.getWidth(), window.getHeight());
        window.setVisible (true);
        pumpMessages (300);   // the bar takes its value and its text on a timer
        juce::Image image (juce::Image::ARGB, window.getWidth(), window.getHeight(), true);
        {
            juce::Graphics g (image);
            window.paintEntireComponent (g, true);
        }
        theme.write (image, "scan-progress");

        const auto area = window.getLocalArea (&bar, bar.getLocalBounds());
        // Away from the text in the middle: the filled part on the left, the empty on the right.
        const juce::Point<int> filled (area.getX() + area.getWidth() / 8, area.getCentreY()),
                               unfilled (area.getRight() - area.getWidth() / 8, area.getCentreY());
        EXPECT_GE (contrastOf (image, filled, unfilled), markRatio) << "the bar's filled part against its empty part";
        const auto text = area.withSizeKeepingCentre (40, area.getHeight() - 4);
        EXPECT_READS (inkIn (image, text.withRight (area.getCentreX()), 2, image.getPixelAt (filled.x, filled.y)), textRatio, "the bar's text on its filled part");
        EXPECT_READS (inkIn (image, text.withLeft (area.getCentreX()), 2, image.getPixelAt (unfilled.x, unfilled.y)), textRatio, "the bar's text on its empty part");
        EXPECT_READS (inkIn (image, { 20, 40, window.getWidth() - 40, area.getY() - 45 }), textRatio, "the window's message");
    }
}

//==============================================================================
namespace
{
    /** How far a mark drawn along a control's edges (three pixels in from each side) stands out
        from what the same pixels show without it: the few strongest pixels decide. */
    float markAlongEdges (const juce::Image& marked, const juce::Image& plain, juce::Rectangle<int> area)
    {
        std::vector<float> ratios;
        const auto inner = area.reduced (3);
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! inner.contains (x, y) && marked.getBounds().contains (x, y))
                    ratios.push_back (ColourContrast::ratio (marked.getPixelAt (x, y), plain.getPixelAt (x, y)));
        std::sort (ratios.begin(), ratios.end(), std::greater<>());
        return ratios.size() > 8 ? ratios[8] : 1.0f;
    }
}

/** The MIDI/Audio devices dialog as the main window opens it, walked with Tab: every control
    that takes the keyboard focus shows a mark along its edges that stands out from what it
    covers. */
TEST (DesktopReadableThemes, DevicesDialogControlsShowTheKeyboardFocus)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    for (int themeId : allThemes)
    {
        Themed theme (themeId);
        SCOPED_TRACE (theme.name);
        TestDeviceManager devices ({ fakeDevice ("Card A") });
        ASSERT_EQ (devices.initialiseDefault(), "");
        devices.midiPorts->createInput ("Keys");
        devices.midiPorts->createOutput ("Synth");

        juce::DialogWindow::LaunchOptions options;
        auto* content = new DevicesDialogContent (devices);
        options.content.setOwned (content);
        options.dialogTitle = "MIDI/Audio Devices";
        options.dialogBackgroundColour = CustomLookAndFeel::instance->findColour (juce::ResizableWindow::backgroundColourId).darker (0.4f);
        options.useNativeTitleBar = true;
        options.resizable = false;
        std::unique_ptr<juce::DialogWindow> dialog (options.create());
        content->fitToContent();
        dialog->setVisible (true);
        ASSERT_TRUE (UserInput::focusWindow (*content));

        const auto picture = [&] { return content->createComponentSnapshot (content->getLocalBounds()).convertedToFormat (juce::Image::ARGB); };
        content->unfocusAllComponents();
        pumpMessages (20);

        const auto plain = picture();

        std::vector<juce::Component*> visited;
        Sheet sheet;
        for (int tab = 0; tab < 30; ++tab)
        {
            UserInput::key (*content, juce::KeyPress (juce::KeyPress::tabKey));
            pumpMessages (20);
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            ASSERT_NE (focused, nullptr) << "Tab gave no control the focus";
            if (std::find (visited.begin(), visited.end(), focused) != visited.end())
                break;
            visited.push_back (focused);
            pumpMessages (20);
            const auto marked = picture();
            if (visited.size() <= 3 || dynamic_cast<juce::Button*> (focused) != nullptr)
                sheet.add (marked);
            const auto what = juce::String (typeid (*focused).name()) + " \"" + focused->getName() + "\"";
            EXPECT_GE (markAlongEdges (marked, plain, content->getLocalArea (focused, focused->getLocalBounds())), markRatio)
                << what << " shows no mark of the keyboard focus";
        }
        theme.write (sheet.sheet, "devices-focus");
        const auto controls = juce::KeyboardFocusTraverser().getAllComponents (dialog.get());
        EXPECT_GE (controls.size(), 9u) << "the boxes, the lists and the button";
        EXPECT_EQ (visited.size(), controls.size()) << "Tab reaches every control, and from the last the first";
    }
}

} // namespace deduvave::test::readable_themes_test
