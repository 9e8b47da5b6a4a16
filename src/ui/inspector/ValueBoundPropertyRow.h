#pragma once

#include "engine/PropertyMonitor.h"
#include "ui/inspector/PropertyRowHeight.h"
#include "engine/WithProperties.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <utility>

namespace deduvave
{

/** The common part of the inspector rows that edit through a juce::Value: a library row
    controlling a Value that the row's creator owns and normally attaches to the property
    (WithProperties::attachVar), so that the Value follows the property. Every change of the
    Value is written to the property unconverted, with notification. Message thread. */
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

    /** Shows the Value's current state (the library's own refresh). */
    void refresh() override
    {
        LibraryRow::refresh();
    }

protected:
    /** Builds the library row as LibraryRow (value, libraryArguments...). */
    template <typename... LibraryArguments>
    ValueBoundPropertyRow (juce::Value& value, WithProperties* targetToUse, const juce::String& name,
                           LibraryArguments&&... libraryArguments)
        : LibraryRow (value, std::forward<LibraryArguments> (libraryArguments)...),
          PropertyMonitor (targetToUse, name),
          boundValue (value)
    {
        boundValue.addListener (this);
        this->setPreferredHeight (propertyRowHeight);
    }

    juce::var getBoundValue() const          { return boundValue.getValue(); }
    juce::var getPropertyValue() const       { return target->getProperty (propertyName); }

private:
    void valueChanged (juce::Value&) override
    {
        target->setProperty (propertyName, boundValue.getValue(), true);
    }

    juce::Value boundValue;   // refers to the creator's Value

    JUCE_DECLARE_NON_COPYABLE (ValueBoundPropertyRow)
};

} // namespace deduvave
