#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <functional>
#include <memory>
#include <optional>

#include "document/HostedPluginPolicy.h"
#include "document/PluginGUIType.h"
#include "document/PluginWindowHost.h"
#include "document/ProjectXmlHelpers.h"
#include "engine/graph/AudioProcessorGraph.h"
#include "engine/graph/FullAudioProcessorPlayer.h"
#include "engine/graph/MemoryShortage.h"

namespace deduvave
{

class ProjectElements;
class ProjectReader;
class ProjectSnapshot;
class ProjectRestorer;
class ProjectWriter;

/** The open project: the block graph and the player that runs it, the presets, the
    document properties (canvas geometry, tempo, metre, orientation, window bounds) and
    the workspace tabs element. Opens, saves, restores in place and adds blocks.

    Reading, writing and restoring in place are the work of its ProjectReader, ProjectWriter
    and ProjectRestorer; it holds what they share and says when the project changed.

    Exactly one exists; opening another project reuses it (loadFrom, then load()).
    Threads: everything here runs on the message thread. The audio thread reaches only
    the graph, through the player; loading holds the graph suspended while it works. */
class GraphHolderDocument : public juce::FileBasedDocument,
                            public juce::AudioProcessorListener,
                            public juce::ChangeListener,
                            public juce::ActionListener,
                            public juce::ActionBroadcaster
{
public:
    /** The graph presets kept in the project. */
    class PresetsModel : public juce::ChangeBroadcaster
    {
    public:
        struct PresetElement
        {
            juce::String name;
            juce::XmlElement graphXml { "FILTERGRAPH" };
            bool withPreload = false;
            bool withStatePreload = false;
            juce::String uuid;
            int playingStatus = 0;  // 0 nothing, 1 stop and rewind, 2 stop, 3 start
        };

        juce::OwnedArray<PresetElement> elements;
    };

    /** The format manager and the settings must outlive the document. */
    GraphHolderDocument (juce::AudioPluginFormatManager& formatManager,
                         juce::ApplicationCommandManager* commandDispatcher,
                         juce::ApplicationProperties& settings);
    ~GraphHolderDocument() override;

    //==============================================================================
    // juce::FileBasedDocument
    juce::String getDocumentTitle() override;
    juce::Result loadDocument (const juce::File& file) override;
    /** The library's loadFrom, except that a folder is refused as one: the library calls
        whatever is no file missing. */
    juce::Result loadFrom (const juce::File& file, bool showMessageOnFailure, bool showWaitCursor = true);
    juce::Result saveDocument (const juce::File& file) override;
    juce::File getLastDocumentOpened() override;
    /** Puts the file first in the recent projects. The library calls this after opening a
        file, and before saving under a new name: a save that then fails takes the entry back
        (see saveDocument). */
    void setLastDocumentOpened (const juce::File& file) override;
    /** Where "Save as" proposes to save: the suggestion, moved up to the nearest folder that
        exists. */
    juce::File getSuggestedSaveAsFile (const juce::File& defaultFile) override;

    // listeners
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    /** Relays "attach_" messages of plug-in windows to the canvas's block components. */
    void actionListenerCallback (const juce::String& message) override;

    //==============================================================================
    /** Until when load() keeps the project it replaced. */
    enum class Replaced
    {
        dropped,        // as soon as the new project is built
        keptUntilShown  // until openShown() or takeBackReplaced(): the caller's own steps may still run short
    };

    /** Rebuilds graph, properties, tabs and presets from the file that loadDocument
        accepted; does nothing when there is none. An open that runs out of memory as it builds
        the blocks fails with needsMoreMemoryText: the project that was open (through loadFrom)
        comes back as it was, with its file, presets and tabs, and plays on.

        With Replaced::keptUntilShown the project that was open stays at hand after a
        successful build, and the question about the new project's held scripts waits, until
        the caller ends the open with openShown() or takeBackReplaced(). */
    juce::Result load (Replaced replaced = Replaced::dropped);

    /** Ends an open that load() kept the replaced project for: the new project stays, and the
        one it replaced is let go. Message thread. */
    void openShown();

    /** Ends an open that load() kept the replaced project for, after a step of the caller ran
        out of memory: the new project goes and the one that was open comes back, as when the
        build itself runs short (an empty project when not even that fits). Fails with
        needsMoreMemoryText. The caller's views of the new project must have let go of its
        blocks first. Message thread. */
    juce::Result takeBackReplaced();

    /** Why an open failed that needs more memory than the machine has. */
    static constexpr const char* needsMoreMemoryText = MemoryShortage::text;
    /** What the user reads when a file could not be opened, as the library words it. */
    static juce::String openFailureText (const juce::File& file, const juce::Result& result);

    /** Empties the project as "New" does: closes every window, clears the graph, forgets
        the file and the changed flag. Properties, tabs and the parsed file stay. */
    void startNewProject();

    /** Gives duplicate node uuids fresh values; returns the uuids of all nodes in order. */
    juce::StringArray checkAndFixUuids();

    /** The whole project without presets. */
    std::unique_ptr<juce::XmlElement> createXml() const;
    /** The whole project as createXml() makes it, kept as text (an undo step), with only the
        wires `keepWire` keeps (null: all). Like every form the writer makes, it holds the wires
        as they will be once the graph's posted removals have run. */
    std::shared_ptr<const ProjectSnapshot> createSnapshot (const std::function<bool (const GraphConnection&)>& keepWire = {}) const;
    /** The selection form: the listed nodes and the wires among them. */
    std::unique_ptr<juce::XmlElement> createXml (const juce::Array<NodeID>& nodeIds) const;
    /** One node as a "FILTER" element; null for a node without a plug-in instance. */
    std::unique_ptr<juce::XmlElement> createNodeXml (GraphNode& node) const;

    /** Rebuilds one node from a "FILTER" element; 0 when nothing was made (an offline
        node reports its element's "uid", which may be 0: use createNodeFromXmlForNode to
        know whether one was made). */
    NodeID createNodeFromXml (const juce::XmlElement& element, bool offline, bool ownedByPreset,
                              const juce::String& presetUuid);
    GraphNode::Ptr createNodeFromXmlForNode (const juce::XmlElement& element, bool offline, bool ownedByPreset,
                                             const juce::String& presetUuid);

    /** Turns the live graph into the one the element describes, keeping the processor of
        every node whose "uuid" the element names (undo, redo, presets). */
    void restoreFromXmlPreserving (const juce::XmlElement& element, juce::String presetUuid);

    /** Adds a block for the description at the canvas position. The completion receives
        the new node's ID, and only when a node was made; a creation that completes after
        another project was opened (or after the document is gone) is dropped. A plug-in the
        known list blacklists is refused with an alert, and nothing is made. */
    void addPlugin (const juce::PluginDescription& description, juce::Point<int> position, NodeID requestedId,
                    std::function<void (NodeID)> completion);

    /** Turns a delivered instance into a node; on failure shows "Couldn't create filter".
        On success writes the new node's ID into nodeId and returns true. */
    bool addFilterCallback (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error,
                            juce::Point<int> position, NodeID& nodeId);

    void setNodePosition (NodeID nodeId, juce::Point<int> position);
    juce::Point<int> getNodePosition (NodeID nodeId) const;

    //==============================================================================
    // windows, through the host (none: nothing opens)
    void setPluginWindowHost (PluginWindowHost* host) noexcept        { windowHost = host; }
    PluginWindowHost* getPluginWindowHost() const noexcept            { return windowHost; }
    juce::Component* getOrCreateWindowFor (GraphNode* node, PluginGUIType type);
    /** The node's editor for a tab (see PluginWindowHost); null without a host. */
    juce::AudioProcessorEditor* getOrCreateEditorFor (GraphNode* node, PluginGUIType type);
    void removePluginEditor (NodeID nodeId);
    bool closeAnyOpenPluginWindows (bool flag);

    /** Lets the known-plug-in list vouch for hosted plug-ins outside the standard folders, and
        its blacklist refuse plug-ins, with the reasons given, whatever creates them. */
    void setKnownPluginList (const juce::KnownPluginList* list, HostedPluginPolicy::BlacklistReasons reasons = {})
    {
        pluginPolicy.setKnownPluginList (list, std::move (reasons));
    }

    /** What the last load() or restore had to leave out, one line each ("missing plug-in:
        ...", "bus layout refused: ..."). The file still opened as far as it could. */
    const juce::StringArray& getLastLoadProblems() const noexcept     { return loadProblems; }

    /** Shows a warning: through showAlert when set, else through the window host; with
        neither, it goes to the log. */
    void alertUser (const juce::String& title, const juce::String& message);

    /** How alerts are shown when set (tests record them); unset, the window host shows them. */
    std::function<void (const juce::String& title, const juce::String& message)> showAlert;

    /** Asks once, after opening a project not made or trusted here whose blocks hold scripts,
        whether to trust the file; the answer comes through the callback (later is fine). When
        unset, the window host asks; with neither, the scripts stay stopped. */
    std::function<void (const juce::String& fileName, std::function<void (bool trust)> answer)> askToTrustScripts;

    /** The question's words. */
    static constexpr const char* trustQuestionTitle = "Scripts not running";
    static constexpr const char* trustButtonText = "Trust this file";
    static constexpr const char* keepStoppedButtonText = "Keep them stopped";
    static juce::String trustQuestionText (const juce::String& fileName);

    /** The script texts inside a graph's blocks as a project file holds them (a preset's),
        read without making the blocks: those that must pass the gate to run. */
    static juce::StringArray scriptsIn (const juce::XmlElement& graphXml, const juce::PropertySet* settings);
    /** How many scripts of the presets may not run here (held until the file is trusted). */
    int numScriptsHeldInPresets() const;

    /** Whether the open project's scripts may run: it was made, saved or trusted here. */
    bool areScriptsTrusted() const noexcept                           { return scriptsTrusted; }
    /** Trusts the open file (remembered in the settings) and starts the scripts held from it. */
    void trustScripts();

    /** Whether scripts from that file, read with that content hash, may run here: it was saved
        or trusted here as it is. */
    bool isFileTrusted (const juce::File& file, const juce::String& contentHash) const;

    /** After blocks came from a file not trusted here (a macro imported) inside a ScriptHold
        Scope named by scriptOrigin(): asks, naming the file, when some block holds its script;
        "Trust" remembers the file with that hash and starts its scripts. */
    void offerTrustForScriptsFrom (const juce::File& file, const juce::String& contentHash);

    /** Remembers a file written here with blocks of this project: trusted unless some script
        is held (writing a file must not turn scripts from elsewhere into trusted ones). */
    void trustWrittenFile (const juce::File& file, const juce::String& contentHash);

    /** What the scripts held from that file are known by. */
    static juce::String scriptOrigin (const juce::File& file)   { return file.getFullPathName(); }

    AudioProcessorGraph& getGraph() noexcept                          { return graph; }
    FullAudioProcessorPlayer& getPlayer() noexcept                    { return player; }
    juce::AudioPluginFormatManager& getFormatManager() noexcept       { return formatManager; }

    /** Whether processing is switched on (the graph is not suspended). */
    bool isProcessingEnabled() const;
    /** Suspends or resumes the graph under its callback lock. */
    void setProcessingEnabled (bool enabled);

    //==============================================================================
    /** Nodes whose editor a block asked to show in a workspace tab (the workspace reads them). */
    juce::Array<NodeID> tabEditorRequests;
    /** Nodes about to leave the graph: filled before the synchronous change message that
        lets the workspace close their editor tabs. */
    juce::Array<NodeID> removedNodeIds;
    PresetsModel presets;
    /** Canvas geometry, "bpm", "timeSigN", "timeSigD", "orientation", "windowBounds", ...;
        every entry is written into the project file. Message thread. */
    juce::NamedValueSet properties;
    /** The workspace tabs kept with the project; "TABS" once real tabs were stored. */
    juce::XmlElement tabsXml { "emptyNotInitializedTabsXml" };
    /** Runs first in every whole-project createXml() and snapshot (saves, presets, undo), so the
        workspace can store its current tab layout into tabsXml. */
    std::function<void()> onWritingProject;

private:
    AudioProcessorGraph graph;
    FullAudioProcessorPlayer player;   // after the graph: it stops playing it first
    juce::AudioPluginFormatManager& formatManager;
    juce::ApplicationCommandManager* commandDispatcher;   // for the docked editors, once they exist
    juce::ApplicationProperties& settings;
    std::unique_ptr<ProjectElements> projectElements;   // what loadDocument read, until load()

    /** The project that was open when loadFrom accepted another file, kept until load() has
        built the new one. */
    struct ReplacedProject
    {
        juce::File file;
        bool changed = false;
        bool scriptsTrusted = true;
        juce::String scriptsOrigin, openedHash;
        std::shared_ptr<const ProjectSnapshot> snapshot;   // blocks, wires, tabs, properties
        juce::XmlElement presets { "FilterPresets" };
    };
    std::optional<ReplacedProject> replaced;

    PluginWindowHost* windowHost = nullptr;
    HostedPluginPolicy pluginPolicy;
    bool scriptsTrusted = true;   // a new project is made here
    juce::String scriptsOrigin;   // the file the open project's held scripts came from
    juce::String openedHash;      // of the bytes the open project was read from, until it is saved
    juce::StringArray loadProblems;
    mutable size_t lastSnapshotBytes = 0;   // room the next snapshot's text starts with

    /** The recent projects as they were before the file was put first, kept only until the
        message loop turns again: a save under a new name follows at once, in the same turn. */
    struct RecentUndo
    {
        juce::File file;
        juce::String listBefore;
    };
    std::optional<RecentUndo> recentUndo;

    /** Bumped whenever another project replaces the graph, so that late plug-in
        creations of the old one are dropped. */
    juce::uint32 projectGeneration = 0;

    // The helpers the document reads, writes and restores in place through; after what they use.
    std::unique_ptr<ProjectReader> reader;
    std::unique_ptr<ProjectWriter> writer;
    std::unique_ptr<ProjectRestorer> restorer;

    juce::PropertySet* userSettings() const;
    /** Asks through askToTrustScripts, else the window host; false when neither can ask. */
    bool askUserToTrust (const juce::String& fileName, std::function<void (bool trust)> answer);
    juce::Result writeProjectFile (const juce::File& file);
    void readDocumentProperties (const juce::XmlElement& root);
    /** Empties the graph and builds the project of the elements into it, with the presets of
        `presetsXml` (null: the elements' own); `asRead`: the elements are the file's bytes, judged
        by whether the file is trusted (else only scripts known here run). Throws std::bad_alloc when memory runs out. */
    void buildFrom (const ProjectElements& elements, const juce::XmlElement* presetsXml, bool asRead);
    /** The presets as a project file holds them. */
    juce::XmlElement presetsXml() const;
    /** After an open ran out of memory: the file, whether it changed, whether its scripts may
        run and the recent projects as they were before the open. */
    void takeBackOpen (const ReplacedProject& previous);
    /** After an open ran out of memory: empties the graph and builds the previous project
        again (an empty one when not even that fits, or when there was none). */
    juce::Result bringBack (std::optional<ReplacedProject> previous);
    /** Document properties, tabs (the first "TABS" element, if any) and processing from the
        root; then the change messages. */
    void finishRebuildFrom (const juce::XmlElement& root, const juce::XmlElement* tabs);
    /** The presets of a project just opened: the uuids of its nodes are unique already. */
    void readPresets (const juce::XmlElement* presetsXml);
    void preloadPreset (const PresetsModel::PresetElement& preset, juce::StringArray& knownUuids);
    void runDeferredWindowStep (NodeID nodeId, const juce::String& uuid, PluginGUIType type);
    void removeNodesFromGraph (const juce::Array<GraphNode*>& nodes);
    /** After opening an untrusted file: asks once when some block or preset holds its script. */
    void offerTrustForHeldScripts();
    /** Whether every script of the project, its presets' included, may run here. */
    bool everyScriptMayRun() const;
    juce::StringArray scriptsInPresets() const;
    /** The presets' scripts of a file just read: known when it is trusted, else held from it. */
    void notePresetScripts();

    JUCE_DECLARE_WEAK_REFERENCEABLE (GraphHolderDocument)
    JUCE_DECLARE_NON_COPYABLE (GraphHolderDocument)
};

} // namespace deduvave
