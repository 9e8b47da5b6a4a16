/*
 * Measures how far two colours stand apart in luminance and, where they are too close, walks one
 * of them towards white or black in 5% steps until the asked ratio is met. The searches judge
 * opaque colours or finished blends, since the luminance leaves alpha out. A colour that already
 * passes comes back exactly as given, alpha included. The functions keep no state, so they can be
 * called in any order.
 */
#include "look/ColourContrast.h"

#include <cmath>
#include <optional>

namespace deduvave
{

namespace
{
    float contrastLuminance (juce::Colour c)
    {
        auto linear = [] (juce::uint8 v)
        {
            const auto x = (float) v / 255.0f;
            // Channel values are gamma coded and must be made linear before they are weighted: 128
            // gives x = 0.502 and about 0.216, not a half.
            return x <= 0.03928f ? x / 12.92f : std::pow ((x + 0.055f) / 1.055f, 2.4f);
        };
        return 0.2126f * linear (c.getRed()) + 0.7152f * linear (c.getGreen()) + 0.0722f * linear (c.getBlue());
    }
}

float ColourContrast::ratio (juce::Colour a, juce::Colour b)
{
    const auto la = contrastLuminance (a), lb = contrastLuminance (b);
    return (juce::jmax (la, lb) + 0.05f) / (juce::jmin (la, lb) + 0.05f);
}

juce::Colour ColourContrast::readableOn (juce::Colour colour, juce::Colour background, float minimumRatio)
{
    const auto opaqueBackground = background.withAlpha (1.0f);
    // 0.18 is about where white and black contrast equally: 1.05 / 0.23 = 4.57 against 0.23 / 0.05
    // = 4.6. The target chosen here therefore reaches 4.5 on any background.
    const auto target = contrastLuminance (opaqueBackground) < 0.18f ? juce::Colours::white : juce::Colours::black;
    for (int step = 0; step <= 20; ++step)
    {
        const auto candidate = colour.withAlpha (1.0f).interpolatedWith (target, (float) step / 20.0f);
        if (ratio (candidate, opaqueBackground) >= minimumRatio)
            return step == 0 ? colour : candidate;
    }
    // Reached when even the pure target falls short, as with 8:1 on a luminance of 0.18.
    return target;
}

juce::Colour ColourContrast::readableWhenDrawnOn (juce::Colour colour, juce::Colour background, float minimumRatio)
{
    const auto opaqueBackground = background.withAlpha (1.0f);
    const auto target = contrastLuminance (opaqueBackground) < 0.18f ? juce::Colours::white : juce::Colours::black;
    const auto alpha = colour.getAlpha();
    for (int step = 0; step <= 20; ++step)
    {
        const auto candidate = colour.withAlpha (1.0f).interpolatedWith (target, (float) step / 20.0f).withAlpha (alpha);
        if (ratio (opaqueBackground.overlaidWith (candidate), opaqueBackground) >= minimumRatio)
            return step == 0 ? colour : candidate;
    }
    return target.withAlpha (alpha);
}

juce::Colour ColourContrast::backgroundFor (juce::Colour colour, juce::Colour background, float minimumRatio)
{
    const auto opaqueBackground = background.withAlpha (1.0f);
    const auto seen = opaqueBackground.overlaidWith (colour);
    const auto target = contrastLuminance (seen) < 0.18f ? juce::Colours::white : juce::Colours::black;
    for (int step = 0; step <= 20; ++step)
    {
        const auto candidate = opaqueBackground.interpolatedWith (target, (float) step / 20.0f);
        // The colour is blended anew over each candidate, because a translucent colour changes
        // with what lies under it.
        if (ratio (candidate.overlaidWith (colour), candidate) >= minimumRatio)
            return step == 0 ? background : candidate.withAlpha (background.getAlpha());
    }
    return target.withAlpha (background.getAlpha());
}

juce::Colour ColourContrast::apartFrom (juce::Colour colour, juce::Colour first, float firstRatio,
                                       juce::Colour second, float secondRatio)
{
    const auto opaque = colour.withAlpha (1.0f);
    auto nearest = [&] (auto&& accepts) -> std::optional<juce::Colour>
    {
        // White is tried before black at each step, so it wins a tie.
        for (int step = 0; step <= 20; ++step)
            for (auto target : { juce::Colours::white, juce::Colours::black })
                if (const auto candidate = opaque.interpolatedWith (target, (float) step / 20.0f); accepts (candidate))
                    return step == 0 ? colour : candidate;
        return {};
    };

    if (auto both = nearest ([&] (juce::Colour c) { return ratio (c, first) >= firstRatio && ratio (c, second) >= secondRatio; }))
        return *both;
    if (auto one = nearest ([&] (juce::Colour c) { return ratio (c, first) >= firstRatio; }))
        return *one;
    return colour;
}

} // namespace deduvave
