/*
 * Builds the four control changes of a parameter change from the block's current parameter values,
 * and reads numbers typed as text. The parameter is selected first and its value follows, because
 * a receiver applies data entry to the parameter selected last.
 */
#include "blocks/timing/MIDINRPN.h"

namespace deduvave
{

MIDINRPN::MIDINRPN()
    : BlockType (typeName)
{
    using Int = juce::AudioParameterInt;
    using Bool = juce::AudioParameterBool;
    channel    = addBlockParameter (std::make_unique<Int> ("Channel", "Channel", 1, 16, 1));
    paramMSB   = addBlockParameter (std::make_unique<Int> ("ParamMSB", "ParamMSB", 0, 127, 0));
    paramLSB   = addBlockParameter (std::make_unique<Int> ("ParamLSB", "ParamLSB", 0, 127, 0));
    valueMSB   = addBlockParameter (std::make_unique<Int> ("ValueMSB", "ValueMSB", 0, 127, 0));
    valueLSB   = addBlockParameter (std::make_unique<Int> ("ValueLSB", "ValueLSB", 0, 127, 0));
    isNRPN     = addBlockParameter (std::make_unique<Bool> ("IsNRPN", "IsNRPN", true));
    sendOnLoad = addBlockParameter (std::make_unique<Bool> ("SendOnLoad", "SendOnLoad", false));
}

void MIDINRPN::makeMessages (MessageSink& sink, Caller)
{
    // Channel 1 gives status 0xb0 and channel 16 gives 0xbf.
    const auto s = (juce::uint8) (0xb0 + channel->get() - 1);
    const bool nonRegistered = isNRPN->get();
    const juce::uint8 group[4][3] {
        { s, (juce::uint8) (nonRegistered ? 99 : 101), (juce::uint8) paramMSB->get() },
        { s, (juce::uint8) (nonRegistered ? 98 : 100), (juce::uint8) paramLSB->get() },
        { s, 6,  (juce::uint8) valueMSB->get() },
        { s, 38, (juce::uint8) valueLSB->get() },
    };
    for (auto& m : group)
        sink.add (m, 3);
}

int MIDINRPN::readFieldNumber (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (! p.isEmpty() && p.isWhitespace())
        ++p;

    bool negative = false;
    // A sign alone, as while typing "-", leaves no digits and reads 0.
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    juce::int64 value = 0;
    // Stopping at 2147483648, one above the largest int, keeps long digit strings from overflowing
    // and still lets the negative limit come out exact: "-99999999999" reads -2147483648, and
    // without the sign 2147483647.
    for (; *p >= '0' && *p <= '9'; ++p)
        value = juce::jmin ((juce::int64) std::numeric_limits<int>::max() + 1, value * 10 + (*p - '0'));

    value = negative ? -value : value;
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(), value);
}

} // namespace deduvave
