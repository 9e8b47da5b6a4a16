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
        const auto x = partsA[i].getLargeIntValue(), y = partsB[i].getLargeIntValue();
        if (x != y)
            return x < y ? -1 : 1;
    }

    return 0;
}

UpdateCheck::Answer UpdateCheck::readReply (const juce::String& replyText, const juce::String& localVersion)
{
    Answer answer;
    const auto root = juce::parseXML (replyText);
    if (root == nullptr)
        return answer;

    const auto* product = firstChildNamedIgnoringCase (*root, "Veduroz");
    const auto* version = product != nullptr ? firstChildNamedIgnoringCase (*product, "version") : nullptr;
    if (version == nullptr)
        return answer;

    answer.version = version->getAllSubText();
    if (const auto* url = firstChildNamedIgnoringCase (*product, "url"))
        answer.url = url->getAllSubText();

    if (! isVersion (answer.version))
        return answer;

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

    const bool local = host == "127.0.0.1" || host == "localhost";
    const bool secure = base.startsWith ("https://");
    const bool plainLocal = base.startsWith ("http://") && local;

    if (host.isEmpty() || ! (secure || plainLocal) || ! DesktopLauncher::isSafeWebAddress (url.toString (false)))
        return {};

    return url;
}

juce::String UpdateCheck::offerText (const Answer& answer)
{
    return "Update v" + answer.version + " is available for download " + "at " + answer.url;
}

void UpdateCheck::run (const juce::String& localVersion, juce::PropertiesFile* settings, juce::Component* associated)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto server = settings != nullptr ? settings->getValue (serverKey, defaultServer) : juce::String (defaultServer);
    const auto url = makeRequestUrl (server);

    juce::String reply;

    if (! url.isEmpty())
    {
        auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                           .withConnectionTimeoutMs (requestTimeoutMs)
                           .withNumRedirectsToFollow (5);

        if (auto stream = url.createInputStream (options))
            reply = stream->readEntireStreamAsString();
    }

    showAnswer (readReply (reply, localVersion), associated);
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

        case Answer::Kind::upToDate:
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Update",
                                                    "You are using latest version!", "OK", associated);
            return;

        case Answer::Kind::newerVersion:
            break;
    }

    auto* offer = new juce::AlertWindow ("Update", offerText (answer), juce::MessageBoxIconType::InfoIcon, associated);
    offer->addButton ("Go to downloads section", downloadResult);
    offer->addButton ("Close", closeResult, juce::KeyPress (juce::KeyPress::escapeKey));

    const auto url = answer.url.trim();
    offer->enterModalState (true, juce::ModalCallbackFunction::create ([url] (int result)
    {
        if (result == downloadResult && url.isNotEmpty())
            DesktopLauncher::openWebAddress (url);
    }), true);
}

} // namespace deduvave
