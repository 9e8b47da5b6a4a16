/*
 * Adds the audio block types to the registry it is given, one add call per type; each mixer size
 * and channel layout is a type of its own.
 */
#include "blocks/audio/AudioBlocks.h"

#include "blocks/audio/ADSR.h"
#include "blocks/audio/AutoMixer.h"
#include "blocks/audio/Click.h"
#include "blocks/audio/Gain.h"
#include "blocks/audio/Noise.h"
#include "blocks/audio/Playback.h"
#include "blocks/audio/Sampler.h"
#include "blocks/audio/WaveGen.h"
#include "engine/types/BlockTypeRegistry.h"

namespace deduvave
{

void AudioBlocks::registerTypes (BlockTypeRegistry& registry)
{
    registry.add<Gain>();
    registry.add<Noise>();
    registry.add<WaveGen>();
    registry.add<ADSR>();
    // Another mixer size also needs an explicit instantiation in AutoMixer.cpp, where the
    // template's methods are defined, or it will not link.
    registry.add<AutoMixer4m>();
    registry.add<AutoMixer4s>();
    registry.add<AutoMixer8m>();
    registry.add<AutoMixer8s>();
    registry.add<AutoMixer16m>();
    registry.add<AutoMixer16s>();
    registry.add<Click>();
    registry.add<Playback>();
    registry.add<Sampler>();
}

} // namespace deduvave
