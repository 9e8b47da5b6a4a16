#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave::WorkspaceCommandNames
{
    /** A workspace command's menu name (UIRoot's ids), also while no workspace is there to answer. */
    juce::String nameOf (juce::CommandID id);
}
