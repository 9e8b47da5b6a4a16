#include "document/GraphHolderDocument.h"
#include "engine/trust/ContentHash.h"
#include "document/ProjectElements.h"
#include "document/ProjectFile.h"
#include "document/ProjectTrust.h"
#include "document/ProjectReader.h"
#include "document/ProjectRestorer.h"
#include "document/ProjectSnapshot.h"
#include "document/ProjectWriter.h"
#include "document/ProjectXmlHelpers.h"
#include "document/ProjectXmlValues.h"
#include "document/RecentProjects.h"
#include "formats/XmlTextWriter.h"
#include "engine/trust/ScriptHold.h"
#include "engine/threads/ThreadChecks.h"

#include <algorithm>

namespace deduvave
{

GraphHolderDocument::GraphHolderDocument (juce::AudioPluginFormatManager& fm,
                                          juce::ApplicationCommandManager* dispatcher,
                                          juce::ApplicationProperties& appSettings)
    : juce::FileBasedDocument (".ndg", "*.ndg", "Load Veduroz project", "Save Veduroz project"),
      formatManager (fm), commandDispatcher (dispatcher), settings (appSettings),
      reader (std::make_unique<ProjectReader> (graph, formatManager, properties, pluginPolicy)),
      writer (std::make_unique<ProjectWriter> (graph, properties, tabsXml)),
      restorer (std::make_unique<ProjectRestorer> (graph, *reader))
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    reader->openWindow = [this] (GraphNode& node, PluginGUIType type) { getOrCreateWindowFor (&node, type); };
    restorer->removeNodes = [this] (const juce::Array<GraphNode*>& nodes) { removeNodesFromGraph (nodes); };

    // A kept node's windows follow its keys once the restore is over (and only if the node
    // is still there then).
    restorer->windowKeysChanged = [this] (NodeID id, const juce::String& uuid, PluginGUIType type)
    {
        juce::MessageManager::callAsync ([weak = juce::WeakReference<GraphHolderDocument> (this), id, uuid, type]
        {
            if (auto* doc = weak.get())
                doc->runDeferredWindowStep (id, uuid, type);
        });
    };

    // The scripts that may run are known by the settings, as the trusted files are.
    ScriptHold::keepIn (userSettings());

    juce::Random::getSystemRandom().setSeedRandomly();
    startNewProject();
    graph.addListener (this);
    setChangedFlag (false);
}

GraphHolderDocument::~GraphHolderDocument()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    player.setProcessor (nullptr);
    graph.removeListener (this);
    graph.removeChangeListener (this);
    graph.clear();
    projectElements.reset();
    ScriptHold::stopKeepingIn (userSettings());
}

juce::String GraphHolderDocument::trustQuestionText (const juce::String& fileName)
{
    return "\"" + fileName + "\" was not made or trusted on this computer, so its scripts are not running.\n\n"
           "Run them only if you trust where the file comes from.";
}

void GraphHolderDocument::alertUser (const juce::String& title, const juce::String& message)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    if (showAlert != nullptr)
        showAlert (title, message);
    else if (windowHost != nullptr)
        windowHost->showAlert (title, message);
    else
        juce::Logger::writeToLog (title + ": " + message);
}

bool GraphHolderDocument::askUserToTrust (const juce::String& fileName, std::function<void (bool)> answer)
{
    if (askToTrustScripts != nullptr)
        askToTrustScripts (fileName, std::move (answer));
    else if (windowHost != nullptr)
        windowHost->askToTrustScripts (fileName, std::move (answer));
    else
        return false;
    return true;
}

juce::PropertySet* GraphHolderDocument::userSettings() const
{
    return settings.getUserSettings();
}

//==============================================================================
juce::String GraphHolderDocument::getDocumentTitle()
{
    const auto file = getFile();

    if (file.getFullPathName().isEmpty() || ! file.exists())
        return "Unnamed";

    return file.getFileNameWithoutExtension();
}

juce::String GraphHolderDocument::openFailureText (const juce::File& file, const juce::Result& result)
{
    return TRANS ("There was an error while trying to load the file: FLNM").replace ("FLNM", "\n" + file.getFullPathName())
         + "\n\n" + result.getErrorMessage();
}

juce::Result GraphHolderDocument::loadFrom (const juce::File& file, bool showMessageOnFailure, bool showWaitCursor)
{
    const auto showFailure = [&] (const juce::Result& result)
    {
        // The library's own message box is never used: the window host shows the failure.
        if (showMessageOnFailure)
            alertUser (TRANS ("Failed to open file..."), openFailureText (file, result));
        return result;
    };

    if (file.isDirectory())
        return showFailure (loadDocument (file));   // the library would say a folder does not exist

    // What is open now, taken before the library names the new file.
    ReplacedProject previous;
    previous.file = getFile();
    previous.changed = hasChangedSinceSaved();
    previous.scriptsTrusted = scriptsTrusted;
    previous.scriptsOrigin = scriptsOrigin;
    previous.openedHash = openedHash;
    const auto result = juce::FileBasedDocument::loadFrom (file, false, showWaitCursor);

    if (result.failed())
        return showFailure (result);

    // Kept whole until load() has built the new project: one that runs out of memory on the way
    // gives way to it again.
    try
    {
        previous.snapshot = createSnapshot();
        previous.presets = presetsXml();
        replaced = std::move (previous);
    }
    catch (const std::bad_alloc&)
    {
        projectElements.reset();
        replaced.reset();
        takeBackOpen (previous);
        return showFailure (juce::Result::fail (needsMoreMemoryText));
    }

    return result;
}

juce::Result GraphHolderDocument::loadDocument (const juce::File& file)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    juce::String problem;

    // Trusted by the bytes that are parsed, hashed piece by piece as they are checked: the file
    // is not read a second time for its hash (it could have changed meanwhile), nor are its
    // bytes passed over once more. The user's answer to the trust question is about these bytes.
    const auto trustedHash = ProjectTrust (userSettings()).trustedHash (file);
    ContentHash hash;

    try
    {
        projectElements = ProjectElements::read (file, problem, [&hash] (const char* piece, size_t numBytes) { hash.add (piece, numBytes); });
    }
    catch (const std::bad_alloc&)
    {
        projectElements.reset();
        return juce::Result::fail (needsMoreMemoryText);
    }

    // A refused file leaves the open project, and whether its scripts may run, as they were.
    if (projectElements == nullptr)
        return juce::Result::fail (juce::String (ProjectFile::notValidText) + (problem.isNotEmpty() ? ": " + problem.substring (0, 1).toLowerCase() + problem.substring (1)
                                                                                                      : juce::String()));

    openedHash = hash.finish();
    scriptsTrusted = trustedHash.isNotEmpty() && openedHash == trustedHash;
    scriptsOrigin = scriptOrigin (file);   // kept when a sample goes on untitled
    return juce::Result::ok();
}

juce::Result GraphHolderDocument::saveDocument (const juce::File& file)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    const auto undo = std::exchange (recentUndo, std::nullopt);
    auto result = writeProjectFile (file);

    // Named first in the recent projects just before this save (a save under a new name):
    // a file that was not written is no project to open again.
    if (result.failed() && undo.has_value() && undo->file == file)
        if (auto* s = userSettings())
            s->setValue (RecentProjects::settingsKey, undo->listBefore);

    return result;
}

juce::Result GraphHolderDocument::writeProjectFile (const juce::File& file)
{
    if (onWritingProject)
        onWritingProject();

    // The presets straight from where they are kept, after the project.
    static constexpr const char* presetName = "FilterPresetName", * withPreload = "WithPreload",
        * withStatePreload = "WithStatePreload", * uuid = "Uuid", * playingStatus = "PlayingStatus";

    const auto writePresets = [this] (XmlTextWriter& xml)
    {
        xml.startElement ("FilterPresets");

        for (auto* preset : presets.elements)
        {
            xml.startElement ("FilterPreset");
            xml.attribute (presetName, preset->name);
            xml.attribute (withPreload, ProjectXmlValues::boolText (preset->withPreload));
            xml.attribute (withStatePreload, ProjectXmlValues::boolText (preset->withStatePreload));
            xml.attribute (uuid, preset->uuid);
            xml.attribute (playingStatus, juce::String (preset->playingStatus));
            xml.element (preset->graphXml);
            xml.endElement();
        }

        xml.endElement();
    };

    // Written block by block, never held whole: a large project saves in time in proportion
    // to its size. Its hash is taken as it is written, not from the file read back.
    ContentHash hash;
    juce::StringArray leftOut;
    auto wrote = juce::Result::ok();
    const auto written = ProjectFile::writeText ([&] (juce::OutputStream& out)
    {
        wrote = writer->writeTo (out, writePresets, { presetName, withPreload, withStatePreload, uuid, playingStatus }, leftOut);
    }, file, &hash);

    if (wrote.failed())
        return juce::Result::fail (written.getErrorMessage() + ": " + wrote.getErrorMessage());

    // Saved, but for what an open would have refused the file for: the user hears what.
    if (written.wasOk() && ! leftOut.isEmpty())
        alertUser (TRANS ("Some of the project was left out of the file"), leftOut.joinIntoString ("\n"));

    // Trusted as written when every script in it, its presets' included, may run here already:
    // saving must not turn a script from elsewhere into a trusted one. Otherwise the file now
    // holds what was written here: a later Trust is about these bytes.
    if (written.wasOk())
    {
        const auto writtenHash = hash.finish();
        if (everyScriptMayRun())
        {
            ProjectTrust (userSettings()).trust (file, writtenHash);
            scriptsTrusted = true;
        }
        else if (file == getFile())
        {
            openedHash = writtenHash;
        }
    }
    return written;
}

bool GraphHolderDocument::everyScriptMayRun() const
{
    if (! ScriptHold::allCarriedMayRun())
        return false;
    const auto texts = scriptsInPresets();
    return std::all_of (texts.begin(), texts.end(), [] (const juce::String& text) { return ScriptHold::hasRunHere (text); });
}

juce::StringArray GraphHolderDocument::scriptsInPresets() const
{
    juce::StringArray texts;
    for (auto* preset : presets.elements)
        texts.addArray (scriptsIn (preset->graphXml, userSettings()));
    return texts;
}

juce::StringArray GraphHolderDocument::scriptsIn (const juce::XmlElement& graphXml, const juce::PropertySet* settings)
{
    juce::StringArray texts;
    for (auto* filter : graphXml.getChildIterator())
    {
        if (! filter->getTagName().equalsIgnoreCase ("FILTER"))
            continue;
        juce::PluginDescription description;
        const auto* state = ProjectXmlHelpers::firstChildIgnoringCase (*filter, "STATE");
        if (state == nullptr || ! ProjectXmlHelpers::readPluginDescription (*filter, description)
             || description.pluginFormatName != "Internal")
            continue;
        const auto bytes = ProjectXmlValues::decodeState (state->getAllSubText());
        texts.addArray (ScriptHold::scriptsInState (description.name, bytes.getData(), bytes.getSize(), settings));
    }
    return texts;
}

int GraphHolderDocument::numScriptsHeldInPresets() const
{
    const auto texts = scriptsInPresets();
    return (int) std::count_if (texts.begin(), texts.end(), [] (const juce::String& text) { return ! ScriptHold::hasRunHere (text); });
}

void GraphHolderDocument::notePresetScripts()
{
    // A preset's blocks may never be made before it is recalled: their scripts are judged as
    // the project's are, as the file is read.
    for (const auto& text : scriptsInPresets())
    {
        if (scriptsTrusted)
            ScriptHold::noteRunsHere (text);
        else
            ScriptHold::noteHeldText (text, scriptsOrigin);
    }
}

void GraphHolderDocument::trustScripts()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    scriptsTrusted = true;
    ScriptHold::release (scriptsOrigin);

    // The file is trusted as it was read and asked about (or written here since), not as it is
    // now; and only when nothing in the project waits any longer, from this file or another.
    if (getFile() != juce::File() && openedHash.isNotEmpty() && everyScriptMayRun())
        ProjectTrust (userSettings()).trust (getFile(), openedHash);
}

bool GraphHolderDocument::isFileTrusted (const juce::File& file, const juce::String& contentHash) const
{
    const auto trusted = ProjectTrust (userSettings()).trustedHash (file);
    return trusted.isNotEmpty() && trusted == contentHash;
}

void GraphHolderDocument::trustWrittenFile (const juce::File& file, const juce::String& contentHash)
{
    if (ScriptHold::allCarriedMayRun())
        ProjectTrust (userSettings()).trust (file, contentHash);
}

void GraphHolderDocument::offerTrustForScriptsFrom (const juce::File& file, const juce::String& contentHash)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    const auto origin = scriptOrigin (file);
    if (ScriptHold::numHeldFrom (origin) == 0)
        return;

    // Trusting the file trusts what was read from it; the project's own held scripts stay held.
    askUserToTrust (file.getFileName(), [weak = juce::WeakReference<GraphHolderDocument> (this), file, contentHash, origin] (bool trust)
    {
        if (! trust || weak == nullptr)
            return;
        ProjectTrust (weak->userSettings()).trust (file, contentHash);
        ScriptHold::release (origin);
    });
}

void GraphHolderDocument::offerTrustForHeldScripts()
{
    if (scriptsTrusted || (ScriptHold::numHeldFrom (scriptsOrigin) == 0 && numScriptsHeldInPresets() == 0))
        return;

    auto answer = [weak = juce::WeakReference<GraphHolderDocument> (this), generation = projectGeneration] (bool trust)
    {
        // Dropped when the document, or the project it asked about, is gone.
        if (trust && weak != nullptr && weak->projectGeneration == generation)
            weak->trustScripts();
    };

    askUserToTrust (getFile().getFileName(), std::move (answer));
}

std::unique_ptr<juce::XmlElement> GraphHolderDocument::createXml() const
{
    if (onWritingProject)
        onWritingProject();

    return writer->createXml();
}

namespace
{
    /** Appends what it is given to a string. */
    class StringOutput final : public juce::OutputStream
    {
    public:
        explicit StringOutput (std::string& s) noexcept : text (s) {}

        void flush() override                               {}
        juce::int64 getPosition() override                  { return (juce::int64) text.size(); }
        bool setPosition (juce::int64) override             { return false; }
        bool write (const void* data, size_t numBytes) override
        {
            text.append (static_cast<const char*> (data), numBytes);
            return true;
        }

    private:
        std::string& text;
    };
}

std::shared_ptr<const ProjectSnapshot> GraphHolderDocument::createSnapshot (const std::function<bool (const GraphConnection&)>& keepWire) const
{
    if (onWritingProject)
        onWritingProject();

    // Started with the room the last one took, a snapshot rarely grows while it is written; one
    // that grew is cut to its size, as it is kept for long.
    std::string text;
    text.reserve (lastSnapshotBytes + lastSnapshotBytes / 16);
    {
        StringOutput out (text);
        writer->writeSnapshot (out, keepWire);
    }
    lastSnapshotBytes = text.size();

    if (text.capacity() > text.size() + text.size() / 8)
        text.shrink_to_fit();

    return std::make_shared<const ProjectSnapshot> (std::move (text));
}

std::unique_ptr<juce::XmlElement> GraphHolderDocument::createXml (const juce::Array<NodeID>& nodeIds) const
{
    return writer->createXml (nodeIds);
}

std::unique_ptr<juce::XmlElement> GraphHolderDocument::createNodeXml (GraphNode& node) const
{
    return ProjectWriter::createNodeXml (node);
}

juce::File GraphHolderDocument::getLastDocumentOpened()
{
    if (auto* s = userSettings())
    {
        const auto recent = RecentProjects::read (*s);

        if (! recent.isEmpty() && juce::File::isAbsolutePath (recent[0]))
            return juce::File (recent[0]);
    }

    return {};
}

void GraphHolderDocument::setLastDocumentOpened (const juce::File& file)
{
    auto* s = userSettings();
    if (s == nullptr)
        return;

    recentUndo = RecentUndo { file, s->getValue (RecentProjects::settingsKey) };
    RecentProjects::addToFront (*s, file.getFullPathName());

    juce::MessageManager::callAsync ([weak = juce::WeakReference<GraphHolderDocument> (this)]
    {
        if (weak != nullptr)
            weak->recentUndo.reset();
    });
}

juce::File GraphHolderDocument::getSuggestedSaveAsFile (const juce::File& defaultFile)
{
    // A machine without a Documents folder (or a recent project's folder since removed) would
    // open the chooser on a folder that is not there, and the save would fail.
    auto folder = defaultFile.getParentDirectory();

    while (! folder.isDirectory() && folder != folder.getParentDirectory())
        folder = folder.getParentDirectory();

    return juce::FileBasedDocument::getSuggestedSaveAsFile (folder.getChildFile (defaultFile.getFileName()));
}

void GraphHolderDocument::changeListenerCallback (juce::ChangeBroadcaster*)
{
    changed();
}

void GraphHolderDocument::actionListenerCallback (const juce::String& message)
{
    if (message.startsWith ("attach_"))
        sendActionMessage (message);
}

//==============================================================================
void GraphHolderDocument::startNewProject()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    ++projectGeneration;
    closeAnyOpenPluginWindows (false);
    graph.clear();
    setFile ({});
    setChangedFlag (false);
    scriptsTrusted = true;
    openedHash = {};
}

bool GraphHolderDocument::isProcessingEnabled() const
{
    return ! graph.isSuspended();
}

void GraphHolderDocument::setProcessingEnabled (bool enabled)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    graph.suspendProcessing (! enabled);
}

//==============================================================================
juce::Component* GraphHolderDocument::getOrCreateWindowFor (GraphNode* node, PluginGUIType type)
{
    if (windowHost == nullptr || node == nullptr)
        return nullptr;

    return windowHost->getOrCreateWindowFor (*node, type);
}

juce::AudioProcessorEditor* GraphHolderDocument::getOrCreateEditorFor (GraphNode* node, PluginGUIType type)
{
    if (windowHost == nullptr || node == nullptr)
        return nullptr;

    return windowHost->getOrCreateEditorFor (*node, type);
}

void GraphHolderDocument::removePluginEditor (NodeID nodeId)
{
    if (windowHost != nullptr)
        windowHost->removePluginEditor (nodeId);
}

bool GraphHolderDocument::closeAnyOpenPluginWindows (bool flag)
{
    return windowHost != nullptr && windowHost->closeAnyOpenPluginWindows (flag);
}

} // namespace deduvave
