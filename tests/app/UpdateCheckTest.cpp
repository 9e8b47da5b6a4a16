/*
 * Checks the update check from its parts up to the File menu: comparing versions, reading the
 * reply, deciding which addresses may be asked or opened, and the messages shown. The desktop
 * tests start a small HTTP server on this machine, write its address into the settings, start the
 * check and pump messages until an alert appears. The address must be set before the check starts,
 * and an alert must be gone before the next case, or its text would be taken for the new answer.
 * The slow servers show that the window keeps answering while a request hangs.
 */
#include "app/DesktopLauncher.h"
#include "app/UpdateCheck.h"
#include "app/OpenerRecorder.h"
#include "MainWindowRig.h"
#include "support/Display.h"
#include "support/MessagePump.h"
#include "support/UserInput.h"
#include "look/LookTestSupport.h"

#include <gtest/gtest.h>

using namespace deduvave;
using namespace deduvave::test;

namespace update_check_test
{

namespace
{
/** A one-page HTTP server on 127.0.0.1 that answers every request with the same body, in a
    thread of its own; it stops with the object. A slow one reads the request and then sends
    nothing, or its reply a byte at a time, until the client goes. */
class LocalServer : private juce::Thread
{
public:
    // whole sends the reply at once, silent sends nothing, and dribbling sends it a byte at a
    // time.
    enum class Pace { whole, silent, dribbling };

    explicit LocalServer (juce::String replyBody, int status = 200, Pace replyPace = Pace::whole)
        : juce::Thread ("update test server"), body (std::move (replyBody)), statusCode (status), pace (replyPace)
    {
        // Port 0 lets the system pick a free one, so test runs side by side don't compete for it;
        // address() asks the socket which it got.
        listener.createListener (0, "127.0.0.1");
        // Started last, when the listener is bound and all the members that run() uses are built.
        startThread();
    }

    ~LocalServer() override
    {
        // The order matters: the flag is set first, so that run() finds it once the closed
        // listener ends its wait. stopThread() then waits for the thread, which still uses the
        // members.
        signalThreadShouldExit();
        listener.close();
        stopThread (5000);
    }

    juce::String address() const { return "http://127.0.0.1:" + juce::String (listener.getBoundPort()); }
    // Returns a copy made under the lock, because the server thread may be adding to the list.
    juce::StringArray requests() const { const juce::ScopedLock sl (lock); return seen; }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            // Waits 50 ms at a time, so the loop gets back to its exit check soon even when no
            // client comes.
            if (listener.waitUntilReady (true, 50) != 1)
                continue;

            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
            if (client == nullptr)
                continue;

            juce::String request;
            char buffer[2048];
            // A request may arrive in several pieces, so it is read until the empty line that ends
            // its headers. A client that stalls for 2 seconds or closes ends the reading too.
            while (! request.contains ("\r\n\r\n") && client->waitUntilReady (true, 2000) == 1)
            {
                const auto n = client->read (buffer, sizeof (buffer), false);
                if (n <= 0)
                    break;
                request += juce::String::fromUTF8 (buffer, n);
            }

            {
                // Recorded before any reply is sent, so whoever has seen the answer will also find
                // the request here. Just the first line is kept, such as "GET
                // /SoftwareVersions.xml HTTP/1.1".
                const juce::ScopedLock sl (lock);
                seen.add (request.upToFirstOccurrenceOf ("\r\n", false, false));
            }

            // Taken as bytes because Content-Length counts bytes, which can be more than the
            // number of characters.
            const auto bytes = body.toStdString();
            const auto head = "HTTP/1.1 " + juce::String (statusCode) + " OK\r\nContent-Type: text/xml\r\nContent-Length: "
                            + juce::String ((int) bytes.size()) + "\r\nConnection: close\r\n\r\n";
            if (pace == Pace::whole)
            {
                client->write (head.toRawUTF8(), (int) head.getNumBytesAsUTF8());
                client->write (bytes.data(), (int) bytes.size());
            }
            else
            {
                // Silent is the same path with an empty text: there is nothing to send, but the
                // connection is still held.
                const auto all = pace == Pace::dribbling ? head.toStdString() + bytes : std::string();
                holdUntilTheClientGoes (*client, all);
            }
            client->close();
        }
    }

    /** Sends `text` a byte every 100 ms (nothing when it is empty) while the client stays. */
    void holdUntilTheClientGoes (juce::StreamingSocket& client, const std::string& text)
    {
        {
            const juce::ScopedLock sl (lock);
            holding = true;
        }
        // One byte per 100 ms makes the reply to "1.6", 83 bytes of headers and 183 of body, last
        // about 27 seconds. When all of it is sent the loop goes on holding the client.
        std::size_t sent = 0;
        while (! threadShouldExit())
        {
            // A client that closes makes its socket readable, and a read then gives nothing.
            if (client.waitUntilReady (true, 100) == 1)
            {
                char b;
                // Bytes that the client still sends are read and dropped; a result of 0 or less
                // means that it has gone.
                if (client.read (&b, 1, false) <= 0)
                    break;
            }
            // The count goes up only when there is something left to send, as the test on the left
            // is made first. A failed write also means the client has gone.
            if (sent < text.size() && client.write (text.data() + sent++, 1) != 1)
                break;
        }
        const juce::ScopedLock sl (lock);
        holding = false;
    }

public:
    /** Whether a slow reply is holding a client now. */
    bool isHolding() const { const juce::ScopedLock sl (lock); return holding; }

private:

    juce::StreamingSocket listener;
    juce::String body;
    int statusCode;
    Pace pace;
    // Guards the list of requests and the holding flag, which the server thread writes and the
    // test thread reads.
    juce::CriticalSection lock;
    juce::StringArray seen;
    bool holding = false;
};

juce::String reply (const juce::String& version, const juce::String& url = "https://www.deduvave.com/downloads",
                    const juce::String& productTag = "Veduroz")
{
    // Another product with version 9.9.9 stands in front, so a reader that took the first version
    // in the reply would offer an update in every case.
    return "<?xml version=\"1.0\"?><SoftwareVersions><Other><version>9.9.9</version></Other><" + productTag
         + "><version>" + version + "</version><url>" + url + "</url></" + productTag + "></SoftwareVersions>";
}

}

TEST (UpdateCheck, ComparesVersionsNumberByNumber)
{
    struct Case { const char* a; const char* b; int expected; };
    // Parts are compared as numbers: 10 is above 5, though as text "1.10.0" sorts before "1.5.3".
    // A part that is absent counts as 0, so 1.5 equals 1.5.0, a leading zero changes nothing, and
    // spaces or line ends around the version are ignored.
    const Case cases[] = {
        { "1.10.0", "1.5.3", 1 }, { "1.5.3", "1.5.3", 0 }, { "1.5.4", "1.5.3", 1 }, { "1.6", "1.5.3", 1 },
        { "1.5", "1.5.0", 0 }, { "1.5.2", "1.5.3", -1 }, { " 1.5.3\n", "1.5.3", 0 }, { "\n1.5.3", "1.5.3", 0 },
        { "2", "1.99.99", 1 }, { "1.05.3", "1.5.3", 0 },
    };
    for (auto& c : cases)
    {
        const auto r = UpdateCheck::compareVersions (c.a, c.b);
        // Reduces the result to its sign, as just the sign is promised: 5 becomes 1 - 0 = 1 and -5
        // becomes 0 - 1 = -1.
        EXPECT_EQ ((r > 0) - (r < 0), c.expected) << "\"" << c.a << "\" vs \"" << c.b << "\"";
    }
}

TEST (UpdateCheck, ReadsTheReply)
{
    using Kind = UpdateCheck::Answer::Kind;
    struct Case { juce::String text; Kind kind; const char* version; };
    // The version comes back as written, line ends included, even where the comparison ignores
    // them. The product's tag matches in any case, and of two entries the first decides, so the
    // later 2.0 is not offered. "one.two" is found but holds no numbers, so it counts as an
    // unexpected reply and not as an old version.
    const Case cases[] = {
        { reply ("1.5.3"), Kind::upToDate, "1.5.3" },
        { reply ("1.5.4"), Kind::newerVersion, "1.5.4" },
        { reply ("1.6"), Kind::newerVersion, "1.6" },
        { reply ("1.10.0"), Kind::newerVersion, "1.10.0" },
        { reply ("1.5.3\n"), Kind::upToDate, "1.5.3\n" },
        { reply ("\n1.5.3"), Kind::upToDate, "\n1.5.3" },
        { reply ("1.4.9"), Kind::upToDate, "1.4.9" },
        { reply ("1.5.4", "x", "VEDUROZ"), Kind::newerVersion, "1.5.4" },
        { reply ("1.5.4", "x", "veduroz"), Kind::newerVersion, "1.5.4" },
        { "<r><Veduroz><version>1.5.3</version><url>a</url></Veduroz><Veduroz><version>2.0</version></Veduroz></r>", Kind::upToDate, "1.5.3" },
        { "", Kind::unexpectedReply, "" },
        { "this is not xml", Kind::unexpectedReply, "" },
        { "<r><Other/></r>", Kind::unexpectedReply, "" },
        { reply ("one.two"), Kind::unexpectedReply, "one.two" },
    };
    for (auto& c : cases)
    {
        const auto answer = UpdateCheck::readReply (c.text, "1.5.3");
        EXPECT_EQ (answer.kind, c.kind) << c.text;
        EXPECT_EQ (answer.version, juce::String (c.version)) << c.text;
    }
}

TEST (UpdateCheck, OpensOnlyPlainWebAddresses)
{
    struct Case { const char* url; bool safe; };
    // A percent sign must begin a real escape: %20 passes and %zz does not. Anything in front of
    // the scheme, even a space or a dash, turns the address down; a leading dash could be read as
    // an option by the program that opens it.
    const Case cases[] = {
        { "https://www.deduvave.com/downloads", true },
        { "http://www.deduvave.com/dl?v=1.6&os=linux#top", true },
        { "https://host/a%20b", true },
        { "ftp://www.deduvave.com/", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "https://x/$(touch /tmp/pwned)", false },
        { "https://x/`id`", false },
        { "https://x/\"; rm -rf ~", false },
        { "https://x/a b", false },
        { "https://x/%zz", false },
        { "https://", false },
        { " https://x/", false },
        { "-https://x/", false },
    };
    for (auto& c : cases)
        EXPECT_EQ (DesktopLauncher::isSafeWebAddress (c.url), c.safe) << c.url;

    // Plain http only for a server on this machine.
    EXPECT_TRUE (UpdateCheck::makeRequestUrl ("https://www.deduvave.com").toString (false).endsWith ("/SoftwareVersions.xml"));
    EXPECT_FALSE (UpdateCheck::makeRequestUrl ("http://127.0.0.1:8080/").isEmpty());
    EXPECT_TRUE (UpdateCheck::makeRequestUrl ("http://www.deduvave.com").isEmpty());
    EXPECT_TRUE (UpdateCheck::makeRequestUrl ("ftp://127.0.0.1").isEmpty());
}

//==============================================================================
TEST (DesktopUpdateCheck, AgainstALocalServerForEachVersion)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    struct Case { juce::String body; juce::String title; juce::String message; };
    const Case cases[] = {
        { reply ("1.5.3"), "Update", "You are using latest version!" },
        { reply ("1.4.0"), "Update", "You are using latest version!" },
        { reply ("1.5.3\n"), "Update", "You are using latest version!" },
        { reply ("1.5.4"), "Update", "Update v1.5.4 is available for download at https://www.deduvave.com/downloads" },
        { reply ("1.6"), "Update", "Update v1.6 is available for download at https://www.deduvave.com/downloads" },
        { reply ("1.10.0"), "Update", "Update v1.10.0 is available for download at https://www.deduvave.com/downloads" },
        { "garbage", "Update", "The update server's answer is not the list of versions expected (it is not XML). Try again later." },
        { "<r><Other/></r>", "Update", "The update server's answer is not the list of versions expected (it names no version of Veduroz). Try again later." },
    };

    TempSettings temp;
    // One object serves all the cases, so a check must leave it ready to be started again.
    UpdateCheck check;
    for (auto& c : cases)
    {
        // A new server for each case, so its list of requests starts empty and must hold exactly
        // one entry at the end.
        LocalServer server (c.body);
        temp.user().setValue (UpdateCheck::serverKey, server.address());
        check.start ("1.5.3", &temp.user(), nullptr);

        // The request runs while messages are pumped; the alert can't appear unless this thread
        // keeps delivering them.
        ASSERT_TRUE (pumpUntil ([] { return currentAlert() != nullptr; }, 5000)) << c.body;
        auto* alert = currentAlert();
        EXPECT_EQ (alert->getName(), c.title) << c.body;
        EXPECT_EQ (alertMessage (*alert), c.message) << c.body;
        EXPECT_EQ (server.requests(), juce::StringArray ("GET /SoftwareVersions.xml HTTP/1.1"));

        UserInput::key (*alert, juce::KeyPress (juce::KeyPress::escapeKey));
        pumpUntil ([] { return currentAlert() == nullptr; }, 2000);
        // If Escape did not close the alert, it is closed here, so that the next case doesn't find
        // it and read the wrong message.
        if (auto* left = currentAlert())
            left->exitModalState (0);
        deliverPendingMessages();
    }

    // No server at all: nothing listens on port 1.
    temp.user().setValue (UpdateCheck::serverKey, "http://127.0.0.1:1");
    // Nothing answers, so this ends in the other title, "Connection error". It gets longer than
    // the cases above because it depends on how soon the connection fails.
    check.start ("1.5.3", &temp.user(), nullptr);
    ASSERT_TRUE (pumpUntil ([] { return currentAlert() != nullptr; }, 15000));
    EXPECT_EQ (currentAlert()->getName(), "Connection error");
    currentAlert()->exitModalState (0);
    deliverPendingMessages();
}

TEST (DesktopUpdateCheck, EscapeAndCloseOpenNothingTheDownloadButtonOpensThePageWithoutAShell)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    TempSettings temp;
    UpdateCheck check;
    OpenerRecorder opener;
    const juce::String page = "https://www.deduvave.com/downloads?v=1.6&os=linux";

    auto offer = [&] (const juce::String& url)
    {
        // The address goes into XML text, where a bare & is not allowed; it is written as &amp;
        // and the reader turns it back. The server ends with this function, which is fine because
        // the alert only appears once the reply has been read.
        LocalServer server (reply ("1.6", url.replace ("&", "&amp;")));
        temp.user().setValue (UpdateCheck::serverKey, server.address());
        check.start ("1.5.3", &temp.user(), nullptr);
        EXPECT_TRUE (pumpUntil ([] { return currentAlert() != nullptr; }, 5000));
        // Null when no alert came in time, which is why the callers test it before using it.
        return currentAlert();
    };

    // Escape dismisses without opening anything.
    auto* alert = offer (page);
    ASSERT_NE (alert, nullptr);
    UserInput::key (*alert, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (pumpUntil ([] { return currentAlert() == nullptr; }, 2000));

    // "Close" neither.
    alert = offer (page);
    ASSERT_NE (alert, nullptr);
    UserInput::clickCentre (*buttonNamed (*alert, "Close"));
    EXPECT_TRUE (pumpUntil ([] { return currentAlert() == nullptr; }, 2000));
    pumpMessages (300);   // time for an opening, which must not come
    EXPECT_TRUE (opener.opened().isEmpty());

    // The download button hands the page over as one argument.
    alert = offer (page);
    ASSERT_NE (alert, nullptr);
    UserInput::clickCentre (*buttonNamed (*alert, "Go to downloads section"));
    // Equality with a single entry shows that the & in the address did not split it or cut it
    // short.
    EXPECT_EQ (opener.opened (15000), juce::StringArray (page));   // a loaded machine starts the script slowly

    // A page address that would reach a shell is not opened; an empty one neither.
    opener.forget();
    for (const juce::String bad : { "https://x/$(touch /tmp/deduvave-pwned)", "" })
    {
        alert = offer (bad);
        ASSERT_NE (alert, nullptr);
        UserInput::clickCentre (*buttonNamed (*alert, "Go to downloads section"));
        pumpMessages (300);   // time for an opening, which must not come
    }
    EXPECT_TRUE (opener.opened().isEmpty());
    // The first bad address would create this file if a shell ran it.
    EXPECT_FALSE (juce::File ("/tmp/deduvave-pwned").exists());
}

// The user's path: File > "Check for update" in the main window, against a server that keeps
// the window waiting. The window goes on answering (its File menu opens while the request
// hangs), and the bound's message comes; a reply that is not the list says so.
TEST (DesktopUpdateCheck, FromTheFileMenuASlowServerNeverHoldsTheWindow)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    using Pace = LocalServer::Pace;
    // The number of seconds comes from the bound itself, so changing the bound doesn't break the
    // expected text.
    const auto late = "The update server did not answer within " + juce::String (UpdateCheck::totalTimeoutMs / 1000)
                    + " seconds. Try again later.";
    struct Case { const char* name; Pace pace; juce::String body; juce::String message; };
    // The slow servers hold a reply that would offer version 1.6. Getting the late message instead
    // shows that the time limit decided and not the content.
    const Case cases[] {
        { "silent", Pace::silent, reply ("1.6"), late },
        { "dribbling", Pace::dribbling, reply ("1.6"), late },
        { "junk", Pace::whole, "<html><body>Service unavailable</body>",
          "The update server's answer is not the list of versions expected (it is not XML). Try again later." },
    };

    MainWindowRig rig;
    auto& bar = rig.window->getMenuBar();
    // The first of the bar's menus, "File", as the user opens it: a click on its title.
    const auto openFileMenuAndPick = [&bar] (const juce::String& item)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            UserInput::click (bar, { 12, bar.getHeight() / 2 });
            if (clickShowingMenuItem (item))
                return true;
            // Clears whatever the failed attempt left open, so that the next click opens the menu
            // afresh instead of closing it.
            juce::PopupMenu::dismissAllActiveMenus();
            deliverPendingMessages();
        }
        return false;
    };
    // Opens the menu only to see that it can, and dismisses it without choosing, so no second
    // check is started.
    const auto fileMenuOpens = [&bar]
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            UserInput::click (bar, { 12, bar.getHeight() / 2 });
            if (pumpUntil ([] { return findShowingMenuItem ("Check for update") != nullptr; }, 2000))
            {
                juce::PopupMenu::dismissAllActiveMenus();
                deliverPendingMessages();
                return true;
            }
        }
        return false;
    };

    for (const auto& c : cases)
    {
        LocalServer server (c.body, 200, c.pace);
        // Set before the menu item is chosen, since the check reads the address from these
        // settings.
        rig.settings.user().setValue (UpdateCheck::serverKey, server.address());
        ASSERT_TRUE (openFileMenuAndPick ("Check for update")) << c.name;

        if (c.pace != Pace::whole)
        {
            // Once the server is holding, it has read the request and the check is truly waiting.
            // Opening the menu earlier would prove nothing about a request under way.
            ASSERT_TRUE (pumpUntil ([&] { return server.isHolding(); }, 5000)) << c.name;
            EXPECT_TRUE (fileMenuOpens()) << c.name << ": the window answers while the server takes its time";
            // Asked again after the menu has opened: the request was still hanging the whole time,
            // so the menu did not open merely because the check had ended.
            EXPECT_TRUE (server.isHolding()) << c.name;
            EXPECT_EQ (currentAlert(), nullptr) << c.name;
        }

        // The slow cases end by the check's own limit, so the wait is that limit with 10 seconds
        // to spare.
        ASSERT_TRUE (pumpUntil ([] { return currentAlert() != nullptr; }, UpdateCheck::totalTimeoutMs + 10000)) << c.name;
        EXPECT_EQ (alertMessage (*currentAlert()), c.message) << c.name;
        // One entry means that a slow server is asked once and not tried again.
        EXPECT_EQ (server.requests(), juce::StringArray ("GET /SoftwareVersions.xml HTTP/1.1")) << c.name;
        if (c.pace == Pace::dribbling)
            pictureOfWindow (*currentAlert(), "update-check-slow-server");
        // Closes the message as the user would, so that the next case starts with no alert
        // showing.
        EXPECT_TRUE (rig.answer ("OK")) << c.name;
        EXPECT_TRUE (pumpUntil ([] { return currentAlert() == nullptr; }, 2000)) << c.name;
    }
}

} // namespace update_check_test
