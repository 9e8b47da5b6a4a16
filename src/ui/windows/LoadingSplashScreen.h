#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace deduvave
{

/** The window shown while the application starts: a picture with the start-up's progress
    lines drawn over it, newest at the bottom. A line written from a worker thread holds that
    thread until the splash has painted it (at most waitLimitMs, so a splash that can no longer
    paint never stops the start-up). Every paint signals the start-up event.

    Deletes itself once deleteAfterDelay's time has passed (or at shut-down). */
class LoadingSplashScreen : public juce::SplashScreen
{
public:
    static constexpr int pictureWidth = 594, pictureHeight = 396;
    static constexpr int maxLines = 12;
    static constexpr int waitLimitMs = 500;

    /** The event must outlive the splash (the application deletes a splash still alive at shut-down). */
    LoadingSplashScreen (const juce::String& title, juce::WaitableEvent& startupEvent);
    ~LoadingSplashScreen() override;

    /** Adds a progress line; any thread (see above). On the message thread it runs the message
        loop for 22 ms, so the line shows before the call returns. */
    void reportProgress (const juce::String& text, bool bold = false, int lineCount = 1);

    /** Adds a progress line and repaints, without waiting for the paint. Message thread: for a
        line that a worker handed over as a message. */
    void addLine (const juce::String& text);

    /** The lines written so far, oldest first. */
    juce::StringArray getLines() const;

    void paint (juce::Graphics& g) override;

    /** The picture behind the lines, drawn here. */
    static juce::Image createPicture();

private:
    struct Line
    {
        juce::String text;
        bool bold;
        int lineCount;
    };

    juce::WaitableEvent& startupEvent;
    juce::CriticalSection linesLock;
    std::vector<Line> lines;   // newest first

    JUCE_DECLARE_WEAK_REFERENCEABLE (LoadingSplashScreen)
};

} // namespace deduvave
