#pragma once

#include <juce_events/juce_events.h>
#include <utility>

namespace deduvave
{

/** One shared instance of a look for the whole application, counted: the application makes it
    at start-up (create) and releases it at shut-down (releaseSharedInstance, which deletes it
    only when it is the last user); a user that finds none makes it with one usage. Every
    component using the look must be gone before it is deleted. Message thread only. */
template <typename Look>
struct SharedLook
{
    static inline Look* instance = nullptr;
    static inline int usages = 0;

    static Look* getInstance()
    {
        if (instance == nullptr)
            create();
        return instance;
    }

    static void create()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        if (instance == nullptr)
            instance = new Look();
        ++usages;
    }

    static void releaseSharedInstance()
    {
        if (usages == 1)
            deleteInstance();
    }

    /** Deletes the instance whatever its count (tests). */
    static void deleteInstance()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        delete std::exchange (instance, nullptr);
        usages = 0;
    }
};

} // namespace deduvave
