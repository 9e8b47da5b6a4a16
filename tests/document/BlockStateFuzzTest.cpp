// Every block type's own state reader, fed states whose framing is right (declared length,
// terminator, encoding) and whose content is not: huge, negative, NaN or misplaced settings,
// settings missing, rows of the wrong kind. Each project opens, renders, saves and reopens
// to the same graph, and, fed and heard, sends no NaN or infinity. DEDUVAVE_STATE_FUZZ sets how many states per block type,
// DEDUVAVE_FUZZ_SEED picks other states.

#include "catalogue/InternalPluginFormat.h"
#include "catalogue/IOPluginFormat.h"
#include "document/ProjectXmlValues.h"
#include "engine/block/InternalPlugin.h"
#include "document/DocumentFixture.h"
#include "document/BlockOutputs.h"
#include "document/ProjectMutator.h"
#include "support/GraphHarness.h"
#include "support/BuildFolders.h"

#include <map>

using namespace deduvave;
using namespace deduvave::test;

namespace
{
/** One project per block type the formats make, each holding one such block, saved. */
std::vector<std::pair<juce::String, ProjectMutator::Bytes>> oneBlockProjects (DocumentFixture& f)
{
    std::vector<std::pair<juce::String, ProjectMutator::Bytes>> projects;
    juce::Array<juce::PluginDescription> types;

    for (int i = 0; i < f.formats.getNumFormats(); ++i)
        if (auto* internal = dynamic_cast<InternalPluginFormat*> (f.formats.getFormat (i)))
            if (dynamic_cast<IOPluginFormat*> (internal) == nullptr)
                internal->getAllTypes (types);

    const auto file = f.folder.getChildFile ("one.ndg");

    for (const auto& type : types)
    {
        auto doc = f.makeDocument();
        juce::String error;
        NodeID id;

        // The catalogue lists some types this version does not make yet.
        auto instance = f.formats.createPluginInstance (type, 44100.0, 256, error);
        if (instance == nullptr)
            continue;

        if (! doc->addFilterCallback (std::move (instance), error, { 10, 10 }, id))
        {
            ADD_FAILURE() << type.name << ": " << error;
            continue;
        }

        deliverPendingMessages();
        EXPECT_TRUE (doc->saveDocument (file).wasOk()) << type.name;
        projects.push_back ({ type.name, file.loadFileAsString().toStdString() });
    }

    return projects;
}

/** The state of the project's first block, readable: its XML, or its value tree as XML (a
    state the block wrote itself), or its bytes. */
juce::String stateOf (const juce::String& project)
{
    const auto text = project.fromFirstOccurrenceOf ("<STATE>", false, false).upToFirstOccurrenceOf ("</STATE>", false, false);
    juce::MemoryBlock state;

    if (! state.fromBase64Encoding (text) || state.getSize() < 8)
        return "(no state)";

    const auto* bytes = static_cast<const char*> (state.getData());

    if (juce::ByteOrder::littleEndianInt (bytes) == 0x21324356)
        return juce::String::fromUTF8 (bytes + 8, (int) juce::jmin ((size_t) 4000, state.getSize() - 8));

    if (const auto tree = juce::ValueTree::readFromData (state.getData(), state.getSize()); tree.isValid())
        return tree.toXmlString();

    return state.toString().substring (0, 2000);
}

/** Whether the project's first block keeps its state as a value tree it wrote itself. */
bool holdsTreeState (const juce::String& project)
{
    juce::MemoryBlock state;
    const auto text = project.fromFirstOccurrenceOf ("<STATE>", false, false).upToFirstOccurrenceOf ("</STATE>", false, false);

    return state.fromBase64Encoding (text) && state.getSize() >= 8
        && juce::ByteOrder::littleEndianInt (state.getData()) != 0x21324356
        && juce::ValueTree::readFromData (state.getData(), state.getSize()).isValid();
}

/** How far the project's first block's state got on opening. */
enum class StateReach
{
    refused,    // its framing (declared length, terminator, encoding) refused before the block saw it
    declined,   // handed to the block, whose reader found no state of its own kind in it
    read        // read by the block's own reader
};

/** The state of the project's first block, as the program decodes it. */
juce::MemoryBlock firstState (const std::string& project)
{
    return ProjectXmlValues::decodeState (juce::String (project).fromFirstOccurrenceOf ("<STATE>", false, false)
                                                                .upToFirstOccurrenceOf ("</STATE>", false, false));
}

/** How far the mutated state got, told by the load report and, for a state of the library's
    binary XML, by whether it still parses as an element of the kind the block wrote. */
StateReach reachOf (const std::string& mutated, const std::string& original, const juce::StringArray& loadProblems)
{
    for (const auto& line : loadProblems)
        if (line.contains ("damaged state (") || line.contains ("its state is larger than"))
            return StateReach::refused;

    const auto state = firstState (mutated), written = firstState (original);

    if (const auto wrote = BlockStateFormat::parse (written.getData(), (int) written.getSize()))
    {
        const auto element = BlockStateFormat::parse (state.getData(), (int) state.getSize());
        return element != nullptr && element->getTagName().equalsIgnoreCase (wrote->getTagName()) ? StateReach::read : StateReach::declined;
    }

    // A value tree the block wrote, or bytes of its own layout: its reader takes them as they come.
    return StateReach::read;
}

/** The first line where two graph texts differ, both ways. */
juce::String firstDifference (const juce::String& expected, const juce::String& actual)
{
    const auto a = juce::StringArray::fromLines (expected), b = juce::StringArray::fromLines (actual);
    int line = 0;

    while (line < a.size() && a[line] == b[line])
        ++line;

    return "line " + juce::String (line) + ":\n- " + a[line].substring (0, 300) + "\n+ " + b[line].substring (0, 300);
}
}

TEST (BlockStateFuzz, EveryBlockReadsMutatedStatesThenRendersSavesAndReopensToTheSameGraph)
{
    DocumentFixture f;
    const auto projects = oneBlockProjects (f);
    ASSERT_GE (projects.size(), 40u);

    const auto perType = juce::jmax (1, juce::SystemStats::getEnvironmentVariable ("DEDUVAVE_STATE_FUZZ", "12").getIntValue());
    auto& doc = *f.doc;
    auto& graph = f.prepareGraph (2, 2, 44100.0, 256);
    auto reopened = f.makeDocument();
    reopened->getGraph().setPlayConfigDetails (2, 2, 44100.0, 256);

    juce::Random random (juce::SystemStats::getEnvironmentVariable ("DEDUVAVE_FUZZ_SEED", "20261214").getLargeIntValue());
    ProjectMutator mutator (random);
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    const auto file = f.folder.getChildFile ("state.ndg");
    const auto resaved = f.folder.getChildFile ("resaved.ndg");
    int changed = 0, keptDefaults = 0, treesChanged = 0;
    std::map<juce::String, std::map<StateReach, int>> reached;
    std::map<juce::String, int> hostileScripts;
    const juce::StringArray userFormulaTypes { "Expression", "MIDI Expression", "Script", "MIDI Script", "LUA Script" };

    for (const auto& [name, project] : projects)
    {
        for (int i = 0; i < perType; ++i)
        {
            auto text = project;
            const auto placedBefore = mutator.getHostileScriptsPlaced();
            mutator.mutateStateContent (text, 0);
            hostileScripts[name] += mutator.getHostileScriptsPlaced() - placedBefore;
            changed += text != project ? 1 : 0;
            treesChanged += text != project && holdsTreeState (project) && holdsTreeState (text) ? 1 : 0;
            ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
            const auto where = name + ", state " + juce::String (i);

            // The framing is intact, so the project opens: a state the block cannot use leaves
            // the block at its defaults, with a line in the report at most.
            ASSERT_TRUE (f.open (doc, file).wasOk()) << where;
            ASSERT_EQ (graph.getNumNodes(), 1) << where << "\n" << doc.getLastLoadProblems().joinIntoString ("\n");
            keptDefaults += doc.getLastLoadProblems().isEmpty() ? 0 : 1;
            ++reached[name][reachOf (text, project, doc.getLastLoadProblems())];

            graph.rebuildNow();
            for (int block = 0; block < 2; ++block)
            {
                audio.clear();
                midi.clear();
                GraphHarness::render (graph, audio, midi);
            }

            ASSERT_TRUE (doc.saveDocument (resaved).wasOk()) << where;
            ASSERT_TRUE (f.open (*reopened, resaved).wasOk()) << where;
            const auto original = DocumentFixture::graphText (doc), again = DocumentFixture::graphText (*reopened);

            // Kept whole for whoever looks into it: the report shows only the first difference.
            const auto kept = test::buildFolder().getChildFile ("state-fuzz-failure.ndg");
            if (again != original)
                file.copyFileTo (kept);

            ASSERT_TRUE (again == original) << "saving and reopening changed the graph at " << firstDifference (original, again)
                                            << "\n(the file is kept as " << kept.getFullPathName() << ")"
                                            << "\n" << where << ", the state the block wrote first and then:\n"
                                            << firstDifference (stateOf (original), stateOf (again));

            // Saved once more, the reopened block writes the very bytes it was opened from.
            const auto savedAgain = f.folder.getChildFile ("saved-again.ndg");
            ASSERT_TRUE (reopened->saveDocument (savedAgain).wasOk()) << where;
            const auto first = resaved.loadFileAsString(), second = savedAgain.loadFileAsString();
            if (first != second)
                file.copyFileTo (kept);
            ASSERT_TRUE (first == second) << "the reopened block saved to other bytes at " << firstDifference (first, second)
                                          << "\n(the file is kept as " << kept.getFullPathName() << ")\n" << where;

            // Fed and heard, the block sends no NaN or infinity, whatever its state said; only
            // a formula or script the user wrote may (the state holds its text).
            const auto sent = runWithEveryPinWired (graph, *graph.getNodes()[0], 2);
            if (! userFormulaTypes.contains (name))
            {
                ASSERT_EQ (sent.nonFinite, 0) << where << ", the state:\n" << stateOf (text);
            }

            deliverPendingMessages();
        }
    }

    std::cout << "[ FUZZ     ] " << projects.size() << " block types, " << changed << " states changed, "
              << keptDefaults << " reported, " << treesChanged << " value trees changed and still whole" << std::endl;
    // The mutations keep each state's framing right: every state reaches its block, and each
    // block's own reader reads some of them.
    for (const auto& [name, counts] : reached)
    {
        auto count = [&counts = counts] (StateReach r) { return counts.count (r) > 0 ? counts.at (r) : 0; };
        std::cout << "[ FUZZ     ] " << name << ": " << count (StateReach::read) << " read, " << count (StateReach::declined)
                  << " declined, " << count (StateReach::refused) << " refused" << std::endl;
        EXPECT_EQ (count (StateReach::refused), 0) << name;
        EXPECT_GT (count (StateReach::read), 0) << name;
    }

    EXPECT_GT (changed, (int) projects.size() * perType / 2) << "the mutations must reach the states";
    // Scripts that never end or ask for all the memory there is reach every block that runs one.
    for (const auto* type : { "Expression", "MIDI Expression", "Script", "MIDI Script" })
        EXPECT_GT (hostileScripts[type], 0) << type;
    EXPECT_GT (treesChanged, 0) << "the mutations must reach the blocks that keep a value tree, with its framing whole";
    graph.releaseResources();
}
