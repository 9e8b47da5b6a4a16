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

    The request runs on a thread of its own: the window goes on answering while the server
    takes its time. The whole request, connection and reply, has totalTimeoutMs, and the reply
    at most maxReplyBytes; past either the check ends and says why. One check at a time: a
    second start while one is under way waits for the first one's answer.

    Threads: start, the answer's alert and destruction on the message thread. The destructor
    cancels a request under way and waits for its thread, which the cancel ends at once. */
class UpdateCheck : private juce::Thread,
                    private juce::Timer,
                    private juce::AsyncUpdater
{
public:
    static constexpr const char* serverKey = "updateServer";
    static constexpr const char* defaultServer = "https://www.deduvave.com";
    static constexpr int totalTimeoutMs = 15000;
    static constexpr int maxReplyBytes = 64 * 1024;

    UpdateCheck();
    ~UpdateCheck() override;

    /** What a reply says, or why there is none. */
    struct Answer
    {
        enum class Kind { connectionError, noAnswerInTime, unexpectedReply, upToDate, newerVersion };
        Kind kind = Kind::connectionError;
        juce::String version, url;   // as the reply writes them
        juce::String problem;        // for an unexpected reply: what was wrong with it
    };

    /** Reads a reply: the first child of the root named "Veduroz" (any case), its first
        "version" and "url" children (whole text). No XML, no product element or a version that
        is not numbers separated by dots: unexpectedReply, saying which. */
    static Answer readReply (const juce::String& replyText, const juce::String& localVersion);

    /** Compares dotted versions number by number after trimming; missing parts count as 0.
        Negative, 0 or positive like strcmp. */
    static int compareVersions (const juce::String& a, const juce::String& b);
    /** Digits separated by single dots, after trimming. */
    static bool isVersion (const juce::String& text);

    /** The request address for the server setting, or an empty URL for a server that is not
        https (or http on this machine). */
    static juce::URL makeRequestUrl (const juce::String& server);

    /** Starts a check and returns at once; its answer comes as one alert associated with the
        component (may be null, or gone by then). Message thread. */
    void start (const juce::String& localVersion, juce::PropertiesFile* settings, juce::Component* associated);

    /** Whether a request is under way. Message thread. */
    bool isChecking() const;

    /** Puts up the alert for an answer; the offer's buttons are "Go to downloads section"
        (result 1) and "Close" (result 0, also Escape). */
    static void showAnswer (const Answer& answer, juce::Component* associated);

    static constexpr int downloadResult = 1;
    static constexpr int closeResult = 0;

    static juce::String offerText (const Answer& answer);

private:
    void run() override;
    void timerCallback() override;
    void handleAsyncUpdate() override;

    /** The request's thread: the reply, or why there is none. */
    Answer fetch();

    juce::URL requestUrl;                                  // set before the thread starts
    juce::String localVersion;
    juce::Component::SafePointer<juce::Component> associated;

    juce::CriticalSection lock;                            // guards the three below
    juce::WebInputStream* stream = nullptr;                // the request's, while it is open
    bool cancelled = false, timedOut = false;
    Answer answer;                                         // handed over by the request's thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateCheck)
};

} // namespace deduvave
