/*
 * Adds the six scripting blocks to the registry and gives ScriptHold a state reader for two of
 * them.
 */
#include "blocks/expression/ExpressionBlocks.h"

#include "blocks/expression/Expression.h"
#include "blocks/expression/MIDIExpression.h"
#include "blocks/expression/MIDIScript.h"
#include "blocks/expression/Script.h"
#include "blocks/expression/VariableBlocks.h"

namespace deduvave
{

void ExpressionBlocks::registerTypes (BlockTypeRegistry& registry)
{
    registry.add<Expression>();
    registry.add<Script>();
    registry.add<MIDIScript>();
    registry.add<MIDIExpression>();
    // Both types use the same reader, but it is looked up under the type name, so each needs its
    // own entry.
    ScriptHold::addStateReader (Script::typeName, &ScriptBlockBase::scriptsInState);
    ScriptHold::addStateReader (MIDIScript::typeName, &ScriptBlockBase::scriptsInState);
    registry.add<WriteVariable>();
    registry.add<ReadVariable>();
}

} // namespace deduvave
