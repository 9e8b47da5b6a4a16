#pragma once

#include "engine/block/InternalPlugin.h"
#include "ui/structure/BlockGestureOf.h"

#include <gtest/gtest.h>

namespace deduvave::test
{

/** Runs a block's Alt-press hook as the canvas does when the user Alt-clicks the block. */
inline void altPress (InternalPlugin& block)
{
    juce::Component target;
    const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys::altModifier,
                                  0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, juce::Time(), {}, juce::Time(), 1, false);
    ASSERT_TRUE ((bool) block.getCustomActions().mouseDownHook);
    block.getCustomActions().mouseDownHook (blockGestureOf (press));
}

} // namespace deduvave::test
