// An empty JUCE window and nothing else: what JUCE itself costs while a window sits on the
// desktop (its peer's frame timer, its message loop). scripts/measure-idle --floor measures it
// the way it measures the application, so that the application's own idle cost can be told
// from the floor under it.
//   deduvave_empty_window --quit-after-ms=40000
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class EmptyWindowApp final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override    { return "Empty window"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override           { return true; }

    void initialise (const juce::String& commandLine) override
    {
        window = std::make_unique<juce::DocumentWindow> ("Empty window", juce::Colours::darkgrey,
                                                         juce::DocumentWindow::allButtons);
        window->setUsingNativeTitleBar (true);
        window->setResizable (true, false);
        window->centreWithSize (1000, 700);
        window->setVisible (true);

        // A sleeping thread ends the run, so that no timer of ours ticks beside JUCE's.
        const auto quitAfter = commandLine.fromFirstOccurrenceOf ("--quit-after-ms=", false, false).getIntValue();
        if (quitAfter > 0)
            quitter = std::make_unique<Quitter> (quitAfter);
    }

    void shutdown() override
    {
        quitter.reset();
        window.reset();
    }

private:
    struct Quitter final : juce::Thread
    {
        explicit Quitter (int ms) : juce::Thread ("quitter"), delayMs (ms) { startThread(); }
        ~Quitter() override { stopThread (2000); }

        void run() override
        {
            if (! wait (delayMs))
                juce::MessageManager::callAsync ([] { quit(); });
        }

        const int delayMs;
    };

    std::unique_ptr<juce::DocumentWindow> window;
    std::unique_ptr<Quitter> quitter;
};
}

START_JUCE_APPLICATION (EmptyWindowApp)
