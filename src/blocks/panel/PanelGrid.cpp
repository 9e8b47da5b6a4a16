/*
 * Carries cell events between the block's three value pins and its editor, and keeps the grid's
 * properties in range. In an audio block, process first pairs the arriving values with a row and a
 * column and queues them for the editor, then sends what the editor has queued to the outputs. An
 * arriving value is not passed on to the outputs here. On the message thread onPropertySet keeps
 * plain copies of the sizes, levels and colour, which the editor reads through the getters.
 */
#include "blocks/panel/PanelGrid.h"
#include "blocks/panel/PanelGridEditor.h"
#include "formats/BlockStateFormat.h"
#include "engine/events/EventCapacity.h"

#include "inspector/PropertyListBuilder.h"
#include "inspector/BooleanPropertyComponent.h"
#include "inspector/ButtonPropertyComponent.h"
#include "inspector/ChoicePropertyComponent.h"
#include "inspector/ColourButtonPropertyComponent.h"
#include "inspector/NumericalPropertyComponent.h"

#include <cmath>

namespace deduvave
{

const juce::String PanelGrid::Names::rows { "Rows" };
const juce::String PanelGrid::Names::columns { "Columns" };
const juce::String PanelGrid::Names::high { "High" };
const juce::String PanelGrid::Names::low { "Low" };
const juce::String PanelGrid::Names::mono { "Mono" };
const juce::String PanelGrid::Names::mode { "Mode" };
const juce::String PanelGrid::Names::colour { "Colour" };
const juce::String PanelGrid::Names::mixedColours { "MixedColours" };
const juce::String PanelGrid::Names::reset { "Reset" };

namespace
{
    /** Reads an address input at the times of the value events, which come in time order: the
        value of the first event at or after the time, else the input's last value. One walk over
        the input for the whole block (a search from its start for each value was quadratic). */
    class GridAddress
    {
    public:
        GridAddress (const ValueBuffer* in, double lastValue) noexcept : input (in), last (lastValue) {}

        // The position only moves forward, so calls must come with times that do not go back.
        double at (double time) noexcept
        {
            if (input == nullptr)
                return last;
            // With row events at 0 and 10, a value at 4 takes the row at 10 and a value at 12
            // takes the last value. The negated test also steps over an event whose time is NaN.
            while (k < input->getNumEvents() && ! (input->getTime (k) >= time))
                ++k;
            return k < input->getNumEvents() ? input->getValue (k) : last;
        }

    private:
        const ValueBuffer* input;
        double last;
        int k = 0;
    };

    /** Truncated toward zero; what cannot be a cell number (NaN, beyond an int) becomes 0. */
    int gridIndexOf (double v) noexcept
    {
        // The range is tested before the cast, since converting a NaN or a double beyond an int is
        // undefined. 2.9 gives 2 and -0.5 gives 0; as cells count from 1, the editor takes 0 as
        // outside the grid.
        return std::abs (v) < 2147483648.0 ? (int) v : 0;
    }
}

PanelGrid::PanelGrid()
    : BlockType (typeName, 3, 3, { "Value Input", "Row Input", "Column Input" },
                 { "Value Output", "Row Output", "Column Output" },
                 { "ValueIn", "RowIn", "ColIn" }, { "ValueOut", "RowOut", "ColOut" })
{
    attachVar (Names::mode, mode);
    attachVar (Names::mono, mono);
    attachVar (Names::mixedColours, mixedColours);

    setProperty (Names::rows, 2, false);
    setProperty (Names::columns, 2, false);
    setProperty (Names::high, 127, false);
    setProperty (Names::low, 0, false);
    setProperty (Names::mono, true, true);
    setProperty (Names::mode, 0, true);
    setProperty (Names::colour, unchosenColour, false);
    setProperty (Names::mixedColours, false, true);

    // Until a row or column has arrived, a value addresses cell (1, 1).
    for (int pin : { 1, 2 })
        if (pin < lastValues.size())
            lastValues.setUnchecked (pin, 1.0);
}

PanelGrid::~PanelGrid() = default;

juce::AudioProcessorEditor* PanelGrid::createEditor()
{
    return new PanelGridEditor (*this);
}

//==============================================================================
template <typename FloatType>
void PanelGrid::process (juce::AudioBuffer<FloatType>& audio, MidiBuffers& midi, ValueBuffers& values)
{
    takeInputs (audio, midi, values);

    const auto* valueIn = internalValueBuffers[0];
    const auto* rowIn = internalValueBuffers[1];
    const auto* columnIn = internalValueBuffers[2];
    const auto& last = getLastValues();

    if (valueIn != nullptr)
    {
        // Both readers live outside the loop so that they keep their place from one value to the
        // next.
        GridAddress rows (rowIn, last[1]), columns (columnIn, last[2]);
        for (int k = 0; k < valueIn->getNumEvents(); ++k)
        {
            const auto t = valueIn->getTime (k);
            const auto row = rows.at (t);
            const auto column = columns.at (t);
            if (! toEditorQueue.tryPush ({ valueIn->getValue (k), gridIndexOf (row), gridIndexOf (column) }))
                EventCapacity::refuseHandOvers (1);   // with the block's refusals, where the user sees them
        }
    }

    EventCapacity::refuseHandOvers (toBlockQueue.takeNewDrops());
    // The count is taken once, so events the editor adds during the loop wait for the next block
    // and cannot prolong this one.
    const auto waiting = toBlockQueue.getNumReady();
    CellEvent e;
    for (int k = 0; k < waiting && toBlockQueue.tryPop (e); ++k)
    {
        // In the order of the output pins. A pin without a buffer is skipped and the others still
        // send.
        const double sent[] { e.value, (double) e.row, (double) e.column };
        for (int pin = 0; pin < 3 && pin < values.size(); ++pin)
            if (auto* out = values.getUnchecked (pin))
                out->addEvent (sent[pin], stepTime (*out));
    }

    // The input pointers above refer to these buffers, so they are emptied only after the last
    // read; events left in them would be read again.
    for (auto* staged : internalValueBuffers)
        staged->clearQuick();
}

// Panels carry no audio: both precisions run the same steps.
void PanelGrid::processBlockInternal (juce::AudioBuffer<float>& a, MidiBuffers& m, ValueBuffers& v)  { process (a, m, v); }
void PanelGrid::processBlockInternal (juce::AudioBuffer<double>& a, MidiBuffers& m, ValueBuffers& v) { process (a, m, v); }

//==============================================================================
int PanelGrid::acceptSide (const juce::String& name, const juce::var& value)
{
    const auto given = (double) value;
    // NaN is caught first and becomes 1. The rest is truncated and limited while still a double,
    // so the cast to int cannot overflow: 3.7 gives 3, 0 gives 1 and 500 gives 128.
    const auto accepted = std::isnan (given) ? 1 : (int) juce::jlimit (1.0, (double) maxCells, std::trunc (given));
    // NaN differs from any number, so it is replaced too. The number written back is whole and in
    // range, so accepting it again writes nothing further.
    if ((double) accepted != given)
        setProperty (name, accepted, true);
    return accepted;
}

// The editor's handler lays out and colours its cells from these copies, so they must be up to
// date before it runs. Mode and Mono have no copy here, as their getters read the property.
void PanelGrid::onPropertySet (const juce::String& name, const juce::var& value)
{
    if (name == Names::rows)
        rows = acceptSide (name, value);
    else if (name == Names::columns)
        columns = acceptSide (name, value);
    else if (name == Names::low)
    {
        if (BlockStateFormat::keepFinite (*this, name, value, low))
            low = (double) value;
    }
    else if (name == Names::high)
    {
        // When keepFinite refuses the value, the old level stays. The editor compares arriving
        // values with this one exactly.
        if (BlockStateFormat::keepFinite (*this, name, value, high))
            high = (double) value;
    }
    else if (name == Names::colour)
        blockColour = juce::Colour::fromString (value.toString());
}

void PanelGrid::createPropertyEditors (PropertyListBuilder& builder, WithProperties* target)
{
    // Without a target the rows write to the block itself.
    auto* rowsTarget = target != nullptr ? target : this;
    for (const auto* n : { &Names::rows, &Names::columns, &Names::low, &Names::high })
        builder.add (new NumericalPropertyComponent (rowsTarget, *n, *n, true));
    // The two lists go together by position: "Latch" stores false and "Toggle" stores true.
    builder.add (new ChoicePropertyComponent (mode, rowsTarget, Names::mode, Names::mode, { "Latch", "Toggle" }, { false, true }));
    builder.add (new ChoicePropertyComponent (mono, rowsTarget, Names::mono, Names::mono, { "Disabled", "Enabled" }, { false, true }));
    builder.add (new ButtonPropertyComponent (rowsTarget, Names::reset, "Reset"));
    builder.add (new ColourButtonPropertyComponent (rowsTarget, Names::colour, "Colour", true, true));
    builder.add (new BooleanPropertyComponent (mixedColours, rowsTarget, Names::mixedColours, "Mixed colours"));
    PropertyComponentsUpdater::init (builder.getMonitors());
}

} // namespace deduvave
