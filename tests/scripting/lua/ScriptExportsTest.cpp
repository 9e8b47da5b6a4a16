/*
 * Checks the plain C functions that Lua scripts call through the FFI, first straight from C++ and
 * later from scripts run by a LuaLink. Direct tests create an object, work on it and hand it to
 * its _delete function, with out-of-range indices, null pointers and empty names mixed in to pin
 * what a refused call returns. Functions that open files need a running script, so a test host's
 * parameter callback lets C++ code run in the middle of one. The folder that scripts load from is
 * held by a singleton, so a test that moves it puts it back before it ends. The last tests go
 * through the library files: the names they declare, a script's painting, and how require finds a
 * module.
 */
#include "scripting/lua/LuaLink.h"
#include "support/LuaTestHost.h"
#include "scripting/lua/RizeviderDir.h"
#include "scripting/lua/ScriptExports.h"
#include "support/AllocationCounter.h"
#include "support/PictureHeaders.h"
#include "support/SpecialFiles.h"
#include "formats/FileLimits.h"
#include "look/LookTestSupport.h"
#include "support/BuildFolders.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include <sys/stat.h>

namespace deduvave::test
{
namespace
{

// The script's call to plugin_setParameter arrives here as setScriptParameter, while the script is
// still on the stack. That makes `inside` run at a moment when file access is open. Hosts that
// leave `inside` empty just ignore the parameter.
struct ExportsTestHost final : LuaTestHost
{
    double getScriptParameter (int) const noexcept override { return 0.0; }
    void setScriptParameter (int, double) noexcept override { if (inside != nullptr) inside(); }
    std::function<void()> inside;
};

/** Runs `body` within a script's call (a parameter the script sets), where the exports open the
    files a script names: outside one they open none. */
void insideAScript (const std::function<void()>& body)
{
    ExportsTestHost host;
    // Set before compile, because the one line of script is top-level code and runs during
    // compile. By the time compile returns, the body has finished, so it may capture the caller's
    // locals by reference.
    host.inside = body;
    LuaLink link (host);
    link.setCode ("plugin_setParameter (0, 1)");
    EXPECT_TRUE (link.compile()) << link.getLog();
}

/** An image the exported functions draw into, with its context made the way a script makes one. */
struct Canvas
{
    // Members are initialised in the order they are declared, so `image` has to stay above `g`:
    // the context is made from the image.
    Canvas (int w = 40, int h = 30) : image (Image_new2 (2, w, h, true)), g (Graphics_new (image)) {}
    ~Canvas()
    {
        // The context goes first, since it draws into the image deleted after it.
        Graphics_delete (g);
        Image_delete (image);
    }
    juce::uint32 at (int x, int y) const { return image->getPixelAt (x, y).getARGB(); }

    juce::Image* image;
    juce::Graphics* g;
};

// Row by row: the third and sixth numbers are the shift in x and y. So { 1, 0, 30, 0, 1, 20 }
// moves a point by (30, 20), and zeros there leave it in place.
constexpr FfiTransform identity { 1, 0, 0, 0, 1, 0 };

/** The Lua folder pointed at a temporary folder while a test needs one. */
struct TemporaryLuaFolder
{
    // `previous` has its value from the member initialiser before this body runs, so it holds the
    // folder from before the change. Nested use therefore unwinds correctly as long as the objects
    // are destroyed in reverse order.
    TemporaryLuaFolder()   { folder.createDirectory(); RizeviderDir::Instance().setFolder (folder); }
    // The singleton is pointed back before the folder is deleted, so it is not left naming a
    // folder that is gone.
    ~TemporaryLuaFolder()  { RizeviderDir::Instance().setFolder (previous); folder.deleteRecursively(); }

    juce::File previous = RizeviderDir::Instance().folder;
    // The random part keeps test runs that share the temporary directory out of each other's
    // folders.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("deduvave-luafolder-" + juce::Uuid().toString());
};

// Writes a mono 16-bit file at 44100 Hz with one constant value. Tests give files different
// lengths and use the length to tell which one was opened.
void writeWave (const juce::File& file, int numSamples, float value)
{
    // A JUCE file output stream appends to a file that exists, so an old file has to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // release() gives the stream to the writer, which deletes it. The header gets its final length
    // when the writer is destroyed at the end of this function, so the file is complete on return.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), 44100.0, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    juce::AudioBuffer<float> buffer (1, numSamples);
    for (int i = 0; i < numSamples; ++i)
        buffer.setSample (0, i, value);
    writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
}

/** The names a library file declares for the FFI (every "name (" inside its cdef). */
std::set<std::string> declaredIn (const juce::File& file)
{
    const auto text = file.loadFileAsString().toStdString();
    // If the file is missing, the text is empty and `start` is npos; substr below then throws
    // std::out_of_range, so the test fails instead of comparing an empty set.
    const auto start = text.find ("ffi.cdef [[");
    const auto end = text.find ("]]", start);
    std::set<std::string> names;
    const std::regex function (R"(([A-Za-z_][A-Za-z0-9_]*) ?\()");
    // Comments are cut out first, because prose such as "the width (in pixels)" would otherwise
    // count "width" as a function. The pattern matches only comments with no star inside, so
    // comments in the cdef have to keep to that.
    const auto cdef = std::regex_replace (text.substr (start, end - start), std::regex (R"(/\*[^*]*\*/)"), "");
    for (std::sregex_iterator it (cdef.begin(), cdef.end(), function), none; it != none; ++it)
        names.insert ((*it)[1]);
    return names;
}

juce::File sourceFile (const char* path)   { return test::sourceFolder().getChildFile (path); }

//==============================================================================
TEST (ScriptExports, DrawingFunctionsPaintIntoAnImage)
{
    Canvas c;
    ASSERT_NE (c.g, nullptr);
    Graphics_fillAll2 (c.g, 0xff102030);
    EXPECT_EQ (c.at (0, 0), 0xff102030u);

    Graphics_setColour (c.g, 0xffff0000);
    Graphics_fillRect (c.g, { 5, 5, 10, 10 });
    // The rectangle starts at 5 and is 10 wide, so it covers pixels 5 to 14; 15 is the first one
    // outside.
    EXPECT_EQ (c.at (5, 5), 0xffff0000u);
    EXPECT_EQ (c.at (14, 14), 0xffff0000u);
    EXPECT_EQ (c.at (15, 15), 0xff102030u);

    // the context's state: a saved origin is restored, a reduced clip keeps paint out
    Graphics_saveState (c.g);
    // With the origin at x 20, the clip of 0, 0, 5, 5 is pixels 20 to 24 across and 0 to 4 down.
    // fillAll fills only that, so (22, 2) turns green and (26, 2) keeps the background.
    Graphics_setOrigin2 (c.g, 20, 0);
    EXPECT_TRUE (Graphics_reduceClipRegion (c.g, 0, 0, 5, 5));
    Graphics_setColour (c.g, 0xff00ff00);
    Graphics_fillAll (c.g);
    Graphics_restoreState (c.g);
    EXPECT_EQ (c.at (22, 2), 0xff00ff00u);
    EXPECT_EQ (c.at (26, 2), 0xff102030u);
    const auto clip = Graphics_getClipBounds (c.g);
    // The full 40 x 30 at 0, 0 shows that restoreState undid both the origin and the clip.
    EXPECT_EQ (juce::Rectangle<int> (clip.x, clip.y, clip.w, clip.h), juce::Rectangle<int> (0, 0, 40, 30));

    // a horizontal line with left equal to right draws nothing; left below right draws
    Graphics_setColour (c.g, 0xffffffff);
    Graphics_drawHorizontalLine (c.g, 25, 10.0f, 10.0f);
    EXPECT_EQ (c.at (10, 25), 0xff102030u);
    Graphics_drawHorizontalLine (c.g, 25, 10.0f, 20.0f);
    EXPECT_EQ (c.at (12, 25), 0xffffffffu);

    // a path filled through a transform lands where the transform puts it
    auto* triangle = Path_new();
    Path_addTriangle (triangle, 0, 0, 8, 0, 0, 8);
    Graphics_setColour (c.g, 0xff0000ffu);
    Graphics_fillPath (c.g, triangle, { 1, 0, 30, 0, 1, 20 });
    EXPECT_EQ (c.at (31, 21), 0xff0000ffu);
    // The triangle's slanted edge is where x + y = 8 before the shift. (38, 28) is offset (8, 8),
    // a sum of 16, so it lies outside although it is within the shifted 8 x 8 square.
    EXPECT_EQ (c.at (38, 28), 0xff102030u);
    Path_delete (triangle);

    // a dashed line with dashes of no length is refused instead of never ending
    const float zeroDashes[] { 0.0f, 0.0f };
    Graphics_drawDashedLine (c.g, { 0, 1, 39, 1 }, zeroDashes, 2, 1.0f, 0);
    Graphics_drawDashedLine (c.g, { 0, 1, 39, 1 }, nullptr, 0, 1.0f, 0);
    // A stroke of thickness 1 along y = 1 would have tinted this pixel with the blue still set as
    // the colour.
    EXPECT_EQ (c.at (1, 1), 0xff102030u);

    // Nothing compares this picture; the pixel checks above decide the result.
    writePng (*c.image, getPictureFolder().getChildFile ("script-exports-drawing.png"));
}

TEST (ScriptExports, ObjectsWithoutPixelsOrPointersAreRefusedNotDrawn)
{
    // An Image_new without arguments gives an object that holds no pixels. It is not valid to draw
    // into, yet it still has to be deleted.
    auto* empty = Image_new();
    EXPECT_FALSE (Image_isValid (empty));
    EXPECT_FALSE (Image_isValid (nullptr));
    EXPECT_EQ (Graphics_new (empty), nullptr);
    EXPECT_EQ (Graphics_new (nullptr), nullptr);
    Image_delete (empty);

    // The first two rows have a good size and a format just outside the accepted range; the last
    // two have a good format with a zero width or a negative height.
    for (auto [format, w, h] : { std::tuple { 0, 4, 4 }, { 4, 4, 4 }, { 2, 0, 4 }, { 2, 4, -1 } })
    {
        auto* image = Image_new2 (format, w, h, true);
        EXPECT_FALSE (Image_isValid (image)) << format << " " << w << "x" << h;
        Image_delete (image);
    }
    auto* single = Image_new2 (3, 4, 4, true);
    EXPECT_TRUE (Image_isValid (single));
    Image_delete (single);

    // every _delete takes null
    Graphics_delete (nullptr); Path_delete (nullptr); ColourGradient_delete (nullptr); FillType_delete (nullptr);
    Font_delete (nullptr); Image_delete (nullptr); AudioFormatReader_delete ({});
}

TEST (ScriptExports, ColoursGradientsAndFillsAnswerAsTheirClassesDo)
{
    EXPECT_EQ (Colours_findColourForName ("red"), 0xffff0000u);
    EXPECT_EQ (Colours_findColourForName ("RED"), 0xffff0000u);
    // Zero is transparent black, so a script cannot tell an unknown name from a colour that is
    // fully transparent.
    EXPECT_EQ (Colours_findColourForName ("no such colour"), 0x00000000u);
    EXPECT_EQ (Colours_findColourForName (nullptr), 0x00000000u);

    auto* gradient = ColourGradient_new (0xff000000, 0, 0, 0xffffffff, 10, 0, false);
    EXPECT_EQ (ColourGradient_getNumColours (gradient), 2);
    EXPECT_EQ (ColourGradient_getColour (gradient, 1), 0xffffffffu);
    // Two colours have indices 0 and 1, so 2 is the first one past the end. Indices outside the
    // range answer 0.
    EXPECT_EQ (ColourGradient_getColour (gradient, 2), 0x00000000u);
    EXPECT_EQ (ColourGradient_getColour (gradient, -1), 0x00000000u);
    // The return value is the index of the new colour. Position 0.5 falls between the stops at 0
    // and 1, so it becomes 1 and the end colour moves to 2.
    EXPECT_EQ (ColourGradient_addColour (gradient, 0.5, 0xffff0000), 1);
    EXPECT_EQ (ColourGradient_getColourAtPosition (gradient, 0.5), 0xffff0000u);
    // Index 7 does not exist: setting and removing it are both ignored, which leaves the count at
    // 3.
    ColourGradient_setColour (gradient, 7, 0xff00ff00);
    ColourGradient_removeColour (gradient, 7);
    EXPECT_EQ (ColourGradient_getNumColours (gradient), 3);
    ColourGradient_removeColour (gradient, 1);
    EXPECT_EQ (ColourGradient_getNumColours (gradient), 2);
    ColourGradient_multiplyOpacity (gradient, 0.5f);
    // The alpha is the top byte: 255 x 0.5 = 127.5, which comes out as 128.
    EXPECT_EQ (ColourGradient_getColour (gradient, 0) >> 24, 128u);

    // a gradient fill paints black on the left and white on the right
    Canvas c (10, 2);
    auto* fill = FillType_new2 (gradient);
    FillType_setOpacity (fill, 1.0f);
    Graphics_setFillType (c.g, fill);
    Graphics_fillAll (c.g);
    EXPECT_LT (juce::Colour (c.at (0, 0)).getBrightness(), juce::Colour (c.at (9, 0)).getBrightness());
    FillType_delete (fill);
    ColourGradient_delete (gradient);
}

TEST (ScriptExports, PathsWriteAndReadTheirTextForm)
{
    struct Case { std::function<void (juce::Path*)> build; const char* text; };
    // An empty path writes an empty text, and "a" at the front marks the even-odd rule. A letter
    // is written once for a run of the same kind: two lines in a row give "l 2 1 2 2", not a
    // second "l".
    const Case cases[] {
        { [] (juce::Path*) {}, "" },
        { [] (juce::Path* p) { Path_setUsingNonZeroWinding (p, false); }, "a" },
        { [] (juce::Path* p) { Path_startNewSubPath (p, 0, 0); Path_lineTo (p, 1.5f, 2); }, "m 0 0 l 1.5 2" },
        { [] (juce::Path* p) { Path_startNewSubPath2 (p, { 1, 1 }); Path_lineTo2 (p, { 2, 1 }); Path_lineTo (p, 2, 2); Path_closeSubPath (p); },
          "m 1 1 l 2 1 2 2 z" },
    };
    for (const auto& c : cases)
    {
        auto* path = Path_new();
        c.build (path);
        char text[64];
        Path_toString (path, text, (int) sizeof (text));
        EXPECT_STREQ (text, c.text);

        auto* again = Path_new();
        // Reading the text back has to give an equal path, winding rule included, so a script can
        // store a path as text without loss.
        Path_restoreFromString (again, text);
        EXPECT_EQ (*again, *path) << c.text;
        Path_delete (again);

        // The size counts the terminator, so a buffer of one byte has room for nothing else. The
        // 'x' shows that the zero was really written.
        char one[1] { 'x' };
        Path_toString (path, one, 1);
        EXPECT_EQ (one[0], 0);
        Path_delete (path);
    }

    // cut short at a buffer's end, always terminated
    auto* path = Path_new();
    Path_addRectangle (path, 0, 0, 10, 10);
    char fullText[64], shortText[6];
    Path_toString (path, fullText, 64);
    Path_toString (path, shortText, 6);
    // Six bytes hold five characters and the terminator.
    EXPECT_EQ (juce::String (shortText), juce::String (fullText).substring (0, 5));

    const auto bounds = Path_getBounds (path);
    EXPECT_EQ (juce::Rectangle<float> (bounds.x, bounds.y, bounds.w, bounds.h), juce::Rectangle<float> (0, 0, 10, 10));
    EXPECT_TRUE (Path_contains (path, 5, 5, 1.0f));
    // The closed outline of a 10 x 10 square: 4 x 10 = 40.
    EXPECT_NEAR (Path_getLength (path, identity), 40.0f, 0.01f);
    FfiPoint nearest {};
    // Returns the distance along the path and writes the point itself through the pointer. From
    // (5, -3) the nearest point is (5, 0) on the top edge; giving the distance to
    // Path_getPointAlongPath has to lead back there.
    const auto along = Path_getNearestPoint (path, { 5, -3 }, &nearest, identity);
    EXPECT_NEAR (nearest.x, 5.0f, 0.01f);
    EXPECT_NEAR (nearest.y, 0.0f, 0.01f);
    EXPECT_NEAR (Path_getPointAlongPath (path, along, identity).x, 5.0f, 0.01f);
    // With false as the last argument the part inside the path is kept: the line from x -5 to 5
    // loses its first half and begins at the square's edge, x 0.
    const auto clipped = Path_getClippedLine (path, { -5, 5, 5, 5 }, false);
    EXPECT_NEAR (clipped.x1, 0.0f, 0.01f);
    Path_addPolygon (path, { 0, 0 }, 1, 5, 0);   // fewer than 2 sides: nothing
    Path_addStar (path, { 0, 0 }, 0, 1, 2, 0);
    EXPECT_EQ (Path_getBounds (path).w, 10.0f);
    // Returns a new path that the caller has to delete. With a radius of 2 the corner is cut away:
    // (0.2, 0.2) is about 2.5 from the corner's centre at (2, 2), so it is outside.
    auto* rounded = Path_createPathWithRoundedCorners (path, 2);
    EXPECT_FALSE (Path_contains (rounded, 0.2f, 0.2f, 0.1f));
    Path_delete (rounded);
    Path_delete (path);
}

TEST (ScriptExports, MidiBufferBytesAreTheScriptsToResize)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 7);
    // An event is stored as a 4-byte sample position, a 2-byte length and the message, here 3
    // bytes of note-on. That puts the position's low byte at 0, the length's low byte at 4 and the
    // status byte at 6.
    ASSERT_EQ (MidiBuffer_getDataSize (&midi), 4 + 2 + 3);
    const auto* bytes = MidiBuffer_getDataPointer (&midi);
    EXPECT_EQ (bytes[0], 7);
    EXPECT_EQ (bytes[4], 3);
    EXPECT_EQ (bytes[6], 0x90);

    MidiBuffer_resizeData (&midi, 9 + 4);
    EXPECT_EQ (MidiBuffer_getDataSize (&midi), 13);
    // The pointer is asked for again after the resize, because growing may move the storage. Bytes
    // 9 to 12 are the new ones and have to be zero.
    for (int i = 9; i < 13; ++i)
        EXPECT_EQ (MidiBuffer_getDataPointer (&midi)[i], 0) << i;
    MidiBuffer_resizeData (&midi, 0);
    EXPECT_TRUE (midi.isEmpty());
    // A negative size counts as zero.
    MidiBuffer_resizeData (&midi, -5);
    EXPECT_EQ (MidiBuffer_getDataSize (&midi), 0);
}

// The buffer a script gets on the audio thread is the graph's, with a room the graph reserved:
// resizing it stays within the room, keeps the storage, and keeps the bytes that stay.
TEST (ScriptExports, ResizingTheAudioThreadsMidiBytesNeverAllocatesAndKeepsWhatStays)
{
    juce::MidiBuffer midi;
    // 120 events of 9 bytes are 1080 bytes, so filling the buffer stays within the 2000 reserved,
    // and so does the room of 1500 used below.
    midi.ensureSize (2000);
    for (int k = 0; k < 120; ++k)
        midi.addEvent (juce::MidiMessage::noteOn (1, k, (juce::uint8) (k + 1)), k);
    const auto* storage = MidiBuffer_getDataPointer (&midi);
    const juce::Array<juce::uint8> before (midi.data);
    constexpr int room = 1500;

    {
        const ScriptExports::ScopedMidiRoom scope (&midi, room);
        // Started after the room is in place, so its count covers the resizes. The checks inside
        // the block run under it too and must not allocate when they pass.
        const ScopedAllocationCounter allocations;
        struct Step { int newSize, expectedSize; };
        // In turn: 901 cuts one byte into the 101st event, 1550 is held to the room of 1500, 270
        // keeps exactly 30 events, and 279 grows by one event's size.
        for (const auto step : { Step { 9 * 100 + 1, 9 * 100 + 1 }, Step { room + 50, room }, Step { 9 * 30, 9 * 30 },
                                 Step { 9 * 31, 9 * 31 } })
        {
            MidiBuffer_resizeData (&midi, step.newSize);
            EXPECT_EQ (MidiBuffer_getDataSize (&midi), step.expectedSize) << step.newSize;
            EXPECT_EQ (MidiBuffer_getDataPointer (&midi), storage) << step.newSize;
        }
        // the first 30 events as they were, then the zeros that growing added
        for (int i = 0; i < 9 * 30; ++i)
            ASSERT_EQ (midi.data[i], before[i]) << i;
        for (int i = 9 * 30; i < 9 * 31; ++i)
            EXPECT_EQ (midi.data[i], 0) << i;

        MidiBuffer_resizeData (&midi, -1);
        EXPECT_TRUE (midi.isEmpty());
        EXPECT_EQ (allocations.getCount(), 0u);
    }

    // another buffer, or no room in scope: it grows as it needs
    MidiBuffer_resizeData (&midi, 3000);
    EXPECT_EQ (MidiBuffer_getDataSize (&midi), 3000);
}

// The record keeps the resampler's history between calls, so a stream cut into pieces comes out
// as the whole stream does.
TEST (ScriptExports, TheResamplerCarriesItsStateAcrossCalls)
{
    std::vector<float> input (400);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = std::sin ((float) i * 0.05f);

    auto whole = LagrangeInterpolator_create();
    EXPECT_EQ (whole.subSamplePos, 1.0);
    std::vector<float> once (300), pieces (300);
    // The result is the number of input samples used: 300 outputs at a ratio of 0.75 take 225.
    const int usedOnce = LagrangeInterpolator_process (&whole, 0.75, input.data(), once.data(), 300);
    EXPECT_EQ (usedOnce, 225);

    auto streamed = LagrangeInterpolator_create();
    int used = 0;
    // Six pieces of 50 need 37.5 inputs each, so a call uses a whole number near that and the
    // record carries the fraction on. The input pointer must advance by what was really used; a
    // fixed step would drift.
    for (int start = 0; start < 300; start += 50)
        used += LagrangeInterpolator_process (&streamed, 0.75, input.data() + used, pieces.data() + start, 50);
    EXPECT_EQ (used, usedOnce);
    for (int i = 0; i < 300; ++i)
        ASSERT_FLOAT_EQ (pieces[(size_t) i], once[(size_t) i]) << i;

    // at speed 1 from a fresh record the samples are copied, and the last five remembered
    auto copy = LagrangeInterpolator_create();
    std::vector<float> out (10);
    EXPECT_EQ (LagrangeInterpolator_process (&copy, 1.0, input.data(), out.data(), 10), 10);
    EXPECT_EQ (std::vector<float> (input.begin(), input.begin() + 10), out);
    // The history is kept oldest first: index 4 holds the tenth sample, the newest, and index 0
    // the sixth.
    EXPECT_EQ (copy.lastInputSamples[4], input[9]);
    EXPECT_EQ (copy.lastInputSamples[0], input[5]);
}

TEST (ScriptExports, AudioFilesAreFoundInTheLuaFolderBeforeTheWorkingFolder)
{
    TemporaryLuaFolder lua;
    // The working folder is shared with whatever else runs there, so the name gets a random part.
    const auto name = "exports-test-" + juce::Uuid().toString().substring (0, 8) + ".wav";
    writeWave (lua.folder.getChildFile (name), 100, 0.5f);
    const auto inWorkingFolder = juce::File::getCurrentWorkingDirectory().getChildFile (name);
    // The same name with 30 samples instead of 100: the length read back shows which folder won.
    writeWave (inWorkingFolder, 30, 0.25f);
    const auto onlyThere = juce::File::getCurrentWorkingDirectory().getChildFile ("only-" + name);
    writeWave (onlyThere, 20, 0.25f);

    // An ASSERT that fails in this lambda returns from the lambda only, so the files in the
    // working folder are still deleted at the end of the test.
    insideAScript ([&]
    {
        const auto record = AudioFormatReader_new (name.toRawUTF8());
        ASSERT_NE (record.reader, nullptr);
        EXPECT_EQ (record.lengthInSamples, 100);
        EXPECT_EQ (record.numChannels, 1u);
        EXPECT_EQ (record.sampleRate, 44100.0);
        EXPECT_EQ (record.bitsPerSample, 16u);

        // before the file's start come zeros; a second channel gets a copy
        std::vector<int> left (8, -1), right (8, -1);
        int* channels[] { left.data(), right.data() };
        // Reading 8 samples from -4 gives four zeros and then the file's samples 0 to 3. The file
        // is mono, and the final true asks for its channel to be copied into the second one.
        EXPECT_TRUE (AudioFormatReader_read (record, channels, 2, -4, 8, true));
        EXPECT_EQ (left[0], 0);
        // Samples arrive as integers scaled to the full 32-bit range, whatever the file's depth,
        // so dividing by 2 to the 31st brings back 0.5.
        EXPECT_NEAR (left[7] / 2147483648.0, 0.5, 0.001);
        EXPECT_EQ (right[7], left[7]);
        AudioFormatReader_delete (record);

        const auto fallback = AudioFormatReader_new (("only-" + name).toRawUTF8());
        EXPECT_NE (fallback.reader, nullptr);
        EXPECT_EQ (fallback.lengthInSamples, 20);
        AudioFormatReader_delete (fallback);

        for (const char* missing : { "no-such-file.wav", "", static_cast<const char*> (nullptr) })
        {
            const auto none = AudioFormatReader_new (missing);
            EXPECT_EQ (none.reader, nullptr);
            EXPECT_EQ (none.lengthInSamples, 0);
            EXPECT_EQ (none.numChannels, 0u);
            EXPECT_FALSE (AudioFormatReader_read (none, channels, 2, 0, 8, false));
        }

        // images come from the Lua folder only
        juce::Image picture (juce::Image::ARGB, 3, 2, true);
        picture.setPixelAt (1, 1, juce::Colours::red);
        {
            juce::PNGImageFormat png;
            // The stream closes at the end of this block, so the picture is completely written
            // before it is loaded.
            auto out = lua.folder.getChildFile ("picture.png").createOutputStream();
            ASSERT_TRUE (png.writeImageToStream (picture, *out));
        }
        auto* loaded = ImageFileFormat_loadFrom2 ("picture.png");
        ASSERT_TRUE (Image_isValid (loaded));
        EXPECT_EQ (loaded->getPixelAt (1, 1), juce::Colours::red);
        Image_delete (loaded);
        for (const char* missing : { "missing.png", "", static_cast<const char*> (nullptr) })
        {
            auto* none = ImageFileFormat_loadFrom2 (missing);
            EXPECT_FALSE (Image_isValid (none));
            Image_delete (none);
        }
    });

    // Outside a script's call nothing is opened.
    const auto outside = AudioFormatReader_new (name.toRawUTF8());
    EXPECT_EQ (outside.reader, nullptr);
    EXPECT_FALSE (Image_isValid (std::unique_ptr<juce::Image> (ImageFileFormat_loadFrom2 ("picture.png")).get()));

    inWorkingFolder.deleteFile();
    onlyThere.deleteFile();
}

// A sound or a picture a script names that is a pipe, a device or beyond its kind's limit, or a
// picture stating more pixels than a picture may have, is not opened: a pipe would block the
// calling thread for ever, /dev/zero would never end, the picture would eat the memory. The call
// comes back at once with nothing, and the script's log says why, from the message thread and
// from plugin_processBlock alike; a regular file beside them still opens.
TEST (ScriptExports, SoundsAndPicturesThatAreNoRegularFilesOrTooLargeAreRefusedAndTheLogSaysWhy)
{
    TemporaryLuaFolder media;   // the files, named by absolute paths; scripts find their libraries where they were
    RizeviderDir::Instance().setFolder (media.previous);
    const auto at = [&] (const char* name) { return media.folder.getChildFile (name); };
    const auto sparse = [&] (const char* name, FileLimits::Kind kind)
    {
        EXPECT_TRUE (at (name).create());
        // Extending with truncate sets the length without writing the data, so a file one byte
        // over a limit of gigabytes can be made quickly.
        EXPECT_EQ (::truncate (at (name).getFullPathName().toRawUTF8(), (off_t) FileLimits::maxBytes (kind) + 1), 0);
    };
    makeFifo (at ("pipe.wav"));
    makeFifo (at ("pipe.png"));
    makeLink (at ("zero.wav"), "/dev/zero");
    makeLink (at ("zero.png"), "/dev/zero");
    sparse ("big.wav", FileLimits::Kind::soundFile);
    sparse ("big.png", FileLimits::Kind::imageFile);
    writeWave (at ("plain.wav"), 10, 0.5f);
    // 20000 x 20000 is 400 million pixels against a limit of 32 million. The file itself stays
    // under the byte limit, so the pixel check is the one that has to refuse it.
    const auto huge = PictureHeaders::png (20000, 20000);
    ASSERT_TRUE (at ("huge.png").replaceWithData (huge.getData(), huge.getSize()));
    {
        juce::FileOutputStream out (at ("plain.png"));
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (juce::Image (juce::Image::RGB, 4, 4, true), out));
    }

    struct Case { const char* name; const char* function; const char* says; };
    // The % stands for the file's absolute path, known only at run time and put in when the log is
    // checked.
    const Case cases[] = {
        { "pipe.wav", "AudioFormatReader_new", "The sound file \"%\" is a pipe, not a file that can be read" },
        { "zero.wav", "AudioFormatReader_new", "The sound file \"%\" is a device, not a file that can be read" },
        { "big.wav", "AudioFormatReader_new", "The sound file \"%\" is larger than 4 GB, the most a sound file may hold" },
        { "pipe.png", "ImageFileFormat_loadFrom2", "The picture file \"%\" is a pipe, not a file that can be read" },
        { "zero.png", "ImageFileFormat_loadFrom2", "The picture file \"%\" is a device, not a file that can be read" },
        { "big.png", "ImageFileFormat_loadFrom2", "The picture file \"%\" is larger than 64 MB, the most a picture file may hold" },
        { "huge.png", "ImageFileFormat_loadFrom2", "The picture file \"%\" is 20000 x 20000 pixels, more than the 32 million a picture may have" },
    };

    // Outside a script's call nothing is opened, and there is no log to tell.
    for (const auto& c : cases)
    {
        const auto path = at (c.name).getFullPathName();
        if (juce::String (c.function).startsWith ("Audio"))
        {
            const auto none = AudioFormatReader_new (path.toRawUTF8());
            EXPECT_EQ (none.reader, nullptr) << c.name;
            EXPECT_EQ (none.lengthInSamples, 0) << c.name;
        }
        else
        {
            auto* none = ImageFileFormat_loadFrom2 (path.toRawUTF8());
            // A refused picture still comes back as an object, unlike a refused sound, whose
            // record holds a null reader. A script can therefore pass it to Image_isValid and
            // Image_delete.
            ASSERT_NE (none, nullptr);
            EXPECT_FALSE (Image_isValid (none)) << c.name;
            Image_delete (none);
        }
    }

    // From a script: where the script opens files it is told, on either thread.
    const auto opener = [] (const juce::String& function)
    {
        return "local ffi = require 'ffi'\n"
               "local juce = require 'include/juce'\n"
               "function open (path)\n"
               "  local name = path:match ('[^/]*$')\n"
               "  if path:match ('%.wav$') then\n"
               "    local r = juce.AudioFormatReader_new (path)\n"
               "    print (name .. ' gave ' .. tonumber (r.lengthInSamples) .. ' samples')\n"
               "    juce.AudioFormatReader_delete (r)\n"
               "  else\n"
               "    local i = juce.ImageFileFormat_loadFrom2 (path)\n"
               "    print (name .. ' gave ' .. (juce.Image_isValid (i) and 'a picture' or 'no picture'))\n"
               "    juce.Image_delete (i)\n"
               "  end\n"
               "end\n"
               "function " + function + " () for _, path in ipairs (paths) do open (path) end end\n";
    };
    // Lua's long brackets take the path as it stands, with no escaping of quotes or backslashes.
    juce::String paths = "paths = {";
    for (const auto& c : cases)
        paths << " [[" << at (c.name).getFullPathName() << "]],";
    paths << " [[" << at ("plain.wav").getFullPathName() << "]], [[" << at ("plain.png").getFullPathName() << "]] }\n";

    for (const auto* where : { "script_init", "plugin_processBlock" })
    {
        ExportsTestHost host;
        LuaLink link (host);
        link.setCode (paths + opener (where));
        ASSERT_TRUE (link.compile()) << link.getLog();

        // script_init has already run when compile returns; plugin_processBlock needs a block to
        // be processed first.
        if (juce::String (where) == "plugin_processBlock")
        {
            float samples[16] {};
            float* channels[] { samples };
            LuaLink::MidiEdits edits;
            EXPECT_TRUE (link.processBlock ({ channels, 1, 16, nullptr, 0, nullptr, 48000.0 }, edits));
            // Has to come before the log is read: it brings over what was reported during
            // processBlock.
            link.collectAudioThreadReports();
        }

        const auto& log = link.getLog();
        for (const auto& c : cases)
        {
            const auto path = at (c.name).getFullPathName();
            // The expected line is the call followed by the reason, with the path in both:
            // AudioFormatReader_new ("<path>"): The sound file "<path>" is a pipe, and so on.
            const auto line = juce::String (c.function) + " (\"" + path + "\"): " + juce::String (c.says).replace ("%", path);
            EXPECT_TRUE (log.contains (line)) << where << ": " << c.name << "\n" << log;
            EXPECT_TRUE (log.contains (juce::String (c.name) + (juce::String (c.name).endsWith (".wav") ? " gave 0 samples" : " gave no picture"))) << where << ": " << c.name;
        }
        EXPECT_TRUE (log.contains ("plain.wav gave 10 samples")) << where << "\n" << log;
        EXPECT_TRUE (log.contains ("plain.png gave a picture")) << where << "\n" << log;
        // Refusal messages open with the call and its path in quotes, so this text would appear
        // only if one of the two plain files had been refused.
        EXPECT_FALSE (log.contains ("(\"" + media.folder.getFullPathName() + "/plain.")) << where;
    }
}

TEST (ScriptExports, ThePlayHeadFillsThePositionRecord)
{
    // Recording is left unset on purpose of the check below: a value the play head does not set
    // has to come out as false.
    struct FixedPlayHead final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (96.0);
            info.setTimeSignature (TimeSignature { 3, 8 });
            info.setTimeInSamples (4800);
            info.setPpqPosition (2.5);
            info.setIsPlaying (true);
            return info;
        }
    } playHead;

    FfiPosition position {};
    ASSERT_TRUE (AudioPlayHead_getCurrentPosition (&playHead, &position));
    EXPECT_EQ (position.bpm, 96.0);
    EXPECT_EQ (position.timeSigNumerator, 3);
    EXPECT_EQ (position.timeSigDenominator, 8);
    EXPECT_EQ (position.timeInSamples, 4800);
    EXPECT_EQ (position.ppqPosition, 2.5);
    EXPECT_TRUE (position.isPlaying);
    EXPECT_FALSE (position.isRecording);
    // Without a play head the answer is false, which tells the caller the record was not filled.
    EXPECT_FALSE (AudioPlayHead_getCurrentPosition (nullptr, &position));
}

//==============================================================================
// Through the FFI, as a script works: the library files declare every export, and a script's
// gui_paint draws with them on the context it is handed.
TEST (ScriptExports, TheLibraryFilesDeclareEveryExportedFunctionAndTheFfiFindsThem)
{
    const auto folder = RizeviderDir::Instance().folder;
    ASSERT_TRUE (RizeviderDir::Instance().folderFound) << folder.getFullPathName();

    std::set<std::string> exported;
    for (auto* header : { "src/scripting/lua/ScriptExports.h", "src/app/ScriptHostControls.h" })
    {
        const auto text = sourceFile (header).loadFileAsString().toStdString();
        // The name must start with a letter and contain an underscore. __attribute__ starts with
        // an underscore, and \b finds no word boundary inside it. [^(] stops the search at the
        // first bracket, so parameter names are not taken.
        const std::regex declaration (R"(_FFI [^(]*?\b([A-Za-z][A-Za-z0-9]*_[A-Za-z0-9_]*) ?\()");   // not the macro's __attribute__
        for (std::sregex_iterator it (text.begin(), text.end(), declaration), none; it != none; ++it)
            exported.insert ((*it)[1]);
    }
    // A new export needs its declaration in the header, the same name in the matching Lua file,
    // and the count raised here and in the check for that file.
    EXPECT_EQ (exported.size(), 153u + 19u);

    const auto drawing = declaredIn (folder.getChildFile ("include/juce.lua"));
    const auto host = declaredIn (folder.getChildFile ("include/host.lua"));
    EXPECT_EQ (drawing.size(), 153u);
    EXPECT_EQ (host.size(), 19u);
    std::set<std::string> declared (drawing);
    declared.insert (host.begin(), host.end());
    // Equality catches both directions: an export no library file declares, and a declaration with
    // no export behind it.
    EXPECT_EQ (declared, exported);

    // Looking up a name the FFI cannot resolve raises an error, so each lookup runs in pcall and
    // the failures are collected. One run then lists what is missing instead of stopping at the
    // first.
    juce::String script ("local ffi = require 'ffi'\nlocal juce = require 'include/juce'\nlocal host = require 'include/host'\n"
                         "missing = {}\nlocal function find (lib, name) if not pcall (function () return lib[name] end) then missing[#missing + 1] = name end end\n");
    for (const auto& name : drawing)
        script << "find (juce, '" << name << "')\n";
    for (const auto& name : host)
        script << "find (host, '" << name << "')\n";
    script << "function report () return table.concat (missing, ' ') .. '|' .. tostring (host.window () == nil) end\n";

    ExportsTestHost testHost;
    LuaLink link (testHost);
    link.setCode (script);
    ASSERT_TRUE (link.compile()) << link.getLog();
    // Text in front of the bar would be the names not found, so a failure shows them directly.
    EXPECT_EQ (link.callString ("report", std::nan ("")), "|true");   // all found; no main window in this link
}

TEST (ScriptExports, AScriptPaintsItsGuiWithTheExportedFunctions)
{
    ExportsTestHost testHost;
    LuaLink link (testHost);
    // The path is made once, when the script loads, and ffi.gc has Path_delete called when it is
    // collected; gui_paint refers to it, which keeps it alive between paints. The context belongs
    // to the caller, so the script casts it and does not delete it.
    link.setCode (R"(
        local ffi = require "ffi"
        local juce = require "include/juce"
        local path = ffi.gc (juce.Path_new (), juce.Path_delete)
        juce.Path_addTriangle (path, 40, 0, 60, 0, 50, 20)
        function gui_paint (g)
            g = ffi.cast ("Graphics*", g)
            juce.Graphics_fillAll2 (g, 0xff000080)
            juce.Graphics_setColour (g, juce.Colours_findColourForName ("red"))
            juce.Graphics_fillRect (g, juce.rect (10, 10, 20, 20))
            juce.Graphics_setColour (g, 0xff00ff00)
            juce.Graphics_fillPath (g, path, juce.identity)
            local text = ffi.new ("char[64]")
            juce.Path_toString (path, text, 64)
            print (ffi.string (text), juce.Graphics_getClipBounds (g).w)
        end
    )");
    ASSERT_TRUE (link.compile()) << link.getLog();

    juce::Image image (juce::Image::ARGB, 80, 40, true);
    {
        juce::Graphics g (image);
        EXPECT_TRUE (link.paint (g));
    }
    EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), 0xff000080u);
    EXPECT_EQ (image.getPixelAt (15, 15).getARGB(), 0xffff0000u);
    // At y 5 the triangle spans x 42.5 to 57.5, so x 50 is well inside.
    EXPECT_EQ (image.getPixelAt (50, 5).getARGB(), 0xff00ff00u);
    EXPECT_EQ (image.getPixelAt (70, 35).getARGB(), 0xff000080u);
    // The path's text and the clip's width of 80, the two values given to print, stand in the log
    // with four spaces between them.
    EXPECT_TRUE (link.getLog().endsWith ("m 40 0 l 60 0 50 20 z    80")) << link.getLog();
    writePng (image, getPictureFolder().getChildFile ("script-exports-gui-paint.png"));

    // an error while painting stops the script; the panel then shows the placeholder
    link.setCode ("function gui_paint (g) error ('broken brush') end");
    ASSERT_TRUE (link.compile());
    {
        juce::Graphics g (image);
        link.paint (g);
    }
    EXPECT_TRUE (link.getLog().contains ("error calling gui_paint() : ")) << link.getLog();
    // After the error the script no longer counts as compiled, so the next paint returns false and
    // draws the placeholder without calling gui_paint again.
    EXPECT_FALSE (link.isCompiled());
    juce::Image placeholder (juce::Image::ARGB, 400, 40, true);
    {
        juce::Graphics g (placeholder);
        EXPECT_FALSE (link.paint (g));
    }
    EXPECT_EQ (placeholder.getPixelAt (0, 0).getARGB(), 0xff000000u);
    // Searches for one pixel with red above 60 on the black ground, wherever it is, so the check
    // does not depend on the placeholder's exact layout.
    bool anyGrey = false;
    for (int x = 0; x < 400 && ! anyGrey; ++x)
        for (int y = 0; y < 40 && ! anyGrey; ++y)
            anyGrey = placeholder.getPixelAt (x, y).getRed() > 60;
    EXPECT_TRUE (anyGrey);
}

TEST (ScriptExports, LibraryFilesLoadOnceFromTheLuaFolderAndWhatIsNotThereIsTold)
{
    TemporaryLuaFolder lua;
    lua.folder.getChildFile ("include").createDirectory();
    lua.folder.getChildFile ("include/counter.lua").replaceWithText ("loads = (loads or 0) + 1\nreturn { value = 7 }\n");
    // Names that climb out of the folder, an absolute path, a space and an empty name.
    // "include/counter.lua" is refused although the file exists, because require takes the name
    // without its ending.
    const char* refused[] { "../etc/passwd", "/etc/passwd", "include/../../x", "include/counter.lua", "a b", "" };

    ExportsTestHost testHost;
    LuaLink link (testHost);
    for (const auto* name : refused)
    {
        link.setCode (juce::String ("require '") + name + "'");
        EXPECT_FALSE (link.compile()) << name;
    }
    // The file adds 1 to the global `loads` whenever it runs. A second run would make it 2, so "1"
    // shows that the second require got the stored result.
    link.setCode ("assert (require ('include/counter').value == 7); assert (require ('include/counter').value == 7)\n"
                  "function loaded () return loads end");
    ASSERT_TRUE (link.compile()) << link.getLog();
    EXPECT_EQ (link.callString ("loaded", std::nan ("")), "1");
    link.setCode ("require 'include/nothing_here'");
    EXPECT_FALSE (link.compile());
    // The message names the one file that was tried, made from the Lua folder, the module's name
    // and ".lua", so the writer of a script can see where it was expected.
    EXPECT_TRUE (link.getLog().contains ("module 'include/nothing_here' not found:\n    no field package.preload['include/nothing_here']"
                                         "\n    no file '" + lua.folder.getFullPathName() + "/include/nothing_here.lua'"))
        << link.getLog();
}

} // namespace
} // namespace deduvave::test
