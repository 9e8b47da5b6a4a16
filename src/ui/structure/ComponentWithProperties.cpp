/*
 * Keeps named values in a spin-locked store and reports changes on the message thread. A set goes
 * through the virtual internal accessors, so a subclass can keep its values elsewhere. The change
 * hook then runs at once or, from another thread, through a posted call that finds the object by a
 * weak token.
 */
#include "ui/structure/ComponentWithProperties.h"
#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

ComponentWithProperties::ComponentWithProperties()
    : alive (std::make_shared<ComponentWithProperties*> (this))
{
}

ComponentWithProperties::~ComponentWithProperties()
{
    *alive = nullptr;
    const juce::SpinLock::ScopedLockType lock (storeLock);
    store.clear();
}

void ComponentWithProperties::setProperty (const juce::String& name, const juce::var& value, bool notify)
{
    // Read before the store overwrites it, for the comparison below.
    const auto old = internalGetProperty (name, {});
    internalSetProperty (name, value);

    const bool onMessageThread = ThreadChecks::isMessageThread();

    if (onMessageThread)
        updateAttachedVar (name);

    // Compared as text: replacing the number 1 with the string "1" runs no hook.
    if (! notify || old.toString() == value.toString())
        return;

    if (onMessageThread)
    {
        onPropertySet (name, value);
        return;
    }

    // Weak, so a call still queued after destruction finds nothing and does nothing.
    std::weak_ptr<ComponentWithProperties*> token = alive;
    juce::MessageManager::callAsync ([token, name, value]
    {
        if (auto held = token.lock())
            if (auto* self = *held)
            {
                self->updateAttachedVar (name);
                self->onPropertySet (name, value);
            }
    });
}

juce::var ComponentWithProperties::getProperty (const juce::String& name, const juce::var& defaultValue)
{
    return internalGetProperty (name, defaultValue);
}

void ComponentWithProperties::internalSetProperty (const juce::String& name, const juce::var& value)
{
    const juce::SpinLock::ScopedLockType lock (storeLock);
    store.set (name, value);
}

juce::var ComponentWithProperties::internalGetProperty (const juce::String& name, const juce::var& defaultValue) const
{
    const juce::SpinLock::ScopedLockType lock (storeLock);
    // The copy is made while the lock is held; a stored void value still wins over the default.
    if (auto* found = store.getVarPointer (name))
        return *found;
    return defaultValue;
}

} // namespace deduvave
