#pragma once

#include "engine/properties/WithProperties.h"
#include "inspector/PropertyMonitor.h"
#include "inspector/PropertyRowHeight.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <utility>

namespace deduvave
{

/** The common part of the inspector rows that edit through a juce::Value: a library row
    controlling a Value that the row's creator owns and normally attaches to the property
    (WithProperties::attachVar), so that the Value follows the property. Every change of the
    Value is written to the property unconverted, with notification, and then shown (refresh).
    Showing never writes. Message thread. */
template <typename LibraryRow>
class ValueBoundPropertyRow : public LibraryRow,
                              public PropertyMonitor,
                              private juce::Value::Listener
{
public:
    ~ValueBoundPropertyRow() override
    {
        boundValue.removeListener (this);
    }

protected:
    /** Builds the library row as LibraryRow (libraryArguments...); a library row that controls
        the Value itself is given it among them. */
    template <typename... LibraryArguments>
    ValueBoundPropertyRow (juce::Value& value, WithProperties* targetToUse, const juce::String& name,
                           LibraryArguments&&... libraryArguments)
        : LibraryRow (std::forward<LibraryArguments> (libraryArguments)...),
          PropertyMonitor (targetToUse, name),
          boundValue (value)
    {
        boundValue.addListener (this);
        this->setPreferredHeight (propertyRowHeight);
    }

    juce::var getBoundValue() const          { return boundValue.getValue(); }
    juce::var getPropertyValue() const       { return target->getProperty (propertyName); }
    void setBoundValue (const juce::var& v)  { boundValue = v; }

private:
    void valueChanged (juce::Value&) override
    {
        target->setProperty (propertyName, boundValue.getValue(), true);
        this->refresh();
    }

    juce::Value boundValue;   // refers to the creator's Value

    JUCE_DECLARE_NON_COPYABLE (ValueBoundPropertyRow)
};

} // namespace deduvave
