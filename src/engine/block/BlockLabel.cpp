/*
 * Builds a block's label, and a quoted form of it with the type name for reports.
 */
#include "engine/block/BlockLabel.h"
#include "engine/block/InternalPlugin.h"

namespace deduvave
{

juce::String BlockLabel::textFor (juce::AudioProcessor& processor, const juce::String& displayName)
{
    const auto name = displayName.isNotEmpty() ? displayName : processor.getName();

    // An empty hook text falls back to the name. With labelWithName, the name "Accumulator" and
    // the text "0" give "Accumulator = 0".
    if (auto* block = dynamic_cast<InternalPlugin*> (&processor))
        if (const auto& actions = block->getCustomActions(); actions.labelHook)
            if (const auto text = actions.labelHook(); text.isNotEmpty())
                return actions.labelWithName ? name + " = " + text : text;

    return name;
}

juce::String BlockLabel::reportName (juce::AudioProcessor& processor, const juce::String& displayName)
{
    const auto type = processor.getName();
    const auto label = textFor (processor, displayName);

    if (label == type)
        return type;

    // Only the quoted copy is cut short; the comparison with the type below uses the full label.
    const auto quoted = "\"" + (label.length() > maxLabelCharacters ? label.substring (0, maxLabelCharacters) + "..." : label) + "\"";

    // A label that starts with the type ("Accumulator = 0") says it already.
    return label.startsWith (type) ? quoted : type + " " + quoted;
}

} // namespace deduvave
