/*
 * Captures one picture of a plug-in editor, either from a window that is already open or from a
 * temporary instance created asynchronously. Both routes end in the same timer, which draws the
 * component again until the picture has content or the tries run out. The drawing is then scaled
 * and written as a JPEG. Success and failure alike go through finish(), which restores the window,
 * releases the instance and sets the flag that isFinished() reports.
 */
#include "ui/workspace/ThumbnailCapture.h"

#include "ui/workspace/ThumbnailFiles.h"

namespace deduvave
{

ThumbnailCapture::ThumbnailCapture (const juce::PluginDescription& t, juce::AudioPluginFormatManager& formats,
                                    const juce::File& f, juce::Component* openWindow, int titleBar,
                                    std::function<void()> written)
    : type (t), folder (f), window (openWindow), titleBarHeight (titleBar), onWritten (std::move (written))
{
    if (openWindow != nullptr)
    {
        windowWasVisible = openWindow->isVisible();
        openWindow->setVisible (true);
        openWindow->toFront (false);
        startTimer (retryMs);
        return;
    }

    // The capture may be deleted before the instance arrives; the weak reference then reads null
    // and the unused instance is destroyed with the callback's argument.
    formats.createPluginInstanceAsync (type, 44100.0, 512,
        [safe = juce::WeakReference<ThumbnailCapture> (this)] (std::unique_ptr<juce::AudioPluginInstance> made, const juce::String& error)
        {
            if (safe != nullptr)
                safe->instanceCreated (std::move (made), error);
        });
}

ThumbnailCapture::~ThumbnailCapture()
{
    stopTimer();
    // The editor must go before the instance, because it refers to its processor until it is
    // destroyed.
    editor.reset();
    instance.reset();
}

void ThumbnailCapture::instanceCreated (std::unique_ptr<juce::AudioPluginInstance> made, const juce::String& error)
{
    instance = std::move (made);

    if (error.isNotEmpty() || instance == nullptr || ! instance->hasEditor())
        return finish();

    editor.reset (instance->createEditorIfNeeded());
    if (editor == nullptr)
        return finish();

    startTimer (retryMs);
}

void ThumbnailCapture::timerCallback()
{
    auto* source = window != nullptr ? window.getComponent() : static_cast<juce::Component*> (editor.get());

    // A window closed during the capture also leaves source null and ends it. At 25 ms a try, 400
    // tries give up after about 10 seconds.
    if (source == nullptr || ++tries > maxTries)
        return finish();

    auto drawing = source->getWidth() > 0 && source->getHeight() > 0
                     ? source->createComponentSnapshot (source->getLocalBounds(), true, 1.0f)
                     : juce::Image();

    // Returning without finish() keeps the timer running, so the next tick draws again.
    if (! drawing.isValid() || isImageEmpty (drawing))
        return;

    if (window != nullptr)
    {
        // With a drawing 300 high and a title bar of 30, rows 30 to 299 remain. The minimum keeps
        // the height from going negative; a drawing no taller than the bar leaves nothing, and
        // writeThumbnail refuses it.
        const auto t = juce::jmin (drawing.getHeight(), titleBarHeight);
        drawing = drawing.getClippedImage ({ 0, t, drawing.getWidth(), drawing.getHeight() - t });
    }

    if (writeThumbnail (drawing, ThumbnailFiles::fileFor (folder, type)) && onWritten)
        onWritten();

    finish();
}

void ThumbnailCapture::finish()
{
    stopTimer();

    if (auto* w = window.getComponent())
        w->setVisible (windowWasVisible);

    editor.reset();
    instance.reset();
    finished = true;
}

bool ThumbnailCapture::isImageEmpty (const juce::Image& image)
{
    if (! image.isValid())
        return true;

    // Reading pixel (0, 0) relies on the validity check above.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const auto first = pixels.getPixelColour (0, 0);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (pixels.getPixelColour (x, y) != first)
                return false;

    return true;
}

bool ThumbnailCapture::writeThumbnail (const juce::Image& drawing, const juce::File& file)
{
    const auto size = ThumbnailFiles::scaledSize (drawing.getWidth(), drawing.getHeight());
    if (size.isEmpty())
        return false;

    const auto scaled = drawing.rescaled (size.getWidth(), size.getHeight(), juce::Graphics::highResamplingQuality);

    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (1.0f);

    // Rewritten from its start and cut to the new length.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && jpeg.writeImageToStream (scaled, out);
}

} // namespace deduvave
