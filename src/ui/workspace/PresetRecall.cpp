#include "ui/workspace/PresetRecall.h"

#include "engine/block/InternalPlugin.h"
#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

PresetRecall::PresetRecall (GraphHolderDocument& d) : document (d) {}

PresetRecall::~PresetRecall()
{
    stopTimer();
}

PresetRecall::PresetElement* PresetRecall::getCurrentPreset() const
{
    if (currentUuid.isEmpty())
        return nullptr;

    for (auto* preset : document.presets.elements)
        if (preset->uuid == currentUuid)
            return preset;

    return nullptr;
}

bool PresetRecall::savePreset (const juce::String& name, int index, bool insert)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    auto& elements = document.presets.elements;

    if (index >= elements.size())
        return false;

    if (writeTabs)
        writeTabs (document.tabsXml);

    const auto xml = document.createXml();
    const auto playingStatus = document.getPlayer().isPlaying() ? 3 : 1;

    PresetElement* preset = nullptr;

    if (index < 0 || insert)
    {
        preset = new PresetElement();
        preset->uuid = juce::Uuid().toString();
        elements.insert (index < 0 ? -1 : index, preset);
    }
    else
    {
        preset = elements[index];
    }

    preset->name = name;
    preset->graphXml = *xml;
    preset->playingStatus = playingStatus;
    currentUuid = preset->uuid;
    return true;
}

void PresetRecall::loadPreset (int index)
{
    // Scripts may ask from the audio or another thread: that thread never waits for the
    // message thread (it could hold a lock the message thread needs).
    if (! ThreadChecks::isMessageThread())
    {
        juce::MessageManager::callAsync ([safe = juce::WeakReference<PresetRecall> (this), index]
        {
            if (safe != nullptr)
                safe->loadPreset (index);
        });
        return;
    }

    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    auto* preset = document.presets.elements[index];
    if (preset == nullptr)
        return;

    if (clearTabs)
        clearTabs();

    // Copies: a block's reaction to the restore may change the presets list.
    const auto graphXml = preset->graphXml;
    const auto uuid = preset->uuid;
    const auto playingStatus = preset->playingStatus;
    document.restoreFromXmlPreserving (graphXml, uuid);

    if (restoreWindowBounds)
        restoreWindowBounds();

    if (restoreTabs && document.tabsXml.getTagName().equalsIgnoreCase ("TABS"))
        restoreTabs (document.tabsXml);

    if (afterRestore)
        afterRestore();

    currentUuid = uuid;
    pendingPlayingStatus = playingStatus;

    // The blocks' load reactions and the transport follow the rebuild of the render sequence.
    startTimer (22);
    timerCallback();
}

void PresetRecall::timerCallback()
{
    // A graph that is not prepared has no sequence to rebuild: nothing to wait for.
    if (document.getGraph().getPendingChangeCount() != 0)
        return;

    stopTimer();
    finishRecall();
}

void PresetRecall::finishRecall()
{
    // On the message thread, so no graph edit can run while the nodes are walked.
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    const auto nodes = document.getGraph().getNodes();
    for (auto* node : nodes)
        if (auto* block = dynamic_cast<InternalPlugin*> (node->getProcessor()))
            block->onLoad();

    auto& player = document.getPlayer();
    switch (pendingPlayingStatus)
    {
        case 1:
            if (player.isPlaying())
            {
                player.transportPlay (false);
                player.transportRewind();
            }
            break;
        case 2:
            if (player.isPlaying())
                player.transportPlay (false);
            break;
        case 3:
            if (! player.isPlaying())
                player.transportPlay (true);
            break;
        default:
            break;
    }

    if (refreshTitleBar)
        refreshTitleBar();
}

void PresetRecall::deletePresets (const juce::SparseSet<int>& rows)
{
    auto& elements = document.presets.elements;

    for (int i = rows.size(); --i >= 0;)
    {
        const auto row = rows[i];
        if (auto* preset = elements[row])
        {
            document.getGraph().removeFromOffline (preset->uuid, {});
            currentUuid = {};
            elements.remove (row);
        }
    }
}

} // namespace deduvave
