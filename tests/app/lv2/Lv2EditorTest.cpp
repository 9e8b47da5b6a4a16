/*
 * Opens the editors of real installed LV2 plug-ins in plug-in windows, runs audio beside them,
 * closes them and opens them once more. Each plug-in gets a rig of its own, is looked up by URI,
 * added to the graph and given a window, which holds either the plug-in's own editor or the
 * generic one. The test checks that this choice agrees with the reason the editor class gives.
 * Audio blocks and the message loop take turns on one thread, and each closing waits until the
 * processor has no active editor.
 */
#include "app/lv2/Lv2PluginEditor.h"
#include "app/lv2/Lv2PluginFormat.h"
#include "app/lv2/Lv2PluginInstance.h"
#include "support/GraphHarness.h"
#include "support/Installed.h"
#include "support/MessagePump.h"
#include "support/ScreenPixels.h"
#include "support/UserInput.h"
#include "ui/windows/PluginWindow.h"
#include "ui/windows/PluginWindowRig.h"

#include <gtest/gtest.h>

using namespace deduvave;
using namespace deduvave::test;

namespace lv2_editor_test
{

// The editors that took the program down: in their idle, called from the host's timer, or (with
// the editor open) through a worker handle that outlived its instance.
TEST (Lv2Editors, OpenRunAndCloseWithoutACrashOrOfferTheGenericEditorWithAReason)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    // scripts/setup installs all but avldrums.lv2, whose soundfont is a 25 MB download: that one
    // is opened where it is installed.
    struct Editor { juce::String uri; bool bySetup; };
    const Editor editors[] { { "http://gareus.org/oss/lv2/fil4#stereo", true }, { "http://gareus.org/oss/lv2/tuna#one", true },
                             { "http://gareus.org/oss/lv2/sisco#Stereo", true }, { "http://gareus.org/oss/lv2/dpl#stereo", true },
                             { "http://gareus.org/oss/lv2/avldrums#BlackPearl", false },
                             { "http://gareus.org/oss/lv2/b_whirl#extended", true }, { "http://drumkv1.sourceforge.net/lv2", true } };

    int tried = 0, ownUi = 0, generic = 0;

    for (auto& [uri, bySetup] : editors)
    {
        SCOPED_TRACE (uri);
        PluginWindowRig rig;
        auto* format = new Lv2PluginFormat();
        rig.f.formats.addFormat (format);
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, uri);

        if (found.isEmpty())
        {
            // A plug-in that is not found fails the test only where the setup script should have
            // installed it; elsewhere it is reported and passed over.
            if (bySetup && installedIsRequired())
                ADD_FAILURE() << uri << " is not installed, though DEDUVAVE_REQUIRE_INSTALLED=1 says scripts/setup installed it";
            std::cout << "[ LV2 UI   ] " << uri << ": not installed" << std::endl;
            continue;
        }

        // Counts the plug-ins found, not the list entries. It also numbers the pictures: the first
        // one found would write lv2-editor-1.png.
        ++tried;
        auto& node = rig.add (*found[0]);
        auto& graph = rig.f.prepareGraph (2, 2, 48000.0, 256);
        graph.rebuildNow();

        auto* window = dynamic_cast<PluginWindow*> (rig.windows->getOrCreatePluginWindow (node, Normal));
        ASSERT_NE (window, nullptr);
        auto* editor = window->getContentComponent();
        ASSERT_NE (editor, nullptr);

        const bool own = dynamic_cast<Lv2PluginEditor*> (editor) != nullptr;
        // The processor belongs to the node and not to the window, so this pointer stays good
        // after the window closes, when it is asked for its active editor.
        auto* plugin = dynamic_cast<Lv2PluginInstance*> (node.getProcessor());
        ASSERT_NE (plugin, nullptr);
        const auto why = Lv2PluginEditor::whyNoOwnUi (*plugin);
        EXPECT_EQ (plugin->hasEditor(), why.isEmpty()) << "a plug-in offers an editor of its own only when it has one to show";

        if (own)
            ++ownUi;
        else
        {
            ++generic;
            EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (editor), nullptr);
            EXPECT_TRUE (why.isNotEmpty()) << "a plug-in shown with the generic editor says why";
        }

        // Audio runs while the editor idles and the worker answers.
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        // 60 blocks of 256 samples are 15360 samples, 0.32 seconds at 48 kHz. Pumping between
        // blocks gives the editor's timers their turn.
        for (int i = 0; i < 60; ++i)
        {
            GraphHarness::render (graph, buffer, midi);
            pumpMessages (20);
        }

        if (own)
        {
            const auto picture = grabScreen (editor->getScreenBounds());
            // The picture is an extra for looking at: a grab that yields no valid image fails
            // nothing.
            if (picture.isValid())
                juce::PNGImageFormat().writeImageToStream (picture, *juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("lv2-editor-" + juce::String (tried) + ".png").createOutputStream());
            EXPECT_GT (editor->getWidth(), 0);
        }

        std::cout << "[ LV2 UI   ] " << uri << ": " << (own ? juce::String ("own editor") : "generic editor (" + why + ")") << std::endl;

        // The first closing goes through the window's own button, the second below through the
        // window manager, so both ways are covered. The window and editor pointers are not to be
        // used after this.
        UserInput::clickCentre (*window->getCloseButton());
        pumpUntil ([&] { return plugin->getActiveEditor() == nullptr; });
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);

        // And once more, as a musician opens it again.
        ASSERT_NE (rig.windows->getOrCreatePluginWindow (node, Normal), nullptr);
        pumpMessages (300);   // the editor runs a while, as a musician would see it
        rig.windows->closeAnyOpenPluginWindows (false);
        // The editor has to be gone before the round ends, since the rig then takes the graph and
        // the processor with it.
        pumpUntil ([&] { return plugin->getActiveEditor() == nullptr; });
    }

    std::cout << "[ LV2 UI   ] " << tried << " editors opened and closed: " << ownUi << " their own, " << generic << " generic" << std::endl;
    // With nothing tried the checks above never ran, so the test reports itself skipped instead of
    // passed.
    if (tried == 0)
        GTEST_SKIP() << "none of the plug-ins is installed";
}

} // namespace lv2_editor_test
