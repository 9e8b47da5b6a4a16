/*
 * Carries printed text from the evaluating thread to the message thread through a ring buffer.
 * begin() reserves the free room, append() fills it unseen, and end() publishes the whole text or
 * counts a drop, then raises a flag. pickUpAll() or the timer lowers that flag and calls flush(),
 * which hands text and drop count to the destination.
 */
#include "scripting/expression/ScriptPrints.h"

#include <cstdio>
#include <cstring>

namespace deduvave
{

namespace
{
    void writeToStandardOutput (const juce::String& text)
    {
        const auto utf8 = text.toRawUTF8();
        std::fwrite (utf8, 1, std::strlen (utf8), stdout);
        std::fflush (stdout);
    }
}

ScriptPrints::ScriptPrints() : destination (writeToStandardOutput)
{
}

ScriptPrints::~ScriptPrints()
{
    // The destination still runs in this last flush, so whatever it captures must be alive until
    // here.
    pickUp.stop();
    flush();
}

//==============================================================================
void ScriptPrints::begin() noexcept
{
    written = 0;
    overflowed = false;
    fifo.prepareToWrite (fifo.getFreeSpace(), start1, size1, start2, size2);
}

bool ScriptPrints::append (const char* text, std::size_t length) noexcept
{
    if (overflowed)
        return false;

    if ((std::size_t) (size1 + size2 - written) < length)
    {
        // Stays set until the next begin(), so a shorter later piece cannot slip in after the
        // missing one.
        overflowed = true;
        return false;
    }

    for (std::size_t k = 0; k < length;)
    {
        // With size1 10 and 8 bytes written, a 5-byte text puts 2 bytes at the end of the first
        // block and 3 at start2.
        const auto inFirst = written < size1;
        const auto at = inFirst ? start1 + written : start2 + written - size1;
        const auto piece = juce::jmin (length - k, (std::size_t) (inFirst ? size1 - written : size1 + size2 - written));
        std::memcpy (storage.get() + at, text + k, piece);
        k += piece;
        written += (int) piece;
    }
    return true;
}

void ScriptPrints::end() noexcept
{
    if (overflowed)
        dropped.fetch_add (1, std::memory_order_relaxed);
    else if (written > 0)
        fifo.finishedWrite (written);   // publishes the text
    else
        return;

    raise();
}

//==============================================================================
bool ScriptPrints::flush()
{
    juce::String text;
    int s1, n1, s2, n2;
    fifo.prepareToRead (fifo.getNumReady(), s1, n1, s2, n2);
    if (n1 + n2 > 0)
    {
        juce::MemoryOutputStream bytes;
        bytes.write (storage.get() + s1, (size_t) n1);
        bytes.write (storage.get() + s2, (size_t) n2);
        // Only after the copy: this lets the evaluating thread overwrite those bytes.
        fifo.finishedRead (n1 + n2);
        text = bytes.toUTF8();
    }

    // Read once, so a drop counted meanwhile is told by the next flush.
    const auto droppedNow = getDropped();
    if (droppedNow != droppedTold)
    {
        // The line stands where the gap is: after what came before the drops.
        if (text.isNotEmpty() && ! text.endsWithChar ('\n'))
            text << "\n";
        text << lostLine (droppedNow - droppedTold) << "\n";
        droppedTold = droppedNow;
    }

    if (text.isEmpty())
        return false;

    if (destination != nullptr)
        destination (text);
    return true;
}

juce::String ScriptPrints::lostLine (std::uint32_t count)
{
    return juce::String (count) + (count == 1 ? " printed text was" : " printed texts were")
           + " lost: the script printed faster than they could be written out";
}

bool ScriptPrints::pickUpAll()
{
    return ScriptPickUp<ScriptPrints>::List::get().pickUp ([] (ScriptPrints& prints)
    {
        // Lowered before the flush: a print that ends during it raises the flag again.
        if (! prints.raised.exchange (false, std::memory_order_acq_rel))
            return false;
        return prints.flush();
    });
}

void ScriptPrints::lookOnOwnTimer()
{
    raised.store (false, std::memory_order_relaxed);
    flush();
}

void ScriptPrints::raise() noexcept
{
    raised.store (true, std::memory_order_release);
    ScriptPickUp<ScriptPrints>::raise();
}

} // namespace deduvave
