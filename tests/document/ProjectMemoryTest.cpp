// A project takes the memory its blocks use, not what they might: a small file of many
// Samplers and Scripts once asked for gigabytes before it played a note.

#include "document/DocumentFixture.h"
#include "document/GraphTestHelpers.h"

#include <malloc.h>

using namespace deduvave;
using namespace deduvave::test;

namespace project_memory_test
{

namespace
{
/** Bytes the process holds from the allocator now, mapped blocks included. */
std::int64_t bytesInUse()
{
    const auto info = mallinfo2();
    return (std::int64_t) info.uordblks + (std::int64_t) info.hblkhd;
}

juce::String block (int uid, const char* type, const char* category, const juce::String& stateXml = {})
{
    return DocumentFixture::blockFilter (uid, "m" + juce::String (uid), type, category, stateXml);
}

juce::String script (int uid, const char* type, const char* text)
{
    const auto tag = juce::String ("PLUGINSETTINGS") + juce::String (type).removeCharacters (" ");
    return block (uid, type, "Events", "<" + tag + " expressionText=\"" + juce::String (text) + "\"/>");
}
}

TEST (ProjectMemory, ManySamplersAndScriptsTakeWhatTheirBlocksUse)
{
    constexpr std::int64_t megabyte = 1 << 20;
    struct Case { const char* name; std::function<juce::String (int uid)> block; std::int64_t leastMB, mostMB; };
    const Case cases[] {
        // What 40 blocks and their scripts' compilers take, and once for the process what a
        // "raw" no script names stands for: far below what raw or a recording take each.
        { "Samplers that cannot record", [] (int uid) { return block (uid, "Sampler", "Audio"); }, 0, 60 },
        { "Scripts that never name raw", [] (int uid) { return script (uid, "Script", "sendval(in1 * 2)"); }, 0, 60 },
        { "MIDI Scripts that never name raw", [] (int uid) { return script (uid, "MIDI Script", "send(status, data1, data2)"); }, 0, 60 },
        // Named in any letter case, "raw" is the block's own 1,048,576 numbers.
        { "Scripts that name raw", [] (int uid) { return script (uid, "Script", "RAW[0] := in1; Raw[1]"); }, 40 * 8, 40 * 8 + 60 },
        // 30 seconds at 48 kHz, forwards and reversed: 11 MB.
        { "Samplers recording what a Constant starts", [] (int uid)
          {
              return block (uid, "Sampler", "Audio") + block (1000 + uid, "Constant", "Events")
                   + "<CONNECTION srcFilter=\"" + juce::String (1000 + uid) + "\" srcChannel=\"8192\" dstFilter=\"" + juce::String (uid)
                   + "\" dstChannel=\"8192\"/>";
          }, 40 * 10, 40 * 12 + 60 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DocumentFixture f;
        f.prepareGraph (2, 2, 48000.0, 256);
        juce::String text ("<FILTERGRAPH>");
        for (int uid = 1; uid <= 40; ++uid)
            text << c.block (uid);
        const auto file = f.writeFile ("many.ndg", text + "</FILTERGRAPH>");

        const auto before = bytesInUse();
        ASSERT_TRUE (f.open (*f.doc, file).wasOk());
        deliverPendingMessages();   // the wires' notices, as the message loop brings them
        pumpUntil ([&] { return f.doc->getGraph().getPendingChangeCount() == 0; });
        deliverPendingMessages();
        const auto grown = bytesInUse() - before;

        EXPECT_GE (f.doc->getGraph().getNumNodes(), 40);
        EXPECT_TRUE (f.doc->getLastLoadProblems().isEmpty()) << f.doc->getLastLoadProblems().joinIntoString ("\n");
        EXPECT_GE (grown, c.leastMB * megabyte) << grown / megabyte << " MB";
        EXPECT_LE (grown, c.mostMB * megabyte) << grown / megabyte << " MB";
    }
}

} // namespace project_memory_test
