/*
 * Opens plug-in windows through PluginWindowRig, draws them into images and checks by counting
 * colours that something was painted. Each window is also saved as a PNG for a person to look at,
 * so the checks can stay coarse: three colours in the title bar, two in the content. The look
 * under test is set as JUCE's default before the rig exists and taken back after the rig has gone.
 */
#include "ui/windows/PluginWindowRig.h"
#include "support/MessagePump.h"
#include "look/CustomLookAndFeel.h"
#include "look/LookTestSupport.h"

using namespace deduvave;
using namespace deduvave::test;

namespace
{
/** The distinct colours of a rectangle of the image, up to a limit. */
int coloursIn (const juce::Image& image, juce::Rectangle<int> area, int limit = 8)
{
    juce::Array<juce::uint32> seen;
    // Both loops test the limit, so the scan stops as soon as enough colours are found. That also
    // keeps the linear search in seen short, at most 8 entries by default.
    for (int y = area.getY(); y < area.getBottom() && seen.size() < limit; ++y)
        for (int x = area.getX(); x < area.getRight() && seen.size() < limit; ++x)
            seen.addIfNotAlreadyThere (image.getPixelAt (x, y).getARGB());
    return seen.size();
}
}

TEST (PluginWindowLook, EachKindOfWindowIsDrawnInTheSystemsLook)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    CustomLookAndFeel look;
    // JUCE keeps just a pointer to the default look. The inner block ends the rig and its windows
    // before the default is reset, and the reset comes before look itself is destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    {
        PluginWindowRig rig;
        auto* node = rig.addProcessor (std::make_unique<EditorTestProcessor> (juce::StringArray { "Soft pad", " ", "Bright lead", "Bass" }, true)).first;
        node->getProcessor()->setCurrentProgram (2);

        std::vector<std::pair<GraphNode*, juce::String>> shown { { node, "test-processor" }, { &rig.addBlock ("MIDI Velocity Amplifier"), "block" } };
        if (auto zam = rig.zamPlugin ("ZamComp"))
            shown.push_back ({ &rig.add (*zam), "zam" });

        for (auto& [n, label] : shown)
        {
            for (auto type : { Normal, Generic, Programs, IO })
            {
                SCOPED_TRACE (label + " " + getPluginGUITypeName (type));
                auto* window = rig.windows->getOrCreatePluginWindow (*n, type);
                ASSERT_NE (window, nullptr);
                deliverPendingMessages();

                const auto image = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
                EXPECT_TRUE (writePng (image, getPictureFolder().getChildFile ("plugin-window-" + label + "-"
                                                                               + getPluginGUITypeName (type) + ".png")));

                // A title bar with its buttons and title, and an editor below it.
                const auto bar = window->getTitleBarArea();
                EXPECT_GT (bar.getHeight(), 0);
                EXPECT_GE (coloursIn (image, bar), 3);
                // A hosted plug-in draws its own editor into a native window no snapshot sees.
                const bool nativeView = type == Normal && n->isHostedPlugin();
                // With no programs to list, the Programs content may be one flat colour, so the
                // two-colour check is left out there.
                if (! nativeView && (type != Programs || n->getProcessor()->getNumPrograms() > 0))
                {
                    EXPECT_GE (coloursIn (image, window->getContentComponent()->getBoundsInParent()), 2);
                }
                window->closeButtonPressed();
            }
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
