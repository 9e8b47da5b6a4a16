#pragma once

#include "blocks/panel/PanelBlock.h"
#include "engine/threads/SpscQueue.h"

#include <atomic>

namespace deduvave
{

/** "Grid": a matrix of on/off cells for the user panels. A cell the user switches sends its
    value ("High" on, "Low" off), row and column (from 1) on the three outputs together; a value
    arriving with a row and a column lights the addressed cell when it equals "High" and puts it
    out otherwise. "Mode" false is Latch (on while held), true Toggle; "Mono" keeps one cell on.

    The cell states live in the editor. Block and editor trade cell events through two fixed
    single-producer single-consumer queues of 63 events, one each way: the audio thread writes
    one and reads the other, the editor's timer and mouse the reverse. A full queue drops the new
    event and counts it. "Rows" and "Columns" are whole numbers from 1 to 128. */
class PanelGrid final : public BlockType<PanelGrid, PanelBlock>
{
public:
    static constexpr const char* typeName = "Grid";
    static constexpr const char* typeHelp = "";
    static constexpr int typeListOrder = 950;
    static constexpr int maxCells = 128;   // per side
    static constexpr int queueSlots = 64;

    struct CellEvent
    {
        double value;
        int row, column;
    };

    using CellQueue = SpscQueue<CellEvent, queueSlots>;

    struct Names
    {
        static const juce::String rows, columns, high, low, mono, mode, colour, mixedColours, reset;
    };

    PanelGrid();
    ~PanelGrid() override;

    int getRows() const noexcept      { return rows; }
    int getColumns() const noexcept   { return columns; }
    double getLow() const noexcept    { return low; }
    double getHigh() const noexcept   { return high; }
    // Read from the properties: a bound Value may hear of a change after the editor does.
    bool isToggle()                   { return (bool) getProperty (Names::mode); }
    bool isMono()                     { return (bool) getProperty (Names::mono); }

    /** Audio thread to editor, and editor to audio thread. */
    CellQueue toEditorQueue, toBlockQueue;

    void processBlockInternal (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;
    void processBlockInternal (juce::AudioBuffer<double>&, MidiBuffers&, ValueBuffers&) override;

    void onPropertySet (const juce::String& name, const juce::var& value) override;
    /** Sizes, Low, High, Mode, Mono, the "Reset" button, then the look rows "Colour" and
        "Mixed colours": the same rows whether the editor or the Properties page shows them. */
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;
    bool isCompactViewDefault() override   { return false; }

    juce::AudioProcessorEditor* createEditor() override;

    juce::Colour blockColour;   // message thread
    juce::Value mode, mono, mixedColours;

private:
    template <typename FloatType>
    void process (juce::AudioBuffer<FloatType>&, MidiBuffers&, ValueBuffers&);

    /** "Rows" or "Columns": a whole number from 1 to 128, written back when the given one was not. */
    int acceptSide (const juce::String& name, const juce::var& value);

    int rows = 2, columns = 2;       // message thread
    double low = 0.0, high = 127.0;  // message thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelGrid)
};

} // namespace deduvave
