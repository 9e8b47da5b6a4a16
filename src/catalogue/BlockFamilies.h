#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "engine/types/BlockTypeRegistry.h"

namespace deduvave
{

/** The block families this build has: the one place above the families that names them.
    A new family adds one line to each function here (see src/README.md). Message thread. */
struct BlockFamilies
{
    /** A registry holding every family's types: the source of the catalogue, the help and
        the icons of the block types (BlockCatalogue). */
    static BlockTypeRegistry makeRegistry();

    /** Start-up: the looks that the families' editors share, in the application's theme. */
    static void installSharedLooks (int themeId, juce::ApplicationProperties& settings);

    /** Shut-down: releases what installSharedLooks made. Every editor must be gone. */
    static void releaseSharedLooks();
};

} // namespace deduvave
