// The script window along the user's path: the code shown, an error compiled and seen in the
// window and the block, mended, compiled and running. The picture is build/look/lua_script_editor.png.
#include "blocks/lua/LuaRizeviderJuceAudioProcessor.h"
#include "blocks/lua/LuaRizeviderJuceAudioProcessorEditor.h"
#include "look/CustomLookAndFeel.h"
#include "look/LookTestSupport.h"
#include "support/FamilyRig.h"
#include "support/MessagePump.h"

#include <iostream>

namespace deduvave::test::lua_script_editor_test
{
namespace
{

TEST (LuaScriptEditor, CompilingFromTheWindowChangesWhatTheBlockDoesAndShowsErrors)
{
    CustomLookAndFeel::create();
    TempSettings settings;
    CustomLookAndFeel::instance->setTheme (cyanTheme, settings.settings);
    juce::LookAndFeel::setDefaultLookAndFeel (CustomLookAndFeel::instance);
    {
        FamilyRig rig ("LUA Script");
        auto& block = rig.blockAs<LuaRizeviderJuceAudioProcessor>();
        std::unique_ptr<juce::AudioProcessorEditor> window (block.createEditor());
        auto* editor = dynamic_cast<LuaRizeviderJuceAudioProcessorEditor*> (window.get());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getDocument().getAllContent(), LuaRizeviderJuceAudioProcessor::defaultScript);
        EXPECT_EQ (editor->getStatusText(), "running");

        editor->getDocument().replaceAllContent ("function plugin_processBlock (n)\n  for i = 0, n - 1 do audio_set (0, i, 0.5 *) end\nend\n");
        editor->compile();
        EXPECT_TRUE (editor->getStatusText().startsWith ("script stopped: ")) << editor->getStatusText();
        EXPECT_TRUE (editor->getShownLog().contains ("unexpected symbol")) << editor->getShownLog();
        EXPECT_EQ (block.getCustomActions().labelHook(), editor->getStatusText());

        editor->getDocument().replaceAllContent ("-- half the level on the left\n"
                                                 "function plugin_processBlock (n)\n"
                                                 "  for i = 0, n - 1 do audio_set (0, i, 0.5 * audio_get (0, i)) end\n"
                                                 "end\n"
                                                 "print ('ready')\n");
        editor->compile();
        EXPECT_EQ (editor->getStatusText(), "running");
        EXPECT_TRUE (editor->getShownLog().endsWith (" - ready")) << editor->getShownLog();

        rig.source->setLevel (0, 0.5f);
        rig.render (rig.setup.preparedBlockSize() * 2);
        EXPECT_FLOAT_EQ (rig.audioOut (0).back(), 0.25f);

        pumpMessages (20);
        const auto image = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
        EXPECT_EQ (image.getPixelAt (window->getWidth() - 2, 2),
                   CustomLookAndFeel::instance->findColour (juce::ResizableWindow::backgroundColourId).darker (0.4f));
        const auto file = getPictureFolder().getChildFile ("lua_script_editor.png");
        ASSERT_TRUE (writePng (image, file));
        std::cout << "[ lua script editor ] " << file.getFullPathName() << std::endl;
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    pumpMessages (5);
    CustomLookAndFeel::releaseSharedInstance();
}

} // namespace
} // namespace deduvave::test
