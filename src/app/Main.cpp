#include "app/PluginHostApp.h"
#include "app/PluginScanChild.h"

JUCE_CREATE_APPLICATION_DEFINE (deduvave::PluginHostApp)

int main (int argc, char* argv[])
{
    deduvave::PluginHostApp::noteProgramStart();
    deduvave::PluginHostApp::ignoreBrokenPipes();

    // A plug-in test in a child process of this program: no application object, no window.
    if (const auto exitCode = deduvave::PluginScanChild::runIfAsked (argc, argv))
        return *exitCode;

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
