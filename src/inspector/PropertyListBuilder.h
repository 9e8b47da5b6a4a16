#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

#include "engine/gui_seams/PropertyComponentsUpdater.h"

namespace deduvave
{

/** The inspector rows an exposer builds, in display order. Owns the rows until they are
    released to the panel that shows them. Message thread. */
class PropertyListBuilder
{
public:
    PropertyListBuilder() = default;
    ~PropertyListBuilder() = default;

    /** Adds a row and takes ownership of it. */
    void add (juce::PropertyComponent* row);
    void add (std::unique_ptr<juce::PropertyComponent> row)    { add (row.release()); }

    int size() const noexcept                                  { return rows.size(); }
    bool isEmpty() const noexcept                              { return rows.isEmpty(); }
    juce::PropertyComponent* operator[] (int index) const noexcept { return rows[index]; }
    juce::PropertyComponent* const* begin() const noexcept     { return rows.begin(); }
    juce::PropertyComponent* const* end() const noexcept       { return rows.end(); }

    /** The rows that show a property and refresh with it (PropertyMonitor), in order: what a
        createPropertyEditors() override hands its updater last, `init (builder.getMonitors())`. */
    juce::Array<PropertyComponentsUpdater::Row*> getMonitors() const;

    /** Hands every row to the caller (e.g. juce::PropertyPanel::addProperties, which owns them
        afterwards) and leaves the builder empty. */
    juce::Array<juce::PropertyComponent*> releaseAll();

    /** Deletes every row still held. */
    void clear()                                               { rows.clear(); }

private:
    juce::OwnedArray<juce::PropertyComponent> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertyListBuilder)
};

} // namespace deduvave
