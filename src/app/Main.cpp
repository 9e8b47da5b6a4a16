#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

class MainWindow final : public juce::DocumentWindow
{
public:
    explicit MainWindow (const juce::String& title)
        : juce::DocumentWindow (title, juce::Colours::black, juce::DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (true);
        setResizable (true, true);
        centreWithSize (1024, 700);
        setVisible (true);
    }

    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
};

class Application final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override    { return "Deduvave Veduroz"; }
    const juce::String getApplicationVersion() override { return "1.5.3"; }
    bool moreThanOneInstanceAllowed() override          { return true; }

    void initialise (const juce::String&) override
    {
        mainWindow = std::make_unique<MainWindow> (getApplicationName());
    }

    void shutdown() override { mainWindow = nullptr; }

private:
    std::unique_ptr<MainWindow> mainWindow;
};

} // namespace deduvave

START_JUCE_APPLICATION (deduvave::Application)
