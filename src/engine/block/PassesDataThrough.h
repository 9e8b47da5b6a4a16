#pragma once

namespace deduvave
{

/** A block whose hook does nothing: each of its inputs passes its data to the output that
    shares its buffer ("Macro Input (Value)" and the other macro ports, "Send", "Receive").
    What such a block passes is the same whether it runs or is suspended, so the render does not
    ask whether it is, and in the usual case does not call it at all (only its pins' activity is
    kept): a macro of thousands of ports costs the audio thread two lines fewer a port. A type
    with this marker must not give itself a hook. */
class PassesDataThrough
{
public:
    virtual ~PassesDataThrough() = default;
};

} // namespace deduvave
