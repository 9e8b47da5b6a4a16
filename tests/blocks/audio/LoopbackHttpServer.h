#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <map>
#include <thread>
#include <vector>

namespace deduvave::test
{

/** A small HTTP server of the test's own on 127.0.0.1 (a free port): each path answers with a
    status, a body, an optional delay before the answer and an optional declared length. GET only. Stops and joins its thread when destroyed. */
class LoopbackHttpServer : private juce::Thread
{
public:
    /** Each connection gets a thread of its own, so that a slow answer holds up no other. */
    struct Answer
    {
        int status = 200;
        juce::MemoryBlock body;
        int delayMs = 0;
        juce::int64 declaredLength = -1;   // -1: the body's size
    };

    LoopbackHttpServer() : juce::Thread ("Loopback HTTP")
    {
        // A client that gave up must not end the test run when the answer is written.
        std::signal (SIGPIPE, SIG_IGN);
        for (int port = 39000 + juce::Random::getSystemRandom().nextInt (2000); port < 65000; ++port)
            if (socket.createListener (port, "127.0.0.1"))
            {
                boundPort = port;
                break;
            }
        startThread();
    }

    ~LoopbackHttpServer() override
    {
        signalThreadShouldExit();
        socket.close();
        stopThread (4000);
        for (auto& t : clients)
            t.join();
    }

    void serve (const juce::String& path, Answer answer)
    {
        const juce::ScopedLock sl (lock);
        answers[path] = std::move (answer);
    }

    juce::String url (const juce::String& path) const { return "http://127.0.0.1:" + juce::String (boundPort) + path; }
    int getPort() const noexcept { return boundPort; }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            std::shared_ptr<juce::StreamingSocket> client (socket.waitForNextConnection());
            if (client == nullptr)
                continue;
            clients.emplace_back ([this, client] { answer (*client); });
        }
    }

    void answer (juce::StreamingSocket& client)
    {
        juce::String request;
        char c = 0;
        while (! request.endsWith ("\r\n\r\n") && request.length() < 8192 && client.waitUntilReady (true, 2000) == 1
               && client.read (&c, 1, true) == 1)
            request += c;

        const auto path = request.fromFirstOccurrenceOf ("GET ", false, false).upToFirstOccurrenceOf (" ", false, false);
        Answer a;
        {
            const juce::ScopedLock sl (lock);
            auto it = answers.find (path);
            a = it != answers.end() ? it->second : Answer { 404, {}, 0, -1 };
        }

        for (int waited = 0; waited < a.delayMs && ! threadShouldExit(); waited += 10)
            juce::Thread::sleep (10);

        const auto length = a.declaredLength >= 0 ? a.declaredLength : (juce::int64) a.body.getSize();
        const auto head = "HTTP/1.1 " + juce::String (a.status) + (a.status == 200 ? " OK" : " Not Found") + "\r\n"
                        + "Content-Type: application/octet-stream\r\nContent-Length: " + juce::String (length)
                        + "\r\nConnection: close\r\n\r\n";
        client.write (head.toRawUTF8(), (int) head.getNumBytesAsUTF8());
        if (a.body.getSize() > 0)
            client.write (a.body.getData(), (int) a.body.getSize());
        client.close();
    }

    juce::StreamingSocket socket;
    int boundPort = 0;
    juce::CriticalSection lock;
    std::map<juce::String, Answer> answers;
    std::vector<std::thread> clients;   // the listening thread's
};

} // namespace deduvave::test
