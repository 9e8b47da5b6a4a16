/*
 * Fetches a small XML list of versions, compares the version in it with the running one and tells
 * the user the outcome in an alert. start prepares the address and launches the thread, whose run
 * stores fetch's answer and triggers an async update; handleAsyncUpdate then picks that answer up
 * on the message thread and shows it. The timer enforces the time limit from outside by cancelling
 * the stream the thread is waiting on. The flags, the stream pointer and the stored answer are
 * shared by the two threads and touched only under the lock.
 */
#include "app/UpdateCheck.h"
#include "app/DesktopLauncher.h"

namespace deduvave
{

namespace
{
    juce::XmlElement* firstChildNamedIgnoringCase (const juce::XmlElement& parent, const juce::String& name)
    {
        for (auto* child : parent.getChildIterator())
            if (child->getTagName().equalsIgnoreCase (name))
                return child;
        return nullptr;
    }
}

bool UpdateCheck::isVersion (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return false;

    // Nine digits per part at most keep each number well inside what compareVersions can read.
    // "1.20.3" passes; "1..2" fails on its empty middle part and "1.2b" on the letter.
    for (auto& part : juce::StringArray::fromTokens (trimmed, ".", ""))
        if (part.isEmpty() || ! part.containsOnly ("0123456789") || part.length() > 9)
            return false;

    return true;
}

int UpdateCheck::compareVersions (const juce::String& a, const juce::String& b)
{
    const auto partsA = juce::StringArray::fromTokens (a.trim(), ".", "");
    const auto partsB = juce::StringArray::fromTokens (b.trim(), ".", "");

    for (int i = 0; i < juce::jmax (partsA.size(), partsB.size()); ++i)
    {
        // An index past the end yields an empty string, which reads as 0, so "2.1" equals "2.1.0".
        // Numbers are compared, not text: "1.10" against "1.9" gives 10 > 9 and returns 1.
        const auto x = partsA[i].getLargeIntValue(), y = partsB[i].getLargeIntValue();
        if (x != y)
            return x < y ? -1 : 1;
    }

    return 0;
}

UpdateCheck::Answer UpdateCheck::readReply (const juce::String& replyText, const juce::String& localVersion)
{
    Answer answer;
    // Assumed until the version has proved readable, so the early returns need only fill in
    // problem.
    answer.kind = Answer::Kind::unexpectedReply;

    const auto root = juce::parseXML (replyText);
    if (root == nullptr)
    {
        answer.problem = replyText.trim().isEmpty() ? "it is empty" : "it is not XML";
        return answer;
    }

    const auto* product = firstChildNamedIgnoringCase (*root, "Veduroz");
    const auto* version = product != nullptr ? firstChildNamedIgnoringCase (*product, "version") : nullptr;
    if (version == nullptr)
    {
        answer.problem = "it names no version of Veduroz";
        return answer;
    }

    answer.version = version->getAllSubText();
    if (const auto* url = firstChildNamedIgnoringCase (*product, "url"))
        answer.url = url->getAllSubText();

    if (! isVersion (answer.version))
    {
        answer.problem = "its version \"" + answer.version.trim().substring (0, 40) + "\" is no version number";
        return answer;
    }

    // A local version ahead of the server's also counts as up to date.
    answer.kind = compareVersions (answer.version, localVersion) > 0 ? Answer::Kind::newerVersion
                                                                    : Answer::Kind::upToDate;
    return answer;
}

juce::URL UpdateCheck::makeRequestUrl (const juce::String& server)
{
    auto base = server.trim();
    while (base.endsWithChar ('/'))
        base = base.dropLastCharacters (1);

    const juce::URL url (base + "/SoftwareVersions.xml");
    const auto host = url.getDomain();

    // The whole host has to match, so a longer name that merely starts with localhost gets no
    // plain http.
    const bool local = host == "127.0.0.1" || host == "localhost";
    const bool secure = base.startsWith ("https://");
    const bool plainLocal = base.startsWith ("http://") && local;

    // The empty URL makes fetch give up before connecting, and the user sees the connection error.
    if (host.isEmpty() || ! (secure || plainLocal) || ! DesktopLauncher::isSafeWebAddress (url.toString (false)))
        return {};

    return url;
}

juce::String UpdateCheck::offerText (const Answer& answer)
{
    return "Update v" + answer.version + " is available for download " + "at " + answer.url;
}

UpdateCheck::UpdateCheck() : juce::Thread ("update check") {}

UpdateCheck::~UpdateCheck()
{
    {
        // The lock is released before stopThread, because the thread needs it to leave fetch and
        // store its answer; holding it would use up the five seconds.
        const juce::ScopedLock sl (lock);
        cancelled = true;
        if (stream != nullptr)
            stream->cancel();
    }
    stopThread (5000);
    stopTimer();
    // Comes after the thread has stopped, as run may trigger an update on its way out.
    cancelPendingUpdate();
}

bool UpdateCheck::isChecking() const
{
    // The pending update covers the gap in which the thread has ended but its answer has not been
    // shown.
    return isThreadRunning() || isUpdatePending();
}

void UpdateCheck::start (const juce::String& version, juce::PropertiesFile* settings, juce::Component* component)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The answer of the check under way comes for both.
    if (isChecking())
        return;

    const auto server = settings != nullptr ? settings->getValue (serverKey, defaultServer) : juce::String (defaultServer);
    requestUrl = makeRequestUrl (server);
    localVersion = version;
    associated = component;
    {
        const juce::ScopedLock sl (lock);
        timedOut = false;
        answer = {};
    }

    startTimer (totalTimeoutMs);
    startThread();
}

void UpdateCheck::run()
{
    auto result = fetch();
    {
        const juce::ScopedLock sl (lock);
        answer = std::move (result);
    }
    triggerAsyncUpdate();
}

UpdateCheck::Answer UpdateCheck::fetch()
{
    Answer failed;
    if (requestUrl.isEmpty())
        return failed;

    juce::WebInputStream web (requestUrl, false);
    web.withConnectionTimeout (totalTimeoutMs).withNumRedirectsToFollow (5);

    // Detaches the stream before web goes out of scope, so that neither the timer nor the
    // destructor cancels a dead object. It has to run on every path after the stream is
    // registered. Only the time limit changes the kind; after a cancel nobody sees the answer,
    // because the destructor drops the update.
    const auto tooLate = [this, &failed]
    {
        const juce::ScopedLock sl (lock);
        stream = nullptr;
        if (timedOut)
            failed.kind = Answer::Kind::noAnswerInTime;
        return timedOut || cancelled;
    };

    {
        const juce::ScopedLock sl (lock);
        // A time limit or cancel that came before this point found no stream to cancel, so it has
        // to be noticed here.
        if (timedOut || cancelled)
            return failed;
        stream = &web;   // from here on the time limit can cancel it
    }

    const bool connected = web.connect (nullptr);

    // Read in pieces, never more than the limit: a server that sends without end is cut off.
    juce::MemoryOutputStream body;
    bool tooLarge = false;
    char piece[4096];
    while (connected && ! web.isExhausted() && ! threadShouldExit())
    {
        const auto n = web.read (piece, (int) sizeof (piece));
        if (n <= 0)
            break;
        body.write (piece, (size_t) n);
        // A body of exactly 65536 bytes is still accepted; the read that goes beyond ends the
        // loop, so the excess is at most one piece.
        if ((tooLarge = body.getDataSize() > (size_t) maxReplyBytes))
            break;
    }

    if (tooLate())
        return failed;

    // An oversized reply is let through so that it gets its own message below rather than a
    // connection error.
    if (! connected || (web.isError() && ! tooLarge))
        return failed;

    Answer unexpected;
    unexpected.kind = Answer::Kind::unexpectedReply;
    if (const auto status = web.getStatusCode(); status != 200)
    {
        unexpected.problem = "the server answered with status " + juce::String (status);
        return unexpected;
    }
    if (tooLarge)
    {
        unexpected.problem = "it is larger than " + juce::String (maxReplyBytes / 1024) + " KB";
        return unexpected;
    }

    return readReply (body.toUTF8(), localVersion);
}

void UpdateCheck::timerCallback()
{
    stopTimer();
    const juce::ScopedLock sl (lock);
    timedOut = true;
    if (stream != nullptr)
        stream->cancel();   // the request's thread returns from its wait at once
}

void UpdateCheck::handleAsyncUpdate()
{
    stopTimer();
    // Without the wait, isChecking could still see the ending thread and the next start would be
    // ignored.
    waitForThreadToExit (1000);   // it has handed its answer over and is ending

    Answer result;
    {
        const juce::ScopedLock sl (lock);
        result = answer;
    }
    showAnswer (result, associated.getComponent());
}

void UpdateCheck::showAnswer (const Answer& answer, juce::Component* associated)
{
    switch (answer.kind)
    {
        case Answer::Kind::connectionError:
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Connection error",
                                                    "Cannot connect to Deduvave Web Services. Check your Internet connection and try again!",
                                                    "OK", associated);
            return;

        case Answer::Kind::noAnswerInTime:
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Update",
                                                    "The update server did not answer within " + juce::String (totalTimeoutMs / 1000)
                                                        + " seconds. Try again later.",
                                                    "OK", associated);
            return;

        case Answer::Kind::unexpectedReply:
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Update",
                                                    "The update server's answer is not the list of versions expected ("
                                                        + answer.problem + "). Try again later.",
                                                    "OK", associated);
            return;

        case Answer::Kind::upToDate:
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Update",
                                                    "You are using latest version!", "OK", associated);
            return;

        case Answer::Kind::newerVersion:
            break;
    }

    // Reached only by newerVersion, as the other kinds returned above. The window deletes itself
    // when dismissed, which the last argument of enterModalState asks for.
    auto* offer = new juce::AlertWindow ("Update", offerText (answer), juce::MessageBoxIconType::InfoIcon, associated);
    offer->addButton ("Go to downloads section", downloadResult);
    offer->addButton ("Close", closeResult, juce::KeyPress (juce::KeyPress::escapeKey));

    // Copied, because answer is a reference that may be gone when the button is pressed.
    const auto url = answer.url.trim();
    offer->enterModalState (true, juce::ModalCallbackFunction::create ([url] (int result)
    {
        if (result == downloadResult && url.isNotEmpty())
            DesktopLauncher::openWebAddress (url);
    }), true);
}

} // namespace deduvave
