#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "document/PluginGUIType.h"
#include "ui/windows/ProgramAudioProcessorEditor.h"
#include "engine/graph/GraphNode.h"

namespace deduvave
{

/** One docked editor of a node: the component the workspace shows in a tab. The record keeps
    its node alive; it does not own the component: PluginWindows deletes the component before
    it drops the record, so the editor always goes before its processor. */
struct PluginEditor
{
    using ProgramAudioProcessorEditor = deduvave::ProgramAudioProcessorEditor;

    PluginEditor (GraphNode::Ptr n, PluginGUIType t, juce::AudioProcessorEditor* e) noexcept
        : node (std::move (n)), type (t), editor (e) {}

    GraphNode::Ptr node;
    PluginGUIType type;
    juce::AudioProcessorEditor* editor = nullptr;
};

} // namespace deduvave
