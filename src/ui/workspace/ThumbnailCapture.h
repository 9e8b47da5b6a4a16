#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>

namespace deduvave
{

/** One "Recreate thumbnail": draws a type's editor and writes it as the type's thumbnail.

    With an open editor window, the window is shown, drawn and given back its visibility;
    otherwise a temporary instance is made at 44100 Hz and 512 samples and its editor drawn.
    Every step is a short job on the message thread (instance creation goes through the
    format manager's asynchronous call, drawing through a 25 ms timer), so the user interface
    never waits: a blank drawing is retried at most `maxTries` times, after which the capture
    gives up and the row keeps its tile. A type without an editor gets no thumbnail.
    Message thread. */
class ThumbnailCapture : private juce::Timer
{
public:
    static constexpr int retryMs = 25;
    static constexpr int maxTries = 400;

    /** `openWindow` may be null; `titleBarHeight` is cut off its drawing. `onWritten` runs
        after the file was written, and only then. */
    ThumbnailCapture (const juce::PluginDescription& type, juce::AudioPluginFormatManager& formatManager,
                      const juce::File& folder, juce::Component* openWindow, int titleBarHeight,
                      std::function<void()> onWritten);
    ~ThumbnailCapture() override;

    bool isFinished() const noexcept     { return finished; }
    int getTries() const noexcept        { return tries; }

    /** True when every pixel has the colour of the first (nothing was drawn). */
    static bool isImageEmpty (const juce::Image&);
    /** Writes the drawing, scaled to thumbnail size, as a JPEG of the highest quality. */
    static bool writeThumbnail (const juce::Image& drawing, const juce::File& file);

private:
    void timerCallback() override;
    void instanceCreated (std::unique_ptr<juce::AudioPluginInstance>, const juce::String& error);
    void finish();

    const juce::PluginDescription type;
    const juce::File folder;
    juce::Component::SafePointer<juce::Component> window;
    const int titleBarHeight;
    bool windowWasVisible = false;
    std::function<void()> onWritten;

    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    int tries = 0;
    bool finished = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ThumbnailCapture)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThumbnailCapture)
};

} // namespace deduvave
