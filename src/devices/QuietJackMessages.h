#pragma once

namespace deduvave
{

/** Keeps the JACK library's own messages off stderr while it lives. Looking for a JACK server
    where none runs makes the library print its failed attempts ("Cannot connect to server
    socket", "jack server is not running or cannot be started", ...), which a user reads as
    errors although the program goes on with another device. Installs silent error and info
    callbacks in the library and puts back the ones it found. Does nothing where the library
    is not installed. Message thread; scopes may nest. */
class QuietJackMessages
{
public:
    QuietJackMessages();
    ~QuietJackMessages();

private:
    using Callback = void (*) (const char*);

    void* library = nullptr;
    Callback* errorCallback = nullptr;   // the library's own variables
    Callback* infoCallback = nullptr;
    Callback previousError = nullptr, previousInfo = nullptr;

    QuietJackMessages (const QuietJackMessages&) = delete;
    QuietJackMessages& operator= (const QuietJackMessages&) = delete;
};

} // namespace deduvave
