#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_data_structures/juce_data_structures.h>

namespace deduvave
{

/** "Check for update": asks the maker's server for "/SoftwareVersions.xml", compares the
    version it names for this product with ours and either says that ours is current or
    offers to open the download page.

    The server is the setting "updateServer" (default https://www.deduvave.com); plain http
    is accepted only for a server on this machine (127.0.0.1, localhost), so a reply from the
    network always comes over HTTPS. The page offered is opened only when it is a plain
    http(s) address (DesktopLauncher), never through a shell. Escape or "Close" dismiss the
    offer without opening anything.

    Message thread; the request waits at most requestTimeoutMs. */
class UpdateCheck
{
public:
    static constexpr const char* serverKey = "updateServer";
    static constexpr const char* defaultServer = "https://www.deduvave.com";
    static constexpr int requestTimeoutMs = 10000;

    /** What a reply says. */
    struct Answer
    {
        enum class Kind { connectionError, upToDate, newerVersion };
        Kind kind = Kind::connectionError;
        juce::String version, url;   // as the reply writes them
    };

    /** Reads a reply: the first child of the root named "Veduroz" (any case), its first
        "version" and "url" children (whole text). No root, no product element or a version
        that is not numbers separated by dots: connectionError. */
    static Answer readReply (const juce::String& replyText, const juce::String& localVersion);

    /** Compares dotted versions number by number after trimming; missing parts count as 0.
        Negative, 0 or positive like strcmp. */
    static int compareVersions (const juce::String& a, const juce::String& b);
    /** Digits separated by single dots, after trimming. */
    static bool isVersion (const juce::String& text);

    /** The request address for the server setting, or an empty URL for a server that is not
        https (or http on this machine). */
    static juce::URL makeRequestUrl (const juce::String& server);

    /** Runs the check: the request, then one alert associated with the component (may be null). */
    static void run (const juce::String& localVersion, juce::PropertiesFile* settings, juce::Component* associated);

    /** Puts up the alert for an answer; the offer's buttons are "Go to downloads section"
        (result 1) and "Close" (result 0, also Escape). */
    static void showAnswer (const Answer& answer, juce::Component* associated);

    static constexpr int downloadResult = 1;
    static constexpr int closeResult = 0;

    static juce::String offerText (const Answer& answer);
};

} // namespace deduvave
