#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <lilv/lilv.h>
#include <lv2/ui/ui.h>
#include <lv2/data-access/data-access.h>
#include <suil/suil.h>

#include <vector>

namespace deduvave
{

class Lv2PluginInstance;

/** The editor of an LV2 plug-in: its own X11 UI embedded in the window, driven through suil, or
    the generic editor when it has no UI this host can embed (GTK and Qt UIs need a toolkit
    this host is not) or its UI cannot be made.

    Port values go both ways: what the UI writes becomes the parameter's value or a message to
    the plug-in's atom port; the plug-in's outputs and parameter changes reach the UI on a timer,
    which also calls the UI's idle function, only while the editor shows. The UI is destroyed
    before the editor, and so before the instance. Message thread. */
class Lv2PluginEditor : public juce::AudioProcessorEditor,
                        private juce::Timer
{
public:
    /** The plug-in's own UI when it has an embeddable one, else the generic editor. */
    static juce::AudioProcessorEditor* create (Lv2PluginInstance&);

    /** Why the plug-in's own UI is not offered (empty: it is). */
    static juce::String whyNoOwnUi (Lv2PluginInstance&);

    ~Lv2PluginEditor() override;

    void resized() override;

private:
    explicit Lv2PluginEditor (Lv2PluginInstance&);

    bool open (const LilvUI*, const LilvNode* uiType);
    bool makeUi();
    void timerCallback() override;
    void sendPortValues (bool all);

    static const LilvUI* findUi (Lv2PluginInstance&, LilvUIs*& uis, const LilvNode** uiType, juce::String& why);
    static void write (SuilController, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer);
    static uint32_t index (SuilController, const char* symbol);
    static int resizeUi (LV2UI_Feature_Handle, int width, int height);

    Lv2PluginInstance& plugin;
    juce::XEmbedComponent embedded { true, true };
    SuilHost* host = nullptr;
    SuilInstance* ui = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    bool idling = false, uiFailed = false;
    juce::String uiStrings[5];   // plug-in, UI, UI type, bundle, binary
    std::vector<float> lastSent;

    LV2UI_Resize resizeData { this, resizeUi };
    LV2UI_Port_Map portMapData { this, index };
    LV2_Extension_Data_Feature dataAccess { nullptr };
    std::vector<LV2_Feature> features;
    std::vector<const LV2_Feature*> featureList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lv2PluginEditor)
};

} // namespace deduvave
