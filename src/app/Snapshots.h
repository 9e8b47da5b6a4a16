#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace deduvave
{

/** Whether an image looks blank: up to max (40, (w + h) * 0.02) pixels read at random places;
    it is not blank as soon as a pixel differs from the one read before it while neither of the
    two is transparent black or transparent white. A null image is blank. Any thread. */
bool isImageEmpty (const juce::Image& image);

/** The thumbnail maker: paints block editors, or shows a plug-in editor in a small window of
    its own and captures it from the screen, scales the picture by the size rule and writes it
    as a JPEG into the thumbnails folder; reads thumbnails back for the browser and the
    plug-in manager.

    File names: "com.deduvave.veduroz." + the type's identifier string + ".jpg" for a hosted
    plug-in, "com.deduvave.veduroz." + kind + "-" + name + ".jpg" for a painted component
    (blocks use the kind "Internal"), always in legal file-name form, so a plug-in named
    "In/Out" or "../x" can never write outside the folder.

    Threads: the painted capture and loadPluginImage on the message thread; the capture of a
    plug-in instance on any other thread (it waits for the message thread); the flags anywhere. */
class Snapshots
{
public:
    Snapshots();
    ~Snapshots();

    //==============================================================================
    /** Where thumbnails go (the data folder); empty until set, and then nothing is written. */
    void setThumbnailsFolder (const juce::File& folder);
    juce::File getThumbnailsFolder() const;

    /** On: hosted-plug-in formats capture an editor thumbnail of every plug-in they scan. */
    void setThumbnailFlag (bool on) noexcept     { thumbnailFlag = on; }
    bool getThumbnailFlag() const noexcept       { return thumbnailFlag; }

    /** On while a scan of the plug-in manager runs; the block browser keeps its rows then. */
    void setScanFlag (bool on) noexcept          { scanFlag = on; }
    bool getScanFlag() const noexcept            { return scanFlag; }

    //==============================================================================
    /** Paints the component at scale 1 and writes "<kind>-<name>" at once; a component with no
        area writes nothing. Message thread. */
    void createSnapshot (juce::Component& component, const juce::String& name, const juce::String& kind);

    /** Shows the instance's editor in the capture window, captures it from the screen until it
        is not blank (up to the capture retries, each after a turn of the message thread, where
        the editor paints: about 10 s on an idle machine, longer on a loaded one) and writes its
        thumbnail. Returns once the editor is
        gone again and, with waitForFile, once the file is written or the capture gave up.
        The instance must stay alive until this returns. Never from the message thread: it
        would wait for itself, so there it asserts and does nothing.

        Fails, saying why, when no thumbnail was or will be written; a blank capture and a file
        that cannot be written are known only with waitForFile. */
    juce::Result createSnapshot (juce::AudioPluginInstance& instance, bool waitForFile);

    /** The thumbnail of a type (its identifier-string file first, else its "Internal-" file),
        or a null image. Message thread. */
    juce::Image loadPluginImage (const juce::PluginDescription& description) const;

    /** The file loadPluginImage would read, whether it exists or not. */
    juce::File findThumbnailFile (const juce::PluginDescription& description) const;

    /** The capture window reads pixels from the screen, so it has to be shown while captures
        may come: shown at 1 x 1 in black, or hidden. Post to the message thread; any thread. */
    void showSnapshotsWindow();
    void hideSnapshotsWindow();

    /** Makes (or remakes) the capture window, hidden at 1 x 1; removes it with null. Message thread. */
    void createCaptureWindow();
    void deleteCaptureWindow();
    juce::Component* getCaptureWindow() const noexcept { return captureWindow.get(); }

    //==============================================================================
    /** The size rule: the shorter side becomes 160 px while it is at most 800 px, the picture
        shrinks to a fifth beyond that. Empty for an image with no area. */
    static juce::Rectangle<int> thumbnailSize (int width, int height);

    /** "com.deduvave.veduroz." + identifier + ".jpg" in legal file-name form. */
    static juce::String fileNameForPlugin (const juce::PluginDescription& description);
    /** "com.deduvave.veduroz." + kind + "-" + name + ".jpg", separators removed, legal form. */
    static juce::String fileNameForComponent (const juce::String& name, const juce::String& kind);

    /** Scales by the size rule and writes a JPEG at quality 1.0, replacing the file. False when
        the image has no area or the file cannot be written. Any thread. */
    static bool writeThumbnail (const juce::Image& image, const juce::File& file);

    /** How often a blank capture is taken again: every 25 ms and once the message thread has
        had a turn since the last, 400 times by default (~10 s on an idle machine). */
    static constexpr int captureIntervalMs = 25;
    void setCaptureRetries (int retries) noexcept   { captureRetries = retries; }
    int getCaptureRetries() const noexcept          { return captureRetries; }

private:
    struct Capture;
    class CaptureJob;
    void startCapture (std::shared_ptr<Capture>);
    void finishCapture (std::shared_ptr<Capture>);

    // Made for the first capture and gone with the capture window: an idle pool thread still
    // wakes twice a second.
    std::unique_ptr<juce::ThreadPool> pool;
    std::unique_ptr<juce::ResizableWindow> captureWindow;
    mutable juce::CriticalSection folderLock;
    juce::File thumbnailsFolder;
    std::atomic<bool> thumbnailFlag { false }, scanFlag { false };
    std::atomic<int> captureRetries { 400 };
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Snapshots)
};

} // namespace deduvave
