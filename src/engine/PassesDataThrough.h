#pragma once

namespace deduvave
{

/** A block whose hook does nothing: each of its inputs passes its data to the output that
    shares its buffer ("Macro Input (Value)" and the other macro ports, "Send", "Receive").
    What such a block passes is the same whether it runs or is suspended, so the render does not
    ask whether it is: a macro of thousands of ports costs the audio thread one line fewer a port. */
class PassesDataThrough
{
public:
    virtual ~PassesDataThrough() = default;
};

} // namespace deduvave
