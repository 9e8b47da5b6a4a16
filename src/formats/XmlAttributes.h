#pragma once

#include <juce_core/juce_core.h>

namespace deduvave
{

/** An element's attributes in the order it holds them, each (name, value) visited once. The
    element keeps them in a list that it walks from its start for every one asked for by index:
    past a few, they are read in one pass instead (an element may hold thousands). Names are the
    element's pooled identifiers and values share its text, but past a few the strings handed
    over are copies made for the visit: keep a string, not a reference to it. */
struct XmlAttributes
{
    template <typename Visit>
    static void forEach (const juce::XmlElement& element, Visit&& visit)
    {
        const auto count = element.getNumAttributes();

        if (count <= fewEnoughByIndex)
        {
            for (int i = 0; i < count; ++i)
                visit (element.getAttributeName (i), element.getAttributeValue (i));

            return;
        }

        juce::NamedValueSet attributes;
        attributes.setFromXmlAttributes (element);

        for (int i = 0; i < attributes.size(); ++i)
        {
            // The set decodes the value of a name that starts "base64:" and drops the start: such
            // a name (none of ours) is read as the element holds it.
            if (attributes.getValueAt (i).isBinaryData())
                visit (element.getAttributeName (i), element.getAttributeValue (i));
            else
                visit (attributes.getName (i).toString(), attributes.getValueAt (i).toString());
        }
    }

private:
    static constexpr int fewEnoughByIndex = 16;
};

} // namespace deduvave
