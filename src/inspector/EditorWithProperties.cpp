/*
 * Connects an editor to its block's properties: reads and writes go straight to the block, and
 * changes come back as onPropertySet() calls. These arrive by two paths: deliver(), used by
 * setProperty() and initProperties(), and the listener, which the block's broadcasters call. The
 * block pointer may be null; reads then return the default and writes do nothing.
 */
#include "inspector/EditorWithProperties.h"

#include "engine/properties/ProcessorWithProperties.h"
#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

EditorWithProperties::EditorWithProperties (ProcessorWithProperties* p)
    : processorProperties (p)
{
}

EditorWithProperties::~EditorWithProperties()
{
    // Jobs queued by deliver() share ownership of this flag, so they can still read it after the
    // editor is gone, and then skip their call.
    alive->store (false);

    if (processorProperties != nullptr)
        processorProperties->removeListenerFromAllBroadcasters (&listener);

    clearAttachedValues();
}

juce::var EditorWithProperties::getProperty (const juce::String& name, const juce::var& defaultValue)
{
    return processorProperties != nullptr ? processorProperties->internalGetProperty (name, defaultValue)
                                          : defaultValue;
}

void EditorWithProperties::setProperty (const juce::String& name, const juce::var& value, bool notify)
{
    if (processorProperties == nullptr)
        return;

    // Must be read before the write, or the old text is lost. Texts are compared, so replacing the
    // number 1 with the string "1" delivers nothing.
    const auto oldValue = processorProperties->internalGetProperty (name, {});
    processorProperties->setProperty (name, value, notify);

    if (notify && oldValue.toString() != value.toString())
        deliver (name, value, true);
}

void EditorWithProperties::deliver (const juce::String& name, const juce::var& value, bool readCurrent)
{
    auto run = [this, name, value, readCurrent]
    {
        onPropertySet (name, readCurrent ? processorProperties->internalGetProperty (name, value) : value);
    };

    if (ThreadChecks::isMessageThread())
    {
        run();
        return;
    }

    juce::MessageManager::callAsync ([run, stillAlive = alive]
    {
        if (stillAlive->load())
            run();
    });
}

void EditorWithProperties::initProperties()
{
    if (processorProperties == nullptr)
        return;

    // Names first set from another thread get their broadcaster when their change is delivered.
    if (ThreadChecks::isMessageThread())
        processorProperties->flushPendingPropertyChanges();

    // A copy, so an onPropertySet() that adds properties does not disturb the loop.
    const auto all = processorProperties->getProperties();
    for (auto& entry : all)
    {
        const auto name = entry.name.toString();
        deliver (name, entry.value, false);

        if (auto* broadcaster = processorProperties->getPropertyBroadcaster (name))
            broadcaster->addChangeListener (&listener);
    }
}

void EditorWithProperties::Listener::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* block = editor.processorProperties;
    if (block == nullptr)
        return;

    // The callback carries neither name nor value: the name is looked up from the broadcaster and
    // the value is read now.
    const auto name = block->findPropertyNameOf (source);
    if (name.isNotEmpty())
        editor.onPropertySet (name, block->internalGetProperty (name, {}));
}

} // namespace deduvave
