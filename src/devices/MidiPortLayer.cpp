/*
 * Merges several MIDI back ends into one list of port names and routes an open request by name.
 * Back ends are asked in the order given, which sets both the order of the list and who wins a
 * shared name. Names are asked for afresh on each call; nothing is cached.
 */
#include "devices/MidiPortLayer.h"
#include "devices/AlsaMidiBackend.h"
#include "devices/VirtualMidiBackend.h"

namespace deduvave
{

MidiPortLayer::MidiPortLayer (Backends backendsToUse) : backends (std::move (backendsToUse))
{
    // Dropped here, so the loops below can dereference entries without a check.
    backends.erase (std::remove (backends.begin(), backends.end(), nullptr), backends.end());
}

MidiPortLayer::Backends MidiPortLayer::createDefaultBackends()
{
    return { std::make_shared<AlsaMidiBackend>(), VirtualMidiBackend::getShared() };
}

namespace
{
    template <typename GetNames>
    juce::StringArray collectNames (const MidiPortLayer::Backends& backends, GetNames getNames)
    {
        juce::StringArray names;

        // Lists A, B and B, C give A, B, C.
        for (auto& backend : backends)
            for (auto& name : getNames (*backend))
                names.addIfNotAlreadyThere (name);

        return names;
    }
}

juce::StringArray MidiPortLayer::getInputNames() const
{
    return collectNames (backends, [] (MidiPortBackend& b) { return b.getInputNames(); });
}

juce::StringArray MidiPortLayer::getOutputNames() const
{
    return collectNames (backends, [] (MidiPortBackend& b) { return b.getOutputNames(); });
}

std::unique_ptr<MidiInputPort> MidiPortLayer::openInput (const juce::String& name, MidiInputPort::Listener& listener) const
{
    // The first match decides: if its open fails, later back ends are not tried.
    for (auto& backend : backends)
        if (backend->getInputNames().contains (name))
            return backend->openInput (name, listener);

    return {};
}

MidiOutputPort::Ptr MidiPortLayer::openOutput (const juce::String& name) const
{
    for (auto& backend : backends)
        if (backend->getOutputNames().contains (name))
            return backend->openOutput (name);

    return {};
}

} // namespace deduvave
