/*
 * Runs one LV2 plug-in as a JUCE processor. create checks the plug-in, turns its ports into Port
 * and Bus records and builds the object; instantiate then connects the ports' memory and activates
 * the plug-in. On the audio thread processBlock cuts a block into parts, and runPart copies audio,
 * parameters, MIDI and editor messages in, runs the plug-in and copies the results out. That
 * thread only tries processLock, which other methods hold to swap the instance or restore state.
 * The queues toPlugin and toEditor carry atoms between runPart and the editor.
 */
#include "app/lv2/Lv2PluginInstance.h"
#include "app/lv2/Lv2PluginEditor.h"
#include "app/lv2/Lv2PluginThreads.h"
#include "app/lv2/Lv2StateCheck.h"
#include "app/lv2/Lv2World.h"
#include "formats/BlockStateFormat.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/parameters/parameters.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <utility>

namespace deduvave
{

// One port of the plug-in, with the memory it is connected to. instantiate hands the plug-in the
// addresses of value, samples and atom, so from then on the ports vector must not grow or be
// reordered and the buffers must not be resized: the plug-in would go on using the old addresses.
struct Lv2PluginInstance::Port
{
    enum class Kind { audio, control, cv, atom, other };

    // Equal to the port's position in ports, because checkPorts appends the ports in order and
    // gives up on the whole plug-in rather than leave one out. writeFromEditor and runPart rely on
    // this when they use a port number from the editor as a vector index.
    juce::uint32 index = 0;
    Kind kind = Kind::other;
    bool input = true, optional = false, midi = false, controlDesignation = false;
    std::string symbol;
    juce::String name;
    float defaultValue = 0.0f, minimum = 0.0f, maximum = 1.0f;
    std::string group;
    int designation = -1;   // juce::AudioChannelSet::ChannelType, -1: none

    // The float a control port is connected to. For an input runPart writes it before the run, for
    // an output it reads it afterwards.
    float value = 0.0f;
    std::vector<float> samples;
    std::vector<juce::uint64> atom;   // 8-byte aligned, as atoms need

    // The size of the whole buffer, with the eight bytes of the atom's own header, which atom.size
    // does not count.
    size_t atomBytes() const noexcept { return atom.size() * sizeof (juce::uint64); }
    LV2_Atom_Sequence* sequence() noexcept { return reinterpret_cast<LV2_Atom_Sequence*> (atom.data()); }
};

// A JUCE bus and the ports behind its channels. The n-th entry of inputBuses or outputBuses is
// JUCE's n-th bus in that direction, because create adds them in the same order, and runPart
// depends on this to find the port of a channel.
struct Lv2PluginInstance::Bus
{
    juce::String name;
    juce::AudioChannelSet set;
    std::vector<int> portOfChannel;   // index into ports, by channel of the set
    // False only when all ports of the bus are optional; isBusesLayoutSupported lets such a bus be
    // disabled.
    bool required = true;
};

namespace
{
    // For nodes the caller has to free, such as the results of lilv_plugin_get_name, lilv_port_get
    // and lilv_world_get. Nodes that lilv keeps, such as a plug-in's URI or a class label, stay
    // plain pointers, since freeing one would take it from under lilv.
    struct FreeNode { void operator() (LilvNode* n) const noexcept { lilv_node_free (n); } };
    using Node = std::unique_ptr<LilvNode, FreeNode>;

    // A null node gives an empty string, so a missing name or author needs no check by the caller.
    juce::String text (const LilvNode* node)
    {
        return node != nullptr ? juce::String::fromUTF8 (lilv_node_as_string (node)) : juce::String();
    }

    constexpr size_t defaultAtomBytes = 65536;

    /** The plug-in's library, as lilv names it; the caller holds the world lock. */
    std::string libraryOf (const LilvPlugin* p)
    {
        // The result is a copy of the node's text, so the constructor can keep it and later calls
        // can use it without the world lock.
        const auto* uri = lilv_plugin_get_library_uri (p);
        return uri != nullptr ? lilv_node_as_uri (uri) : std::string();
    }

    const std::map<std::string, juce::AudioChannelSet::ChannelType>& channelDesignations()
    {
        using T = juce::AudioChannelSet::ChannelType;
        // Built once, on the first call. A designation that is not in the table leaves the port's
        // own at -1, and buildBuses then gives its group discrete channels.
        static const std::map<std::string, T> map {
            { LV2_PORT_GROUPS__center, T::centre }, { LV2_PORT_GROUPS__centerLeft, T::leftCentre },
            { LV2_PORT_GROUPS__centerRight, T::rightCentre }, { LV2_PORT_GROUPS__left, T::left },
            { LV2_PORT_GROUPS__lowFrequencyEffects, T::LFE }, { LV2_PORT_GROUPS__rearCenter, T::surround },
            { LV2_PORT_GROUPS__rearLeft, T::leftSurroundRear }, { LV2_PORT_GROUPS__rearRight, T::rightSurroundRear },
            { LV2_PORT_GROUPS__right, T::right }, { LV2_PORT_GROUPS__sideLeft, T::leftSurroundSide },
            { LV2_PORT_GROUPS__sideRight, T::rightSurroundSide } };
        return map;
    }

    /** The features an instance gets; a plug-in that requires another is refused. */
    const char* const offeredFeatures[] = { LV2_URID__map, LV2_URID__unmap, LV2_OPTIONS__options, LV2_BUF_SIZE__boundedBlockLength,
                                            LV2_WORKER__schedule, LV2_LOG__log, LV2_STATE__loadDefaultState,
                                            LV2_CORE__isLive, LV2_CORE__inPlaceBroken, LV2_CORE__hardRTCapable };
}

//==============================================================================
juce::PluginDescription Lv2PluginInstance::describe (const LilvPlugin* p)
{
    // Callers such as create already hold the world lock when they come here, so this relies on a
    // lock that one thread may take more than once.
    auto& world = Lv2World::get();
    const Lv2World::Lock l (world.lock());

    juce::PluginDescription d;
    const Node name { lilv_plugin_get_name (p) };
    const Node author { lilv_plugin_get_author_name (p) };
    d.name = d.descriptiveName = text (name.get());
    d.manufacturerName = text (author.get());
    d.pluginFormatName = "LV2";
    d.fileOrIdentifier = text (lilv_plugin_get_uri (p));
    // The URI is unique; its hash names the plug-in as it always has in saved lists.
    d.uniqueId = d.deprecatedUid = juce::DefaultHashFunctions::generateHash (d.fileOrIdentifier, std::numeric_limits<int>::max());

    if (const auto* cls = lilv_plugin_get_class (p))
        d.category = text (lilv_plugin_class_get_label (cls));

    // A port is counted when it has all the classes listed before the null: audio and input first,
    // then audio and output. CV ports are left out of both numbers.
    const auto* audio = world.uri (LV2_CORE__AudioPort);
    d.numInputChannels = (int) lilv_plugin_get_num_ports_of_class (p, audio, world.uri (LV2_CORE__InputPort), nullptr);
    d.numOutputChannels = (int) lilv_plugin_get_num_ports_of_class (p, audio, world.uri (LV2_CORE__OutputPort), nullptr);

    // An instrument is a generator, or a class below it.
    for (const auto* cls = lilv_plugin_get_class (p); cls != nullptr;)
    {
        if (lilv_node_equals (lilv_plugin_class_get_uri (cls), world.uri (LV2_CORE__GeneratorPlugin)))
        {
            d.isInstrument = true;
            break;
        }

        // Goes up one class per round. LV2's InstrumentPlugin is a subclass of GeneratorPlugin, so
        // a plain instrument matches on the second round. The walk ends at a class without a
        // parent, at a parent lilv does not know, or at a class that names itself as its parent,
        // which would otherwise loop for ever.
        const auto* parent = lilv_plugin_class_get_parent_uri (cls);
        cls = parent != nullptr && ! lilv_node_equals (parent, lilv_plugin_class_get_uri (cls))
                  ? lilv_plugin_classes_get_by_uri (lilv_world_get_plugin_classes (world.raw()), parent) : nullptr;
    }

    // The time comes from the bundle folder, not from the library in it. lilv_file_uri_parse
    // returns null for a URI that is no local file, and the time then stays unset; a path it does
    // return has to be freed with lilv_free.
    const auto* bundle = lilv_plugin_get_bundle_uri (p);
    if (auto* path = lilv_file_uri_parse (lilv_node_as_uri (bundle), nullptr))
    {
        d.lastFileModTime = juce::File (juce::String::fromUTF8 (path)).getLastModificationTime();
        lilv_free (path);
    }

    d.lastInfoUpdateTime = juce::Time::getCurrentTime();
    return d;
}

//==============================================================================
juce::String Lv2PluginInstance::checkPorts (const LilvPlugin* p, std::vector<Port>& result)
{
    // Reads the ports into result and returns an empty string, or the reason why the plug-in
    // cannot be hosted. After a refusal result holds only the ports before the refused one, and
    // create drops it.
    auto& world = Lv2World::get();
    const auto numPorts = lilv_plugin_get_num_ports (p);
    // lilv fills these by port index and puts NaN where a port declares no value, which is why
    // each number goes through finiteOr below.
    std::vector<float> minimums (numPorts), maximums (numPorts), defaults (numPorts);
    lilv_plugin_get_port_ranges_float (p, minimums.data(), maximums.data(), defaults.data());

    for (juce::uint32 i = 0; i < numPorts; ++i)
    {
        const auto* lp = lilv_plugin_get_port_by_index (p, i);
        Port port;
        port.index = i;
        port.symbol = lilv_node_as_string (lilv_port_get_symbol (p, lp));
        const Node name { lilv_port_get_name (p, lp) };
        port.name = name != nullptr ? text (name.get()) : juce::String::fromUTF8 (port.symbol.c_str());
        // Direction is decided by this one class: a port that is not an InputPort counts as an
        // output.
        port.input = lilv_port_is_a (p, lp, world.uri (LV2_CORE__InputPort));
        port.optional = lilv_port_has_property (p, lp, world.uri (LV2_CORE__connectionOptional));

        if (lilv_port_is_a (p, lp, world.uri (LV2_CORE__AudioPort)))
            port.kind = Port::Kind::audio;
        else if (lilv_port_is_a (p, lp, world.uri (LV2_CORE__CVPort)))
            port.kind = Port::Kind::cv;
        else if (lilv_port_is_a (p, lp, world.uri (LV2_CORE__ControlPort)))
            port.kind = Port::Kind::control;
        else if (lilv_port_is_a (p, lp, world.uri (LV2_ATOM__AtomPort)))
            port.kind = Port::Kind::atom;

        if (port.kind == Port::Kind::other && ! port.optional)
            return "its port \"" + port.name + "\" is of a kind this host does not support";

        const auto finiteOr = [] (float v, float fallback) { return std::isfinite (v) ? v : fallback; };
        // A missing minimum becomes 0 and a missing maximum the minimum plus 1, so a port that
        // declares only a minimum of 5 gets the range 5 to 6 and the default 5. Bounds given the
        // wrong way round, say 10 and 2, are swapped before the default is clamped, because jlimit
        // needs its lower bound first.
        port.minimum = finiteOr (minimums[i], 0.0f);
        port.maximum = finiteOr (maximums[i], port.minimum + 1.0f);
        if (port.maximum < port.minimum)
            std::swap (port.minimum, port.maximum);
        port.defaultValue = juce::jlimit (port.minimum, port.maximum, finiteOr (defaults[i], port.minimum));
        port.value = port.defaultValue;

        if (port.kind == Port::Kind::atom)
        {
            port.midi = lilv_port_supports_event (p, lp, world.uri (LV2_MIDI__MidiEvent));
            const Node designation { lilv_port_get (p, lp, world.uri (LV2_CORE__designation)) };
            port.controlDesignation = designation != nullptr && lilv_node_equals (designation.get(), world.uri (LV2_CORE__control));

            // The port's declared minimum can raise this size but not lower it.
            size_t bytes = defaultAtomBytes;
            const Node minimum { lilv_port_get (p, lp, world.uri (LV2_RESIZE_PORT__minimumSize)) };
            if (minimum != nullptr && lilv_node_is_int (minimum.get()) && lilv_node_as_int (minimum.get()) > 0)
                bytes = std::max (bytes, (size_t) lilv_node_as_int (minimum.get()));
            // Held to 16 MiB and rounded up to whole 8-byte words: a wish for 100001 bytes gives
            // 12501 words, which is 100008 bytes, and the default of 65536 gives 8192 words.
            port.atom.resize ((std::min (bytes, (size_t) 16 << 20) + 7) / 8);
        }

        if (port.kind == Port::Kind::audio)
        {
            const Node group { lilv_port_get (p, lp, world.uri (LV2_PORT_GROUPS__group)) };
            if (group != nullptr && lilv_node_is_uri (group.get()))
                port.group = lilv_node_as_uri (group.get());

            const Node designation { lilv_port_get (p, lp, world.uri (LV2_CORE__designation)) };
            if (designation != nullptr && lilv_node_is_uri (designation.get()))
                if (auto found = channelDesignations().find (lilv_node_as_uri (designation.get())); found != channelDesignations().end())
                    port.designation = (int) found->second;
        }

        result.push_back (std::move (port));
    }

    return {};
}

void Lv2PluginInstance::buildBuses (const LilvPlugin* p, const std::vector<Port>& ports, std::vector<Bus>& inputs, std::vector<Bus>& outputs)
{
    // Sorts the audio ports of each direction into buses, in the order in which JUCE will number
    // them. An optional port without a group gets a bus of its own, so that it can be disabled
    // without touching the others.
    auto& world = Lv2World::get();

    for (const bool input : { true, false })
    {
        // Groups by URI; ungrouped ports each on their own, or (with no group at all) the
        // required ones together.
        std::map<std::string, std::vector<int>> groups;
        std::vector<int> ungrouped;

        // Indices go in ascending, so each list is in port order. The sort further down and the
        // channel order of discrete buses both build on that.
        for (int i = 0; i < (int) ports.size(); ++i)
            if (ports[(size_t) i].kind == Port::Kind::audio && ports[(size_t) i].input == input)
                (ports[(size_t) i].group.empty() ? ungrouped : groups[ports[(size_t) i].group]).push_back (i);

        const auto makeBus = [&] (const std::string& groupUri, const std::vector<int>& members)
        {
            Bus bus;
            juce::AudioChannelSet designated;
            bool allDesignated = true;

            for (auto i : members)
            {
                const auto d = ports[(size_t) i].designation;
                allDesignated = allDesignated && d >= 0;
                if (d >= 0)
                    designated.addChannel ((juce::AudioChannelSet::ChannelType) d);
            }

            // Speaker positions are used only when each port of the group has one and no two share
            // one. Two ports both marked left would put one channel in the set for two members;
            // the sizes then differ and the bus falls back to discrete channels in port order.
            const bool useDesignations = ! groupUri.empty() && allDesignated && designated.size() == (int) members.size();
            bus.set = useDesignations ? designated : juce::AudioChannelSet::discreteChannels ((int) members.size());
            bus.portOfChannel.assign (members.size(), -1);

            for (size_t k = 0; k < members.size(); ++k)
            {
                // JUCE orders the channels of a set by their type, not by port. With port 4 marked
                // right and port 5 marked left, left is channel 0 and right is channel 1, so
                // portOfChannel becomes 5, 4.
                const auto channel = useDesignations ? bus.set.getChannelIndexForType ((juce::AudioChannelSet::ChannelType) ports[(size_t) members[k]].designation)
                                                     : (int) k;
                bus.portOfChannel[(size_t) channel] = members[k];
            }

            // One port that must be connected is enough to make the whole bus required, since a
            // bus can only be disabled as a whole.
            bus.required = std::any_of (members.begin(), members.end(), [&] (int i) { return ! ports[(size_t) i].optional; });

            if (! groupUri.empty())
            {
                // The group is known here only by its URI text, and lilv's lookup wants a node. A
                // group without a name gives a bus with an empty one.
                const Node groupNode { lilv_new_uri (world.raw(), groupUri.c_str()) };
                const Node name { lilv_world_get (world.raw(), groupNode.get(), world.uri (LV2_CORE__name), nullptr) };
                bus.name = text (name.get());
            }

            return bus;
        };

        auto& buses = input ? inputs : outputs;

        // Without groups nothing says which ports belong together. Two required inputs and one
        // optional input, for example, become a two-channel bus followed by a one-channel bus.
        if (groups.empty())
        {
            std::vector<int> required;
            for (auto i : ungrouped)
                if (! ports[(size_t) i].optional)
                    required.push_back (i);

            if (! required.empty())
                buses.push_back (makeBus ({}, required));

            for (auto i : ungrouped)
                if (ports[(size_t) i].optional)
                    buses.push_back (makeBus ({}, { i }));

            continue;
        }

        const Node mainNode { lilv_world_get (world.raw(), lilv_plugin_get_uri (p),
                                              world.uri (input ? LV2_PORT_GROUPS__mainInput : LV2_PORT_GROUPS__mainOutput), nullptr) };
        const std::string mainGroup = mainNode != nullptr && lilv_node_is_uri (mainNode.get()) ? lilv_node_as_uri (mainNode.get()) : "";

        // The declared main group goes first and so becomes bus 0, which JUCE treats as the main
        // bus. groups is not empty here, so ordered has at least one entry and std::next in the
        // sort is valid. Member lists are compared from their first port on: ports 2 and 3 come
        // before port 4.
        std::vector<std::pair<std::string, std::vector<int>>> ordered;
        if (auto main = groups.find (mainGroup); main != groups.end())
            ordered.push_back (*main);
        for (auto& g : groups)
            if (g.first != mainGroup)
                ordered.push_back (g);
        for (auto i : ungrouped)
            ordered.push_back ({ {}, { i } });

        // After the first, buses follow their ports.
        std::sort (std::next (ordered.begin()), ordered.end(), [] (auto& a, auto& b) { return a.second < b.second; });

        for (auto& [uri, members] : ordered)
            buses.push_back (makeBus (uri, members));
    }
}

//==============================================================================
std::unique_ptr<Lv2PluginInstance> Lv2PluginInstance::create (const juce::PluginDescription& d, double sampleRate,
                                                              int blockSize, juce::String& error)
{
    // The checks run before anything of the plug-in is made, and the first that fails sets error
    // and returns null. The world lock is held to the end, because p and the nodes read from it
    // belong to lilv's world.
    auto& world = Lv2World::get();
    const Lv2World::Lock l (world.lock());
    const auto* p = world.findPlugin (d.fileOrIdentifier);

    if (p == nullptr)
    {
        error = "the LV2 plug-in " + d.fileOrIdentifier + " is not installed";
        return {};
    }

    if (! lilv_plugin_verify (p))
    {
        error = "its description is incomplete or invalid";
        return {};
    }

    // All missing features are gathered before the plug-in is refused, so that the message names
    // them together.
    juce::StringArray missing;
    if (auto* required = lilv_plugin_get_required_features (p))
    {
        LILV_FOREACH (nodes, i, required)
        {
            const juce::String uri = text (lilv_nodes_get (required, i));
            if (std::none_of (std::begin (offeredFeatures), std::end (offeredFeatures), [&] (const char* f) { return uri == f; }))
                missing.add (uri);
        }
        lilv_nodes_free (required);
    }

    if (! missing.isEmpty())
    {
        error = "it needs features this host does not offer: " + missing.joinIntoString (", ");
        return {};
    }

    // lilv only says that a library failed to load; the loader says why (a missing symbol).
    if (const auto* library = lilv_plugin_get_library_uri (p))
    {
        if (auto* path = lilv_file_uri_parse (lilv_node_as_uri (library), nullptr))
        {
            // RTLD_NOW resolves the library's symbols in this call, so a missing one fails here
            // and not in the middle of a run. dlerror is read straight afterwards, as a later call
            // to the loader may replace its text.
            auto* handle = dlopen (path, RTLD_NOW | RTLD_LOCAL);
            const juce::String why = handle == nullptr ? juce::String::fromUTF8 (dlerror()) : juce::String();
            lilv_free (path);

            if (handle == nullptr)
            {
                error = "its library could not be loaded: " + why;
                return {};
            }

            // The handle served only for the test; lilv opens the library itself when it makes the
            // instance.
            dlclose (handle);
        }
    }

    std::vector<Port> ports;
    if (auto problem = checkPorts (p, ports); problem.isNotEmpty())
    {
        error = problem;
        return {};
    }

    std::vector<Bus> inputs, outputs;
    buildBuses (p, ports, inputs, outputs);

    BusesProperties buses;
    // These loops must keep the order of inputs and outputs, since runPart uses one index both for
    // JUCE's bus and for the Bus record.
    for (auto& bus : inputs)
        buses.addBus (true, bus.name, bus.set, true);
    for (auto& bus : outputs)
        buses.addBus (false, bus.name, bus.set, true);

    auto description = describe (p);
    // The longest part the plug-in is ever asked to run, and the length of the port buffers. A
    // block size of 512 gives 4096, one of 8192 stays 8192, and processBlock splits what is
    // longer.
    const auto maxBlockSize = std::max (blockSize, 4096);
    std::unique_ptr<Lv2PluginInstance> made (new Lv2PluginInstance (p, std::move (description), buses, std::move (ports),
                                                                     std::move (inputs), std::move (outputs), maxBlockSize));

    // A rate of 0 or less is replaced by 44100 so that an instance exists at once; prepareToPlay
    // makes another when the real rate differs.
    if (! made->instantiate (sampleRate > 0.0 ? sampleRate : 44100.0, error))
        return {};

    // Comes after instantiate because the state is restored into the running instance.
    made->loadDefaultState();
    made->hasOwnEditor = Lv2PluginEditor::whyNoOwnUi (*made).isEmpty();
    return made;
}

Lv2PluginInstance::Lv2PluginInstance (const LilvPlugin* p, juce::PluginDescription d, BusesProperties buses, std::vector<Port> portsIn,
                                      std::vector<Bus> inputs, std::vector<Bus> outputs, int maxBlockSize)
    : juce::AudioPluginInstance (buses),
      plugin (p), library (libraryOf (p)), description (std::move (d)), ports (std::move (portsIn)),
      inputBuses (std::move (inputs)), outputBuses (std::move (outputs)),
      maxBlock (maxBlockSize),
      editorScratch (1 << 16),
      outputControls (ports.size())
{
    auto& world = Lv2World::get();
    // The URIs are turned into numbers once, here, so that runPart only compares integers on the
    // audio thread.
    const auto map = [&world] (const char* uri) { return world.map (uri); };
    urids.atomSequence = map (LV2_ATOM__Sequence);   urids.atomChunk = map (LV2_ATOM__Chunk);
    urids.atomFloat = map (LV2_ATOM__Float);         urids.atomDouble = map (LV2_ATOM__Double);
    urids.atomInt = map (LV2_ATOM__Int);             urids.atomLong = map (LV2_ATOM__Long);
    urids.atomBool = map (LV2_ATOM__Bool);           urids.midiEvent = map (LV2_MIDI__MidiEvent);
    urids.eventTransfer = map (LV2_ATOM__eventTransfer);
    urids.maxBlock = map (LV2_BUF_SIZE__maxBlockLength);   urids.minBlock = map (LV2_BUF_SIZE__minBlockLength);
    urids.nominalBlock = map (LV2_BUF_SIZE__nominalBlockLength); urids.sequenceSize = map (LV2_BUF_SIZE__sequenceSize);
    urids.sampleRate = map (LV2_PARAMETERS__sampleRate);

    // Runs parallel to ports and stays null for whatever is not a control input. Other methods use
    // the null test to tell settable ports from the rest.
    parameterOfPort.assign (ports.size(), nullptr);
    size_t smallestAtom = defaultAtomBytes;

    for (int i = 0; i < (int) ports.size(); ++i)
    {
        auto& port = ports[(size_t) i];

        // A CV input keeps its default for good, because runPart fills only the audio ports that
        // belong to buses. The other buffers start silent.
        if (port.kind == Port::Kind::audio || port.kind == Port::Kind::cv)
            port.samples.assign ((size_t) maxBlock, port.kind == Port::Kind::cv && port.input ? port.defaultValue : 0.0f);
        else if (port.kind == Port::Kind::other)
            port.atom.resize (defaultAtomBytes / 8);   // an optional port of an unknown kind still gets memory

        if (port.kind == Port::Kind::atom)
        {
            smallestAtom = std::min (smallestAtom, port.atomBytes());

            // The first atom port in each direction that supports MIDI carries the block's MIDI.
            // Others stay connected, but runPart neither puts the block's MIDI into them nor
            // passes theirs on as MIDI output.
            if (port.input && port.midi && midiInPort < 0)
                midiInPort = i;
            if (! port.input && port.midi && midiOutPort < 0)
                midiOutPort = i;
            // Takes the first atom input until one designated as the control port turns up and
            // replaces it. A later port without the designation does not take its place.
            if (port.input && (port.controlDesignation || controlInPort < 0))
                controlInPort = port.controlDesignation || controlInPort < 0 ? i : controlInPort;
        }

        if (port.kind == Port::Kind::control && port.input)
        {
            const auto* lp = lilv_plugin_get_port_by_index (p, port.index);
            Lv2Parameter::Description pd;
            pd.portIndex = port.index;
            pd.symbol = juce::String::fromUTF8 (port.symbol.c_str());
            pd.name = port.name;
            pd.minimum = port.minimum;
            pd.maximum = port.maximum;
            pd.defaultValue = port.defaultValue;
            pd.toggled = lilv_port_has_property (p, lp, world.uri (LV2_CORE__toggled));
            pd.integer = lilv_port_has_property (p, lp, world.uri (LV2_CORE__integer));
            pd.enumeration = lilv_port_has_property (p, lp, world.uri (LV2_CORE__enumeration));
            pd.logarithmic = lilv_port_has_property (p, lp, world.uri (LV2_PORT_PROPS__logarithmic));

            if (auto* points = lilv_port_get_scale_points (p, lp))
            {
                LILV_FOREACH (scale_points, s, points)
                {
                    const auto* point = lilv_scale_points_get (points, s);
                    const auto* value = lilv_scale_point_get_value (point);
                    // A scale point whose value is not a number cannot be a parameter value and is
                    // left out.
                    if (lilv_node_is_float (value) || lilv_node_is_int (value))
                        pd.scalePoints.push_back ({ lilv_node_as_float (value), text (lilv_scale_point_get_label (point)) });
                }
                lilv_scale_points_free (points);
                // The points are put in order of value, as lilv's collection promises no order.
                std::sort (pd.scalePoints.begin(), pd.scalePoints.end(), [] (auto& a, auto& b) { return a.first < b.first; });
            }

            auto parameter = std::make_unique<Lv2Parameter> (std::move (pd));
            // The plain pointer is kept before ownership moves to the processor on the next line.
            parameterOfPort[(size_t) i] = parameter.get();
            addHostedParameter (std::move (parameter));
        }

        // Starts from the port's default, so an editor that asks before the first run gets a
        // number that makes sense.
        outputControls[(size_t) i].store (port.value);
    }

    // Room is reserved now so that adding events on the audio thread does not have to allocate as
    // long as they fit in it.
    midiOut.ensureSize (16384);

    optionMaxBlock = maxBlock;
    optionNominalBlock = std::min (maxBlock, 512);
    // checkPorts gives an atom port 65536 bytes or more, so the size announced here holds for each
    // of them.
    optionSequenceSize = (juce::int32) smallestAtom;
    const auto intType = urids.atomInt;
    // The entries hold the addresses of members, not copies of their values. That is how a new
    // sample rate written by instantiate reaches the next instance through the same array. The
    // all-zero entry ends the list.
    options = { { LV2_OPTIONS_INSTANCE, 0, urids.minBlock, sizeof (juce::int32), intType, &optionMinBlock },
                { LV2_OPTIONS_INSTANCE, 0, urids.maxBlock, sizeof (juce::int32), intType, &optionMaxBlock },
                { LV2_OPTIONS_INSTANCE, 0, urids.nominalBlock, sizeof (juce::int32), intType, &optionNominalBlock },
                { LV2_OPTIONS_INSTANCE, 0, urids.sequenceSize, sizeof (juce::int32), intType, &optionSequenceSize },
                { LV2_OPTIONS_INSTANCE, 0, urids.sampleRate, sizeof (float), urids.atomFloat, &optionSampleRate },
                { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };

    // options.data() is taken only now that the array is complete; if options grew later, this
    // feature would point at freed memory.
    features = { { LV2_URID__map, world.getMap() },
                 { LV2_URID__unmap, world.getUnmap() },
                 { LV2_OPTIONS__options, options.data() },
                 { LV2_BUF_SIZE__boundedBlockLength, nullptr },
                 *worker.getFeature(),
                 { LV2_LOG__log, &logData },
                 { LV2_STATE__loadDefaultState, nullptr },
                 { LV2_CORE__isLive, nullptr } };

    // featureList points into features, so features must not change its size after this. LV2
    // expects the list to end with a null pointer, which is added last.
    for (auto& f : features)
        featureList.push_back (&f);
    featureList.push_back (nullptr);
}

Lv2PluginInstance::~Lv2PluginInstance()
{
    // The editor (and with it the plug-in's UI) is gone before the instance.
    jassert (getActiveEditor() == nullptr);
    freeInstance();
}

// Makes an instance at the given rate and puts it in the place of the current one, if there is
// one. When that fails only error has changed: the old instance runs on, and optionSampleRate,
// which the options array points at, is set back to the old rate.
bool Lv2PluginInstance::instantiate (double sampleRate, juce::String& error)
{
    const auto previousRate = optionSampleRate;
    optionSampleRate = (float) sampleRate;
    LilvInstance* made = nullptr;

    {
        const Lv2World::Lock l (Lv2World::get().lock());
        // Making and activating are both watched under the library's name, the same key that
        // release waits on before it frees an instance.
        const Lv2PluginThreads::Watch watch (Lv2PluginThreads::get(), library);
        made = lilv_plugin_instantiate (plugin, sampleRate, featureList.data());
    }

    if (made == nullptr)
    {
        optionSampleRate = previousRate;
        error = "it could not be instantiated at " + juce::String (sampleRate) + " Hz";
        return false;
    }

    // Every port gets memory, optional ones too, before the plug-in is activated.
    for (auto& port : ports)
    {
        void* location = nullptr;

        switch (port.kind)
        {
            case Port::Kind::audio:
            case Port::Kind::cv:        location = port.samples.data(); break;
            case Port::Kind::control:   location = &port.value; break;
            case Port::Kind::atom:
            case Port::Kind::other:     location = port.atom.data(); break;
        }

        if (port.kind == Port::Kind::atom)
        {
            auto* seq = port.sequence();
            // An empty sequence: the size counts the eight bytes of unit and pad and no events.
            // runPart writes type and size again for each part but not unit and pad, so inputs get
            // them here. A unit of 0 means that event times are in frames.
            seq->atom.type = urids.atomSequence;
            seq->atom.size = sizeof (LV2_Atom_Sequence_Body);
            seq->body.unit = 0;
            seq->body.pad = 0;
        }

        lilv_instance_connect_port (made, port.index, location);
    }

    // A new instance (a new sample rate) is made before the old one is freed: some libraries
    // free what all their instances share along with the last one, and crash in the next one
    // made (Calf Wavetable). The audio thread sees the old one, then none, then the new one.
    LilvInstance* old = nullptr;

    {
        // The new instance has been made and connected before this lock is taken, so the old one
        // plays on during that work. While the lock is held processBlock fails its try-lock and
        // returns silence.
        const juce::SpinLock::ScopedLockType sl (processLock);

        if (instance != nullptr)
        {
            // The worker has to let go of the old handle before it is started below with the new
            // one.
            worker.stop();
            old = instance;
        }

        instance = made;
        instanceRate = sampleRate;

        // This is null for a plug-in that has no worker, and start is called either way.
        const auto* workerInterface = static_cast<const LV2_Worker_Interface*> (lilv_instance_get_extension_data (instance, LV2_WORKER__interface));
        worker.start (workerInterface, lilv_instance_get_handle (instance));

        // Activated at once, and kept so: some plug-ins free in cleanup what only activate makes.
        const Lv2PluginThreads::Watch watch (Lv2PluginThreads::get(), library);
        lilv_instance_activate (instance);
    }

    // The old one was activated, so freeing it is safe.
    if (old != nullptr)
    {
        // Needs no processLock: instance already points at the new one, so the audio thread can no
        // longer reach the old one.
        lilv_instance_deactivate (old);
        release (old);
    }

    return true;
}

void Lv2PluginInstance::freeInstance()
{
    // Nothing to do when no instance was ever made, as when create gives up after instantiate
    // failed.
    if (instance == nullptr)
        return;

    LilvInstance* gone = nullptr;

    {
        const juce::SpinLock::ScopedLockType sl (processLock);
        // The worker stops while the handle it was started with still belongs to an active
        // instance. Deactivation follows, and only then does instance become null, all under one
        // lock, so that a block sees either a running instance or none.
        worker.stop();
        lilv_instance_deactivate (instance);
        gone = std::exchange (instance, nullptr);
    }

    release (gone);
}

// Frees an instance that is already deactivated and that instance no longer points at. The wait
// comes before the world lock is taken, so that it does not by itself hold up other users of the
// world. When the wait reports failure a line is logged and the instance is freed all the same.
void Lv2PluginInstance::release (LilvInstance* deactivated)
{
    // What the library's own threads still do for the instance (tables it builds after being
    // made or changed) must end before its cleanup frees their memory.
    if (! Lv2PluginThreads::get().waitUntilResting (library))
        juce::Logger::writeToLog ("LV2: " + description.name + " was freed while its library's threads were still busy");

    // Freeing the last instance of a library closes it in lilv's list of libraries.
    const Lv2World::Lock l (Lv2World::get().lock());
    lilv_instance_free (deactivated);
}

void Lv2PluginInstance::loadDefaultState()
{
    auto& world = Lv2World::get();
    LilvState* state = nullptr;
    {
        const Lv2World::Lock l (world.lock());
        // lilv counts optional features here as well as required ones. A plug-in that names this
        // feature in neither way keeps the state it was made with.
        if (! lilv_plugin_has_feature (plugin, world.uri (LV2_STATE__loadDefaultState)))
            return;
        // A plug-in's default state is stored under the plug-in's own URI, so that URI is the
        // subject to load.
        state = lilv_state_new_from_world (world.raw(), world.getMap(), lilv_plugin_get_uri (plugin));
    }

    if (state == nullptr)
        return;

    {
        // The restore calls into the plug-in and, through setPortValue, writes the port values
        // that a run reads, so no run may happen at the same time. The world lock has been
        // released by now.
        const juce::SpinLock::ScopedLockType sl (processLock);
        lilv_state_restore (state, instance, setPortValue, this, 0, featureList.data());
    }

    lilv_state_free (state);
}

//==============================================================================
void Lv2PluginInstance::prepareToPlay (double sampleRate, int)
{
    // A change of block size alone needs nothing, as the port buffers have a fixed length and
    // processBlock splits longer blocks.
    if (sampleRate <= 0.0 || sampleRate == instanceRate || instance == nullptr)
        return;

    // A plug-in learns its sample rate only when it is made: a new rate needs a new instance,
    // which gets the old one's state. One that cannot be made leaves the old one running.
    juce::MemoryBlock state;
    // Has to come before instantiate, which frees the instance the state is read from.
    getStateInformation (state);

    juce::String error;
    if (instantiate (sampleRate, error))
        restoreStateText (static_cast<const char*> (state.getData()), state.getSize());
}

bool Lv2PluginInstance::isBusesLayoutSupported (const BusesLayout& layout) const
{
    // Buses are compared by position, and each must have exactly the declared channel set. The one
    // exception is a bus made of optional ports alone, which may be disabled. A layout with fewer
    // or more buses is refused.
    const auto matches = [] (const juce::Array<juce::AudioChannelSet>& requested, const std::vector<Bus>& declared)
    {
        if ((size_t) requested.size() != declared.size())
            return false;

        for (size_t i = 0; i < declared.size(); ++i)
            if (requested[(int) i] != declared[i].set && ! (requested[(int) i].isDisabled() && ! declared[i].required))
                return false;

        return true;
    };

    return matches (layout.inputBuses, inputBuses) && matches (layout.outputBuses, outputBuses);
}

//==============================================================================
void Lv2PluginInstance::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    // Only tried, so the audio thread does not wait for a restore or a swap of instances.
    const juce::SpinLock::ScopedTryLockType tl (processLock);

    if (! tl.isLocked() || instance == nullptr)
    {
        // The message thread is changing the instance: silence, never a wait.
        buffer.clear();
        midi.clear();
        return;
    }

    // Collects the output of all parts. midi itself must stay as it is until the last part has
    // run, because each part picks its own events from it.
    midiOut.clear();
    const int numSamples = buffer.getNumSamples();

    // With maxBlock at 4096, a block of 10000 samples runs as parts of 4096, 4096 and 1808 samples
    // starting at 0, 4096 and 8192.
    for (int start = 0; start < numSamples; start += maxBlock)
        runPart (buffer, midi, start, std::min (maxBlock, numSamples - start));

    // Channels no output port fills are silent.
    const int written = getTotalNumOutputChannels();
    for (int ch = written; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    // The input events have been used and are replaced by what the plug-in sent. The times in
    // midiOut already count from the start of the whole block, hence the offset of 0.
    midi.clear();
    midi.addEvents (midiOut, 0, -1, 0);
}

void Lv2PluginInstance::runPart (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int start, int length) noexcept
{
    // Audio in.
    for (int b = 0; b < (int) inputBuses.size(); ++b)
    {
        const auto& bus = inputBuses[(size_t) b];
        // The bus count is checked first because getBus has no bus to return beyond it.
        const bool enabled = b < getBusCount (true) && getBus (true, b)->isEnabled();

        for (int c = 0; c < (int) bus.portOfChannel.size(); ++c)
        {
            auto& port = ports[(size_t) bus.portOfChannel[(size_t) c]];
            const int channel = enabled ? getChannelIndexInProcessBlockBuffer (true, b, c) : -1;

            // The plug-in works on the ports' own memory and not on JUCE's buffer, where input and
            // output channels share storage. A port whose bus is disabled, or whose channel the
            // buffer lacks, hears silence and not what the last part left behind.
            if (channel >= 0 && channel < buffer.getNumChannels())
                juce::FloatVectorOperations::copy (port.samples.data(), buffer.getReadPointer (channel, start), length);
            else
                juce::FloatVectorOperations::clear (port.samples.data(), length);
        }
    }

    // Controls and atoms in.
    for (size_t i = 0; i < ports.size(); ++i)
    {
        auto& port = ports[i];

        // Read once per part, so a parameter that moves during the part takes effect in the next
        // one.
        if (auto* parameter = parameterOfPort[i])
            port.value = parameter->getPlainValue();

        if (port.kind != Port::Kind::atom)
            continue;

        auto* seq = port.sequence();

        if (port.input)
        {
            // Takes out the events of the previous part, which would otherwise be played again.
            // The events below are appended behind this empty body.
            seq->atom.type = urids.atomSequence;
            seq->atom.size = sizeof (LV2_Atom_Sequence_Body);
        }
        else
        {
            // The plug-in learns the room it has from the size.
            seq->atom.type = urids.atomChunk;
            seq->atom.size = (juce::uint32) (port.atomBytes() - sizeof (LV2_Atom));
        }
    }

    // The greatest value atom.size may have, for example 65528 for a buffer of 65536 bytes. Both
    // numbers leave out the atom's header, so capacity minus size is the room left. In an input it
    // cannot wrap below zero, because size grows only after a check for room.
    const auto capacityOf = [] (const Port& port) { return (juce::uint32) (port.atomBytes() - sizeof (LV2_Atom)); };

    if (midiInPort >= 0)
    {
        auto& port = ports[(size_t) midiInPort];

        for (const auto metadata : midi)
        {
            // Each part takes only its own events and counts their time from its own start: with
            // parts of 4096 samples, an event at 5000 belongs to the second part, at frame 904.
            if (metadata.samplePosition < start || metadata.samplePosition >= start + length)
                continue;

            struct { LV2_Atom_Event event; juce::uint8 bytes[8]; } event {};
            // Messages of up to eight bytes fit the struct, where the data lies directly behind
            // the event header, as an atom needs it. Longer ones are written straight into the
            // sequence.
            if (metadata.numBytes > 3 && metadata.numBytes > (int) sizeof (event.bytes))
            {
                // System exclusive: appended in place when the sequence has room.
                const auto total = (juce::uint32) (sizeof (LV2_Atom_Event) + (juce::uint32) metadata.numBytes);
                auto* seq = port.sequence();
                // The test uses the padded size, since that is what the event takes up. Without
                // room this one event is dropped, and shorter ones after it may still fit.
                if (capacityOf (port) - seq->atom.size < lv2_atom_pad_size (total))
                    continue;
                auto* e = lv2_atom_sequence_end (&seq->body, seq->atom.size);
                e->time.frames = metadata.samplePosition - start;
                e->body.type = urids.midiEvent;
                e->body.size = (juce::uint32) metadata.numBytes;
                std::memcpy (e + 1, metadata.data, (size_t) metadata.numBytes);
                // Events in a sequence start on 8-byte boundaries. A message of 11 bytes makes an
                // event of 16 plus 11, or 27 bytes, and moves the end by 32, while its own
                // body.size stays 11.
                seq->atom.size += lv2_atom_pad_size (total);
                continue;
            }

            event.event.time.frames = metadata.samplePosition - start;
            event.event.body.type = urids.midiEvent;
            event.event.body.size = (juce::uint32) metadata.numBytes;
            std::memcpy (event.bytes, metadata.data, (size_t) metadata.numBytes);
            // Does the same check and padding itself, and leaves the sequence as it was when the
            // event does not fit.
            lv2_atom_sequence_append_event (port.sequence(), capacityOf (port), &event.event);
        }
    }

    // Messages from the editor, at the start of the part.
    while (const auto size = toPlugin.pop (editorScratch.data(), (juce::uint32) editorScratch.size()))
    {
        juce::uint32 portIndex = 0;
        std::memcpy (&portIndex, editorScratch.data(), sizeof (portIndex));
        const auto* atom = reinterpret_cast<const LV2_Atom*> (editorScratch.data() + sizeof (portIndex));

        // A message is a four-byte port number, an eight-byte atom header and the body. The total
        // is tested against 12 bytes before atom->size is read, and atom->size must fit in what
        // follows: a message of 20 bytes can carry a body of 8 at most. One that fails, or that
        // names no atom input, is skipped and the next is read.
        if (portIndex >= ports.size() || ports[portIndex].kind != Port::Kind::atom || ! ports[portIndex].input
             || size < sizeof (portIndex) + sizeof (LV2_Atom) || size - sizeof (portIndex) - sizeof (LV2_Atom) < atom->size)
            continue;

        struct Header { LV2_Atom_Event event; } header {};
        auto& port = ports[portIndex];
        auto* seq = port.sequence();
        const auto total = (juce::uint32) (sizeof (LV2_Atom_Event) + atom->size);

        if (capacityOf (port) - seq->atom.size < lv2_atom_pad_size (total))
            continue;

        auto* e = lv2_atom_sequence_end (&seq->body, seq->atom.size);
        e->time.frames = 0;
        // Copies the atom's type and size; the next line copies the body from behind the header.
        e->body = *atom;
        std::memcpy (e + 1, atom + 1, atom->size);
        seq->atom.size += lv2_atom_pad_size (total);
        juce::ignoreUnused (header);
    }

    lilv_instance_run (instance, (juce::uint32) length);
    // Belongs to the run just made, so it is called once per part and not once per block.
    worker.afterRun();

    // Audio out.
    for (int b = 0; b < (int) outputBuses.size(); ++b)
    {
        const auto& bus = outputBuses[(size_t) b];

        // The plug-in still writes to the ports of a disabled bus, since they stay connected; the
        // result is just not copied.
        if (b >= getBusCount (false) || ! getBus (false, b)->isEnabled())
            continue;

        for (int c = 0; c < (int) bus.portOfChannel.size(); ++c)
        {
            const int channel = getChannelIndexInProcessBlockBuffer (false, b, c);
            if (channel >= 0 && channel < buffer.getNumChannels())
                juce::FloatVectorOperations::copy (buffer.getWritePointer (channel, start),
                                                   ports[(size_t) bus.portOfChannel[(size_t) c]].samples.data(), length);
        }
    }

    // Atoms and controls out.
    const bool listening = editorListening.load (std::memory_order_relaxed);

    for (size_t i = 0; i < ports.size(); ++i)
    {
        auto& port = ports[i];

        // Gives other threads a copy they can read at any time; port.value belongs to the run.
        if (port.kind == Port::Kind::control && ! port.input)
            outputControls[i].store (port.value, std::memory_order_relaxed);

        if (port.kind != Port::Kind::atom || port.input)
            continue;

        // An output still marked as a chunk was not written to. The size is tested as well,
        // because the loop below trusts it and would otherwise read past the end of the buffer.
        auto* seq = port.sequence();

        // A plug-in that wrote nothing may leave the chunk as it was given.
        if (seq->atom.type != urids.atomSequence || seq->atom.size > capacityOf (port))
            continue;

        LV2_ATOM_SEQUENCE_FOREACH (seq, e)
        {
            // Only the chosen MIDI port feeds the MIDI output, whereas the editor gets the events
            // of all atom outputs. Times are held inside the part: in a part of 1808 samples that
            // starts at 4096, an event at frame 5000 comes out at 4096 plus 1807, or 5903.
            if ((int) i == midiOutPort && e->body.type == urids.midiEvent && e->body.size > 0 && e->body.size < 65536)
                midiOut.addEvent (LV2_ATOM_BODY_CONST (&e->body), (int) e->body.size,
                                  start + juce::jlimit (0, length - 1, (int) e->time.frames));

            if (listening)
            {
                // Port number first, then the atom's header and body, the layout
                // forEachEditorMessage takes apart. The event's time is not sent.
                const auto portIndex = (juce::uint32) i;
                toEditor.push (&portIndex, sizeof (portIndex), &e->body, (juce::uint32) sizeof (LV2_Atom) + e->body.size);
            }
        }
    }
}

//==============================================================================
void Lv2PluginInstance::writeFromEditor (juce::uint32 portIndex, juce::uint32 size, juce::uint32 protocol, const void* data)
{
    // Takes what the plug-in's UI writes. Protocol 0 is a plain float for a control port and goes
    // to its parameter, from which the next part reads it. An event transfer is queued for
    // runPart, which checks the port and the sizes. Other protocols are ignored.
    if (portIndex >= ports.size() || data == nullptr)
        return;

    if (protocol == 0)
    {
        if (size == sizeof (float))
            if (auto* parameter = parameterOfPort[portIndex])
            {
                // Copied rather than cast, since data carries no promise of being aligned for a
                // float.
                float value;
                std::memcpy (&value, data, sizeof (value));
                parameter->setPlainValue (value, true);
            }

        return;
    }

    if (protocol == urids.eventTransfer && size >= sizeof (LV2_Atom))
        toPlugin.push (&portIndex, sizeof (portIndex), data, size);
}

void Lv2PluginInstance::forEachEditorMessage (const std::function<void (juce::uint32, juce::uint32, juce::uint32, const void*)>& message,
                                              const std::function<void (juce::uint32, float)>& control)
{
    // Hands over the queued atoms until the queue is empty, then the current value of each control
    // port, changed or not. Telling which values are new is left to the caller.
    std::vector<juce::uint8> scratch (1 << 16);

    while (const auto size = toEditor.pop (scratch.data(), (juce::uint32) scratch.size()))
    {
        if (size < sizeof (juce::uint32) + sizeof (LV2_Atom))
            continue;

        juce::uint32 portIndex = 0;
        std::memcpy (&portIndex, scratch.data(), sizeof (portIndex));
        const auto* atom = reinterpret_cast<const LV2_Atom*> (scratch.data() + sizeof (portIndex));
        // The size passed on covers header and body but not the port number, as the event transfer
        // protocol expects.
        message (portIndex, (juce::uint32) sizeof (LV2_Atom) + atom->size, urids.eventTransfer, atom);
    }

    // Inputs are read from their parameters, outputs from the copies runPart stores.
    for (size_t i = 0; i < ports.size(); ++i)
        if (ports[i].kind == Port::Kind::control)
            control ((juce::uint32) i, parameterOfPort[i] != nullptr ? parameterOfPort[i]->getPlainValue()
                                                                     : outputControls[i].load (std::memory_order_relaxed));
}

juce::uint32 Lv2PluginInstance::getPortIndex (const char* symbol) const
{
    for (auto& port : ports)
        if (port.symbol == symbol)
            return port.index;

    // The value LV2 UIs know as no such port.
    return LV2UI_INVALID_PORT_INDEX;
}

juce::AudioProcessorEditor* Lv2PluginInstance::createEditor()
{
    return Lv2PluginEditor::create (*this);
}

//==============================================================================
const void* Lv2PluginInstance::getPortValue (const char* symbol, void* user, uint32_t* size, uint32_t* type)
{
    // lilv calls this for the plug-in's ports while getStateInformation runs. Only control inputs
    // have a value to save; for others the null result makes lilv leave the port out.
    auto& self = *static_cast<Lv2PluginInstance*> (user);

    for (size_t i = 0; i < self.ports.size(); ++i)
        if (self.parameterOfPort[i] != nullptr && self.ports[i].symbol == symbol)
        {
            // lilv reads the value through the returned pointer after this call has ended, so it
            // cannot live in a local variable. Each port has its own slot, and the vector keeps
            // its size throughout the save.
            self.stateValues[i] = self.parameterOfPort[i]->getPlainValue();
            *size = sizeof (float);
            *type = self.urids.atomFloat;
            return &self.stateValues[i];
        }

    *size = 0;
    *type = 0;
    return nullptr;
}

void Lv2PluginInstance::setPortValue (const char* symbol, void* user, const void* value, uint32_t size, uint32_t type)
{
    // lilv calls this for each port value in a state. A value whose type is not handled, or whose
    // size does not match its type, is ignored, and the parameter keeps what it had.
    auto& self = *static_cast<Lv2PluginInstance*> (user);
    const auto& u = self.urids;

    float v = 0.0f;
    // State text may hold a number in another type than the port's float, so the common ones are
    // converted: an Int of 3 becomes 3.0, and a Bool of any value but 0 becomes 1.0.
    if (type == u.atomFloat && size == sizeof (float))          { float x;        std::memcpy (&x, value, size); v = x; }
    else if (type == u.atomDouble && size == sizeof (double))   { double x;       std::memcpy (&x, value, size); v = (float) x; }
    else if (type == u.atomInt && size == sizeof (juce::int32)) { juce::int32 x;  std::memcpy (&x, value, size); v = (float) x; }
    else if (type == u.atomLong && size == sizeof (juce::int64)) { juce::int64 x; std::memcpy (&x, value, size); v = (float) x; }
    else if (type == u.atomBool && size == sizeof (juce::int32)) { juce::int32 x; std::memcpy (&x, value, size); v = x != 0 ? 1.0f : 0.0f; }
    else return;

    for (size_t i = 0; i < self.ports.size(); ++i)
        if (self.parameterOfPort[i] != nullptr && self.ports[i].symbol == symbol)
        {
            // No listener messages are needed from here, as restoreStateText sends them itself
            // once the lock is free.
            self.parameterOfPort[i]->setPlainValue (v, false);
            // Read back from the parameter so that the port holds the value as the parameter
            // reports it.
            self.ports[i].value = self.parameterOfPort[i]->getPlainValue();
        }
}

void Lv2PluginInstance::getStateInformation (juce::MemoryBlock& destination)
{
    // Emptied first, so a caller gets an empty block, not old data, when there is no instance or
    // no state.
    destination.reset();

    if (instance == nullptr)
        return;

    auto& world = Lv2World::get();
    // Must have one slot per port before lilv starts calling getPortValue, which writes by port
    // index.
    stateValues.assign (ports.size(), 0.0f);

    const Lv2World::Lock l (world.lock());
    // The null arguments are folders for files. None is given, so the state is asked for as plain,
    // portable values.
    auto* state = lilv_state_new_from_instance (plugin, instance, world.getMap(), nullptr, nullptr, nullptr, nullptr,
                                                getPortValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, featureList.data());
    if (state == nullptr)
        return;

    // The text form needs a URI as the name of the state itself, as distinct from the plug-in it
    // applies to.
    const auto uri = getUri() + "/savedState";
    if (auto* string = lilv_state_to_string (world.raw(), world.getMap(), world.getUnmap(), state, uri.toRawUTF8(), nullptr))
    {
        // Stored without the closing zero, which restoreStateText puts back.
        destination.replaceAll (string, std::strlen (string));
        lilv_free (string);
    }

    lilv_state_free (state);
}

void Lv2PluginInstance::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto* bytes = static_cast<const char*> (data);
    const auto restored = restoreStateText (bytes, (size_t) sizeInBytes);

    // The instance keeps the settings it had; whoever handed the state keeps it for saving.
    if (restored.failed())
        BlockStateFormat::refusedState (restored.getErrorMessage());
}

// Takes a state apart in stages and touches the plug-in only after the text has been checked,
// parsed and matched to this plug-in. A failure in any of them leaves the settings as they were.
// prepareToPlay uses it to carry settings over to a new instance.
juce::Result Lv2PluginInstance::restoreStateText (const char* bytes, size_t size)
{
    if (instance == nullptr)
        return juce::Result::fail ("the plug-in has no instance");

    if (auto checked = Lv2StateCheck::check (bytes, size); checked.failed())
        return checked;

    auto& world = Lv2World::get();
    // bytes comes with a length and need not end in a zero, but lilv reads a C string, hence the
    // copy.
    const std::string terminated (bytes, size);
    LilvState* state = nullptr;
    {
        const Lv2World::Lock l (world.lock());
        state = lilv_state_new_from_string (world.raw(), world.getMap(), terminated.c_str());
    }

    if (state == nullptr)
        return juce::Result::fail ("the state could not be read");

    const auto* appliesTo = lilv_state_get_plugin_uri (state);
    // Port symbols such as gain are common to many plug-ins, so another plug-in's state could
    // otherwise set values here by accident.
    if (appliesTo == nullptr || ! lilv_node_equals (appliesTo, lilv_plugin_get_uri (plugin)))
    {
        lilv_state_free (state);
        return juce::Result::fail ("the state belongs to another plug-in");
    }

    {
        // Keeps runs out while the plug-in and its port values change; blocks that arrive
        // meanwhile are silent. The world lock was released after parsing, so the two are not held
        // together.
        const juce::SpinLock::ScopedLockType sl (processLock);
        lilv_state_restore (state, instance, setPortValue, this, 0, featureList.data());
    }

    lilv_state_free (state);

    // Listeners (the editor, the inspector) hear of the values the state brought.
    for (auto* parameter : parameterOfPort)
        if (parameter != nullptr)
            parameter->sendValueChangedMessageToListeners (parameter->getValue());

    return juce::Result::ok();
}

//==============================================================================
int Lv2PluginInstance::logPrintf (LV2_Log_Handle handle, LV2_URID type, const char* format, ...)
{
    // A variable argument list cannot be passed on as it is, so it goes to logVPrintf as a
    // va_list, which va_end must close before the return.
    va_list args;
    va_start (args, format);
    const auto n = logVPrintf (handle, type, format, args);
    va_end (args);
    return n;
}

int Lv2PluginInstance::logVPrintf (LV2_Log_Handle, LV2_URID, const char* format, va_list args)
{
    // Handle and message type are not used: all messages go to stderr as they come, and the result
    // is vfprintf's character count, or a negative number on an error.
    return std::vfprintf (stderr, format, args);
}

} // namespace deduvave
