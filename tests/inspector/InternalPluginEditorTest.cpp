/*
 * Drives a generic editor wrapped around a small test block. The editor asks the block for its
 * inspector rows and, when no other target is given, puts itself in as theirs: an edit goes from
 * the row through the editor to the block, and a change made by the block comes back to the row.
 * The editor refers to its block, so each test declares the block first and it is destroyed last.
 */
#include "inspector/InternalPluginEditor.h"
#include "engine/block/InternalPlugin.h"
#include "inspector/BooleanPropertyComponent.h"
#include "inspector/TextPropertyComponent.h"
#include "PropertyRowsTestSupport.h"

#include <gtest/gtest.h>

namespace deduvave
{
namespace
{

/** A block with two inspector rows, bound to whichever target it is given. */
struct RowsBlock : InternalPlugin, PropertyComponentsExposer
{
    explicit RowsBlock (bool withRows = true)
        : InternalPlugin ("Rows Block", {}, {}, {}, {}, BusesProperties()), hasRows (withRows)
    {
        // Attached before the properties are set, so that the quiet write of enabled below also
        // reaches the Value.
        attachVar ("enabled", enabled);
        setProperty ("title", "first", false);
        setProperty ("enabled", false, false);
    }

    // The member enabled is gone by the time the base class destructors run, so it is detached
    // here.
    ~RowsBlock() override { detachVar ("enabled"); }

    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override
    {
        if (hasRows)
        {
            builder.add (new TextPropertyComponent (target, "title", "Title", 64, false, true));
            builder.add (new BooleanPropertyComponent (enabled, target, "enabled", "Enabled"));
        }

        // Comes after the rows are added, so that their monitors are in the list it is given. It
        // runs for a block without rows as well.
        init (builder.getMonitors());
    }

    juce::Value enabled;
    bool hasRows;
};

// Records the property changes the editor is told of, in order, so a test can see that an edit
// passed through the editor and did not just arrive in the block.
struct RecordingEditor : InternalPluginEditor
{
    using InternalPluginEditor::InternalPluginEditor;

    void onPropertySet (const juce::String& name, const juce::var& value) override
    {
        calls.push_back ({ name, value });
    }

    std::vector<test::RecordingTarget::Call> calls;
};

// Counts deliveries, not sends: a ChangeBroadcaster merges messages sent before the first one is
// delivered into one callback.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override   { ++count; }
    int count = 0;
};

TEST (InternalPluginEditorTest, IsAFixedSizeEditorNamedAfterItsBlock)
{
    RowsBlock block;
    InternalPluginEditor editor (block);
    editor.setSize (120, 80);

    EXPECT_EQ (editor.getExposerName(), "Rows Block Editor");
    EXPECT_EQ (editor.getProcessorProperties(), static_cast<ProcessorWithProperties*> (&block));
    EXPECT_FALSE (editor.isResizable());
    // JUCE keeps the drag corner in this pointer, so null means there is no handle to resize by.
    EXPECT_EQ (editor.resizableCorner, nullptr);
    EXPECT_EQ (&editor.getLookAndFeel(), &InternalPluginEditor::getSharedLookAndFeel());
}

TEST (InternalPluginEditorTest, PaintsTheWindowBackgroundDarker)
{
    RowsBlock block;
    InternalPluginEditor editor (block);
    editor.setSize (40, 30);

    const auto background = InternalPluginEditor::getSharedLookAndFeel()
                                .findColour (juce::ResizableWindow::backgroundColourId);
    // This is the factor of juce::Colour::darker (0.4f), 1 / (1 + 0.4). Each channel is cut to a
    // whole number, so 100 would become 71, and the alpha is kept.
    const auto scale = 1.0f / 1.4f;
    const juce::Colour expected ((juce::uint8) ((float) background.getRed() * scale),
                                 (juce::uint8) ((float) background.getGreen() * scale),
                                 (juce::uint8) ((float) background.getBlue() * scale),
                                 background.getAlpha());
    // Black darkened is still black, and with such a background the pixel checks would prove
    // nothing.
    ASSERT_NE (expected, background);

    const auto image = editor.createComponentSnapshot (editor.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (0, 0), expected);
    EXPECT_EQ (image.getPixelAt (39, 29), expected);
}

TEST (InternalPluginEditorTest, APressOnTheBackgroundSendsAChangeMessage)
{
    RowsBlock block;
    InternalPluginEditor editor (block);
    ChangeCounter counter;
    editor.juce::ChangeBroadcaster::addChangeListener (&counter);

    const auto now = juce::Time::getCurrentTime();
    // The handler is called directly with a made-up event, so no window or real mouse is needed.
    editor.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {},
                                        juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                        0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &editor, &editor, now, {}, now, 1, false));
    EXPECT_EQ (counter.count, 0);   // asynchronous
    EXPECT_TRUE (test::pumpUntil ([&counter] { return counter.count == 1; }));

    // The counter is destroyed before the editor, so it must leave the listener list first.
    editor.juce::ChangeBroadcaster::removeChangeListener (&counter);
}

TEST (InternalPluginEditorTest, ShowsTheBlocksRowsBoundThroughTheEditor)
{
    RowsBlock block;
    RecordingEditor editor (block);

    PropertyListBuilder builder;
    // With a null target the editor binds the rows to itself.
    editor.createPropertyEditors (builder, nullptr);
    ASSERT_EQ (builder.size(), 2);

    auto* title = dynamic_cast<TextPropertyComponent*> (builder[0]);
    ASSERT_NE (title, nullptr);
    EXPECT_EQ (title->getTarget(), static_cast<WithProperties*> (&editor));
    EXPECT_EQ (title->getText(), "first");

    // An edit in the row reaches the block and the editor.
    test::typeInto (*title, "second");
    EXPECT_EQ (block.getProperty ("title").toString(), "second");
    ASSERT_FALSE (editor.calls.empty());
    EXPECT_EQ (editor.calls[0].name, "title");
    EXPECT_EQ (editor.calls[0].value.toString(), "second");

    // A change made by the block refreshes the row.
    block.setProperty ("title", "third");
    // The text row is refreshed within setProperty, so there is no wait here.
    EXPECT_EQ (title->getText(), "third");

    // The toggle writes through the editor too.
    auto* toggle = test::findChild<juce::ToggleButton> (*builder[1]);
    ASSERT_NE (toggle, nullptr);
    // This row writes through a juce::Value, which tells its listeners asynchronously, so the
    // block's property is waited for.
    toggle->setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (test::pumpUntil ([&block] { return (bool) block.getProperty ("enabled"); }));
}

TEST (InternalPluginEditorTest, AnExplicitTargetIsPassedOn)
{
    RowsBlock block;
    InternalPluginEditor editor (block);
    test::RecordingTarget other;

    PropertyListBuilder builder;
    editor.createPropertyEditors (builder, &other);
    ASSERT_EQ (builder.size(), 2);
    // The row is reached through its PropertyMonitor base, which knows the target. An explicit
    // target must replace the editor, not be added to it.
    EXPECT_EQ (dynamic_cast<PropertyMonitor*> (builder[0])->getTarget(), static_cast<WithProperties*> (&other));
}

TEST (InternalPluginEditorTest, ABlockWithoutRowsShowsNone)
{
    RowsBlock block (false);
    InternalPluginEditor editor (block);
    PropertyListBuilder builder;
    editor.createPropertyEditors (builder, nullptr);
    EXPECT_TRUE (builder.isEmpty());
}

} // namespace
} // namespace deduvave
