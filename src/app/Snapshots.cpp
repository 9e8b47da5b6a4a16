#include "app/Snapshots.h"
#include "ui/workspace/ThumbnailFiles.h"

#include <cmath>
#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

namespace
{
    const juce::String filePrefix = "com.deduvave.veduroz.";

    juce::String withoutSeparators (const juce::String& text)
    {
        return text.removeCharacters ("\\/");
    }

    bool isTransparentBlackOrWhite (juce::Colour c) noexcept
    {
        const auto argb = c.getARGB();
        return argb == 0x00000000u || argb == 0x00ffffffu;
    }
}

bool isImageEmpty (const juce::Image& image)
{
    juce::Random random;
    random.setSeedRandomly();

    const int w = image.isValid() ? image.getWidth() : 0;
    const int h = image.isValid() ? image.getHeight() : 0;
    const int samples = (int) juce::jmax ((double) (w + h) * 0.02, 40.0);

    juce::Colour previous (0x00000000u);

    for (int i = 0; i < samples; ++i)
    {
        const auto pixel = (w > 0 && h > 0) ? image.getPixelAt (random.nextInt (w), random.nextInt (h))
                                            : juce::Colour (0x00000000u);

        if (pixel.getARGB() != previous.getARGB()
             && ! isTransparentBlackOrWhite (pixel) && ! isTransparentBlackOrWhite (previous))
            return false;

        previous = pixel;
    }

    return true;
}

//==============================================================================
/** One capture of a plug-in editor, shared by the waiting caller, the setup and clean-up jobs
    on the message thread and the capture job on the pool. */
struct Snapshots::Capture
{
    juce::AudioPluginInstance* instance = nullptr;
    juce::String identifier;
    juce::File file;
    bool waitForFile = false;

    std::unique_ptr<juce::AudioProcessorEditor> editor;   // message thread only
    void* nativeHandle = nullptr;                          // set on the message thread before the job starts

    // Why no thumbnail came: each written before the flag the caller reads it after, the
    // editor's on the message thread before editorGone, the file's by the job before fileDone.
    juce::String failure, fileFailure;

    void fail (const juce::String& why)
    {
        if (failure.isEmpty())
            failure = why;
    }

    std::atomic<bool> editorGone { false }, fileDone { false }, abandon { false };
};

class Snapshots::CaptureJob : public juce::ThreadPoolJob
{
public:
    CaptureJob (Snapshots& owner, std::shared_ptr<Capture> c)
        : juce::ThreadPoolJob ("thumbnail capture"), snapshots (owner), capture (std::move (c)) {}

    JobStatus runJob() override
    {
        auto image = takeFirstImage();

        // Each attempt waits for the message thread's next turn as well: the editor paints there
        // (and a plug-in's own view is driven from there), so on a loaded machine the attempts
        // stretch with the editor's chances to draw instead of running out before it could.
        for (int attempt = 0; attempt < snapshots.getCaptureRetries() && isImageEmpty (image) && ! stopping(); ++attempt)
        {
            juce::Thread::sleep (captureIntervalMs);
            waitForMessageLoopTurn();
            image = snapshot();
        }

        // The editor goes before the file is written: the caller may go on meanwhile.
        auto token = std::weak_ptr<bool> (snapshots.alive);
        auto* owner = &snapshots;
        juce::MessageManager::callAsync ([token, owner, c = capture]
        {
            if (token.lock() != nullptr)
                owner->finishCapture (c);
            else
                { c->editor.reset(); c->editorGone = true; }
        });

        if (isImageEmpty (image))
            capture->fileFailure = stopping() ? "the scan was cancelled" : "its editor showed nothing but a blank picture";
        else if (! writeThumbnail (image, capture->file))
            capture->fileFailure = "the picture could not be written to " + capture->file.getFullPathName();

        // A capture that gave up on a blank picture still ends the wait.
        capture->fileDone = true;
        return jobHasFinished;
    }

private:
    bool stopping() const { return shouldExit() || capture->abandon.load(); }

    /** Until the message thread has run what was posted before now, the job is told to stop, or
        as long as all the attempts would take on an idle machine (a message thread held that
        long by something else does not hold the capture for ever). */
    void waitForMessageLoopTurn() const
    {
        auto turned = std::make_shared<juce::WaitableEvent>();
        juce::MessageManager::callAsync ([turned] { turned->signal(); });

        for (int waited = 0; waited < snapshots.getCaptureRetries() && ! stopping(); ++waited)
            if (turned->wait (captureIntervalMs))
                return;
    }

    juce::Image snapshot() const
    {
        return capture->nativeHandle != nullptr ? juce::createSnapshotOfNativeWindow (capture->nativeHandle)
                                                : juce::Image();
    }

    juce::Image takeFirstImage() const
    {
        // The first picture after mapping is often not drawn yet: it only proves the window is there.
        for (int attempt = 0; attempt < snapshots.getCaptureRetries() && ! stopping(); ++attempt)
        {
            if (snapshot().isValid())
                break;
            juce::Thread::sleep (captureIntervalMs);
        }

        return snapshot();
    }

    Snapshots& snapshots;
    std::shared_ptr<Capture> capture;
};

//==============================================================================
Snapshots::Snapshots() = default;

Snapshots::~Snapshots()
{
    // The jobs stop first: they read the liveness token this then drops.
    pool.reset();
    alive.reset();
    captureWindow.reset();
}

void Snapshots::setThumbnailsFolder (const juce::File& folder)
{
    const juce::ScopedLock sl (folderLock);
    thumbnailsFolder = folder;
}

juce::File Snapshots::getThumbnailsFolder() const
{
    const juce::ScopedLock sl (folderLock);
    return thumbnailsFolder;
}

//==============================================================================
juce::Rectangle<int> Snapshots::thumbnailSize (int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};

    const double w5 = width / 5.0, h5 = height / 5.0;
    const double s = juce::jmin (w5, h5, 160.0);
    return { (int) (w5 * 160.0 / s), (int) (std::floor (h5) * 160.0 / s) };
}

juce::String Snapshots::fileNameForPlugin (const juce::PluginDescription& description)
{
    return juce::File::createLegalFileName (filePrefix + withoutSeparators (description.createIdentifierString()) + ".jpg");
}

juce::String Snapshots::fileNameForComponent (const juce::String& name, const juce::String& kind)
{
    return juce::File::createLegalFileName (filePrefix + withoutSeparators (kind) + "-" + withoutSeparators (name) + ".jpg");
}

bool Snapshots::writeThumbnail (const juce::Image& image, const juce::File& file)
{
    const auto size = thumbnailSize (image.getWidth(), image.getHeight());

    if (size.isEmpty() || file == juce::File() || ! file.getParentDirectory().isDirectory())
        return false;

    const auto scaled = image.rescaled (size.getWidth(), size.getHeight(), juce::Graphics::mediumResamplingQuality);

    juce::FileOutputStream out (file, 16384);
    if (! out.openedOk())
        return false;

    out.setPosition (0);
    out.truncate();

    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (1.0f);
    const bool written = jpeg.writeImageToStream (scaled, out);
    out.flush();
    return written && out.getStatus().wasOk();
}

//==============================================================================
void Snapshots::createSnapshot (juce::Component& component, const juce::String& name, const juce::String& kind)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto folder = getThumbnailsFolder();
    if (folder == juce::File() || component.getWidth() <= 0 || component.getHeight() <= 0)
        return;

    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    writeThumbnail (image, folder.getChildFile (fileNameForComponent (name, kind)));
}

juce::Result Snapshots::createSnapshot (juce::AudioPluginInstance& instance, bool waitForFile)
{
    if (ThreadChecks::isMessageThread())
    {
        jassertfalse;   // it would wait for itself
        return juce::Result::fail ("no editor is captured on the message thread");
    }

    auto capture = std::make_shared<Capture>();
    capture->instance = &instance;
    capture->identifier = instance.getPluginDescription().createIdentifierString();
    capture->waitForFile = waitForFile;

    const auto folder = getThumbnailsFolder();
    if (folder == juce::File())
        return juce::Result::fail ("no thumbnails folder is set");
    capture->file = folder.getChildFile (fileNameForPlugin (instance.getPluginDescription()));

    auto token = std::weak_ptr<bool> (alive);
    juce::MessageManager::callAsync ([token, this, capture]
    {
        if (token.lock() != nullptr)
            startCapture (capture);
        else
            { capture->fail ("the scan was cancelled"); capture->editorGone = true; capture->fileDone = true; }
    });

    // The caller's exit request cuts the retries short; the editor must still go before the
    // instance may, so the wait goes on until the clean-up has run.
    auto* thread = juce::Thread::getCurrentThread();
    auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();

    while (! (capture->editorGone && (! waitForFile || capture->fileDone)))
    {
        if ((thread != nullptr && thread->threadShouldExit()) || (job != nullptr && job->shouldExit()))
            capture->abandon = true;

        juce::Thread::yield();
        juce::Thread::sleep (captureIntervalMs);
    }

    if (capture->failure.isNotEmpty())
        return juce::Result::fail (capture->failure);
    if (waitForFile && capture->fileFailure.isNotEmpty())
        return juce::Result::fail (capture->fileFailure);
    return juce::Result::ok();
}

void Snapshots::startCapture (std::shared_ptr<Capture> capture)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (capture->abandon || captureWindow == nullptr)
    {
        capture->fail (capture->abandon ? "the scan was cancelled" : "there is no window to capture its editor in");
        capture->editorGone = true;
        capture->fileDone = true;
        return;
    }

    capture->editor.reset (capture->instance->createEditorIfNeeded());

    if (capture->editor == nullptr)
    {
        capture->fail ("its editor could not be opened");
        capture->editorGone = true;
        capture->fileDone = true;
        return;
    }

    captureWindow->setContentNonOwned (capture->editor.get(), true);
    capture->editor->setVisible (true);
    captureWindow->setVisible (true);
    captureWindow->centreWithSize (captureWindow->getWidth(), captureWindow->getHeight());

    if (capture->editor->getWidth() <= 0 || capture->editor->getHeight() <= 0)
    {
        // Nothing to capture: no thumbnail, and the editor goes at once.
        capture->fail ("its editor has no size");
        capture->fileDone = true;
        finishCapture (capture);
        return;
    }

    capture->nativeHandle = captureWindow->getWindowHandle();
    if (pool == nullptr)
        pool = std::make_unique<juce::ThreadPool> (1);
    pool->addJob (new CaptureJob (*this, capture), true);
}

void Snapshots::finishCapture (std::shared_ptr<Capture> capture)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (captureWindow != nullptr)
    {
        captureWindow->clearContentComponent();
        captureWindow->setSize (1, 1);
    }

    capture->editor.reset();   // before the caller may delete the instance
    capture->editorGone = true;
}

//==============================================================================
juce::File Snapshots::findThumbnailFile (const juce::PluginDescription& description) const
{
    const auto folder = getThumbnailsFolder();
    if (folder == juce::File())
        return {};

    auto file = folder.getChildFile (fileNameForPlugin (description));
    if (! file.existsAsFile())
        file = folder.getChildFile (fileNameForComponent (description.name, "Internal"));
    return file;
}

juce::Image Snapshots::loadPluginImage (const juce::PluginDescription& description) const
{
    return ThumbnailFiles::read (findThumbnailFile (description));
}

//==============================================================================
void Snapshots::createCaptureWindow()
{
    JUCE_ASSERT_MESSAGE_THREAD
    captureWindow.reset();
    captureWindow = std::make_unique<juce::ResizableWindow> (juce::String(), juce::Colours::black, true);
    captureWindow->setOpaque (true);
    captureWindow->setSize (1, 1);
    captureWindow->setVisible (false);
}

void Snapshots::deleteCaptureWindow()
{
    JUCE_ASSERT_MESSAGE_THREAD
    pool.reset();   // its jobs end first
    captureWindow.reset();
}

void Snapshots::showSnapshotsWindow()
{
    auto token = std::weak_ptr<bool> (alive);
    juce::MessageManager::callAsync ([token, this]
    {
        if (token.lock() == nullptr || captureWindow == nullptr)
            return;
        captureWindow->setBackgroundColour (juce::Colours::black);
        captureWindow->setVisible (true);
        captureWindow->setSize (1, 1);
    });
}

void Snapshots::hideSnapshotsWindow()
{
    auto token = std::weak_ptr<bool> (alive);
    juce::MessageManager::callAsync ([token, this]
    {
        if (token.lock() == nullptr || captureWindow == nullptr)
            return;
        captureWindow->setSize (1, 1);
        captureWindow->setVisible (false);
    });
}

} // namespace deduvave
