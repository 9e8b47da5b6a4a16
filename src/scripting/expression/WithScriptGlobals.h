#pragma once

namespace deduvave
{

class GVariables;

/** A block that reads the script globals. The format that makes it hands it the application's
    one store (not owned); the engine's block base knows nothing of them. Message thread. */
class WithScriptGlobals
{
public:
    virtual ~WithScriptGlobals() = default;

    void setGlobalVariables (GVariables* globals) noexcept   { globalVariables = globals; }
    GVariables* getGlobalVariables() const noexcept          { return globalVariables; }

private:
    GVariables* globalVariables = nullptr;
};

} // namespace deduvave
