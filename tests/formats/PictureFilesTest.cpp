// Pictures read from files others name: the size a header states is checked before anything is
// decoded, so a few bytes stating a huge picture take no memory; a damaged file gives no picture
// and the program goes on.

#include "formats/PictureFiles.h"
#include "support/PictureHeaders.h"
#include "support/SpecialFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <vector>

#include <jpeglib.h>

using namespace deduvave;
using namespace deduvave::test;

namespace
{
// Each test makes its own folder in the temp directory and the destructor deletes it with
// everything in it. The name carries a new Uuid, so tests running side by side don't meet in one
// folder.
struct PictureFolder
{
    PictureFolder()  { folder.createDirectory(); }
    ~PictureFolder() { folder.deleteRecursively(); }
    juce::File file (const char* name) const { return folder.getChildFile (name); }
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("deduvave-pictures-" + juce::Uuid().toString());
};

// Returns the file it was given, so a call can stand inside a table of cases or as the argument of
// PictureFiles::read. A failed write is recorded by EXPECT, as ASSERT can't be used in a function
// that returns a value.
juce::File write (const juce::File& file, const juce::MemoryBlock& bytes)
{
    EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    return file;
}

/** The file's bytes with the one at `at` flipped. */
juce::MemoryBlock damaged (const juce::File& file, size_t at)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (file.loadFileAsData (bytes));
    // The index isn't checked, so `at` must lie inside the file. Turning all eight bits ensures
    // the byte differs, whatever it held.
    bytes[at] = (char) ~bytes[at];
    return bytes;
}

/** The file's first bytes. */
juce::MemoryBlock cut (const juce::File& file, size_t size)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (file.loadFileAsData (bytes));
    // Meant for a size below the file's own: a larger one would lengthen the block with bytes that
    // are not from the file.
    bytes.setSize (size);
    return bytes;
}

/** A GIF written here, as an encoder writes one: colour indices compressed into codes that
    grow from minCodeSize + 1 bits to 12, the table cleared when full (or, `deferClear`, kept
    full). Rows in file order: the interlaced order when `interlaced`. */
struct GifWriter
{
    // 2 is the smallest code size GIF allows, so pictures of one or two colours use it too.
    int width = 0, height = 0, minCodeSize = 2;
    // Holds width * height entries, each below 1 << minCodeSize: a greater one would be taken for
    // the clear code, the end code or a string of the table.
    std::vector<juce::uint8> indices;   // row by row, top first
    std::vector<juce::PixelARGB> colours;
    bool interlaced = false, deferClear = false;
    // An index into `colours`; below zero, file() writes no control block and every colour is
    // opaque.
    int transparent = -1;

    // Interlaced rows come in four passes. With a height of 11 the order is 0, 8, then 4, then 2,
    // 6, 10, then 1, 3, 5, 7, 9; with a height of 1 the last three passes are empty.
    std::vector<int> rowsInFileOrder() const
    {
        std::vector<int> rows;
        if (! interlaced)
            for (int y = 0; y < height; ++y)
                rows.push_back (y);
        else
            for (const auto& [start, step] : { std::pair (0, 8), std::pair (4, 8), std::pair (2, 4), std::pair (1, 2) })
                for (int y = start; y < height; y += step)
                    rows.push_back (y);
        return rows;
    }

    std::vector<juce::uint8> codes() const
    {
        std::vector<juce::uint8> out;
        juce::uint32 bits = 0;
        int numBits = 0, codeSize = minCodeSize + 1;
        // Packs codes from the lowest bit up, at the width codeSize has at the time of the call.
        // Fewer than 8 bits stay behind after each call, so with a 12-bit code at most 19 of the
        // 32 are in use. With 3-bit codes, 4 and then 1 give 4 | 1 << 3 = 12, six bits waiting for
        // the next code.
        const auto put = [&] (int code)
        {
            bits |= (juce::uint32) code << numBits;
            for (numBits += codeSize; numBits >= 8; numBits -= 8, bits >>= 8)
                out.push_back ((juce::uint8) bits);
        };

        const int clear = 1 << minCodeSize;
        std::map<std::pair<int, int>, int> table;
        // The two codes after the colours are taken: for minCodeSize 2, 4 clears the table and 5
        // ends the data, so the first string gets 6. A prefix of -1 means no pixel has been read
        // yet.
        int next = clear + 2, prefix = -1;
        put (clear);

        for (const auto y : rowsInFileOrder())
            for (int x = 0; x < width; ++x)
            {
                const int symbol = indices[(size_t) (y * width + x)];
                // Happens for the first pixel only: from then on prefix holds a colour or a table
                // code, also across a clear.
                if (prefix < 0)
                {
                    prefix = symbol;
                    continue;
                }
                // The string with this pixel added already has a code, so it goes on growing and
                // nothing is sent yet.
                if (const auto found = table.find ({ prefix, symbol }); found != table.end())
                {
                    prefix = found->second;
                    continue;
                }

                // The longest known string is sent before its extension enters the table, because
                // a decoder can build that entry only after it has read this code.
                put (prefix);
                if (next < 4096)
                {
                    table[{ prefix, symbol }] = next++;
                    // Tested after next has moved on, so the width grows one entry later than the
                    // encoder's own table would ask for; a decoder runs one entry behind. With
                    // 3-bit codes, defining 8 makes next 9, and 9 > 8 turns the following code
                    // into one of 4 bits. The width stops at 12 bits, enough for the last code,
                    // 4095.
                    if (next > 1 << codeSize && codeSize < 12)
                        ++codeSize;
                }
                else if (! deferClear)
                {
                    // The clear code has to go out at the old width, which the decoder is still
                    // reading; only then do the table, next and codeSize return to their first
                    // values. With deferClear none of this happens, and the full table serves the
                    // rest of the picture.
                    put (clear);
                    table.clear();
                    next = clear + 2;
                    codeSize = minCodeSize + 1;
                }
                // The pixel that didn't fit starts the next string, also after a clear, so no
                // pixel is lost.
                prefix = symbol;
            }

        // The string gathered last is still unsent when the pixels run out. This relies on a
        // picture of at least one pixel, as prefix would otherwise still be -1.
        put (prefix);
        put (clear + 1);
        // The bits left over go out as a last byte, its upper bits zero.
        if (numBits > 0)
            out.push_back ((juce::uint8) bits);
        return out;
    }

    // The damage test patches this layout by offset: 6 bytes of signature, 7 of screen description
    // and 3 * 256 of colours put the image at 781 when there is no transparent colour. The control
    // block would move it 8 bytes on, to 789.
    juce::MemoryBlock file() const
    {
        juce::MemoryOutputStream out;
        out.write ("GIF89a", 6);
        out.writeShort ((short) width);
        out.writeShort ((short) height);
        out.writeByte ((char) 0xf7);   // a table of 256 colours
        out.writeShort (0);
        // All 256 entries are written whatever the number of colours, since the flags byte above
        // promises them; this also keeps the offsets after the table fixed.
        for (int i = 0; i < 256; ++i)
        {
            const auto c = i < (int) colours.size() ? colours[(size_t) i] : juce::PixelARGB();
            out.writeByte ((char) c.getRed());
            out.writeByte ((char) c.getGreen());
            out.writeByte ((char) c.getBlue());
        }
        if (transparent >= 0)
        {
            // It has to stand before the image, as a control block applies to the image that
            // follows it.
            const char control[] = { 0x21, (char) 0xf9, 4, 1, 0, 0, (char) transparent, 0 };   // the transparent colour
            out.write (control, sizeof (control));
        }
        out.writeByte ((char) 0x2c);
        out.writeShort (0);
        out.writeShort (0);
        out.writeShort ((short) width);
        out.writeShort ((short) height);
        // Only the interlace flag is ever set: the image has no colour table of its own and uses
        // the one above.
        out.writeByte (interlaced ? 0x40 : 0);
        out.writeByte ((char) minCodeSize);
        const auto data = codes();
        // Codes travel in blocks led by a length byte, so a block holds at most 255: 600 bytes
        // become 255, 255 and 90.
        for (size_t at = 0; at < data.size(); at += 255)
        {
            const auto length = std::min ((size_t) 255, data.size() - at);
            out.writeByte ((char) length);
            out.write (data.data() + at, length);
        }
        // A block of length zero ends the codes; the trailer after it ends the file.
        out.writeByte (0);
        out.writeByte (0x3b);
        return out.getMemoryBlock();
    }

    /** A picture of `numColours` random colours, mostly in runs (so that codes stand for long
        strings, also the string of the code being defined). */
    static GifWriter random (juce::Random& r, int w, int h, int numColours)
    {
        GifWriter gif;
        gif.width = w;
        gif.height = h;
        // The smallest size that numbers all colours, but not below 2: 16 colours give 4, 256 give
        // 8, one colour gives 2.
        while ((1 << gif.minCodeSize) < numColours)
            ++gif.minCodeSize;
        for (int i = 0; i < numColours; ++i)
            gif.colours.push_back (juce::PixelARGB (0xff, (juce::uint8) r.nextInt (256), (juce::uint8) r.nextInt (256), (juce::uint8) r.nextInt (256)));
        // One pixel in four on average draws a new colour, which may be the same again; the others
        // repeat the one before. The first run starts from index 0.
        for (int i = 0, colour = 0; i < w * h; ++i)
            gif.indices.push_back ((juce::uint8) (colour = r.nextInt (4) == 0 ? r.nextInt (numColours) : colour));
        return gif;
    }
};

/** The bytes with those from `at` on replaced. */
juce::MemoryBlock patched (juce::MemoryBlock bytes, size_t at, std::initializer_list<int> with)
{
    // The block was passed by value, so the caller's bytes stay as they are. Only the low eight
    // bits of each value are kept, which lets a caller pass ~(juce::uint8) b: ~0x2c is the int -45
    // and is stored as 0xd3. The block doesn't grow, so `at` plus the number of values must stay
    // within it.
    for (const auto b : with)
        bytes[at++] = (char) b;
    return bytes;
}

// Takes the format by rvalue reference so that a temporary can be passed although
// writeImageToStream isn't const.
juce::File writePicture (const juce::File& file, juce::ImageFileFormat&& format)
{
    // 37 x 21 is 777 pixels, below the 1000 by which the first test tells pictures that decode
    // from a mere header.
    juce::Image picture (juce::Image::RGB, 37, 21, true);
    juce::Graphics (picture).fillAll (juce::Colours::orange);
    juce::MemoryOutputStream out;
    EXPECT_TRUE (format.writeImageToStream (picture, out));
    return write (file, out.getMemoryBlock());
}
}

TEST (PictureFiles, APictureStatingMorePixelsThanThe32MillionIsRefusedBeforeItIsDecoded)
{
    PictureFolder f;
    // The GIF of one white pixel, as written by hand.
    const juce::uint8 onePixelGif[] = { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0xff, 0xff, 0, 0, 0,
                                        0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, 0x3b };

    // The sides are 64-bit because 0xffffffff doesn't fit an int.
    struct Case { const char* name; juce::File file; juce::int64 w, h; bool refused; };
    // The huge sizes also try the multiplication: 60000 x 40000 is 2.4 billion, past a signed
    // 32-bit int, and 0xffffffff squared is past a signed 64-bit one. 500 x 64000 is exactly 32
    // million and must pass, so the limit itself is allowed.
    const Case cases[] = {
        { "a PNG", writePicture (f.file ("small.png"), juce::PNGImageFormat()), 37, 21, false },
        { "a JPEG", writePicture (f.file ("small.jpg"), juce::JPEGImageFormat()), 37, 21, false },
        { "a GIF", write (f.file ("one.gif"), juce::MemoryBlock (onePixelGif, sizeof (onePixelGif))), 1, 1, false },
        { "a PNG stating 20000 x 20000", write (f.file ("huge.png"), PictureHeaders::png (20000, 20000)), 20000, 20000, true },
        { "a PNG stating 4 billion x 4 billion", write (f.file ("wide.png"), PictureHeaders::png (0xffffffffu, 0xffffffffu)),
          0xffffffffll, 0xffffffffll, true },
        { "a GIF whose image is 65535 x 65535", write (f.file ("huge.gif"), PictureHeaders::gif (65535, 65535)), 65535, 65535, true },
        { "a JPEG stating 60000 x 40000", write (f.file ("huge.jpg"), PictureHeaders::jpeg (60000, 40000)), 60000, 40000, true },
        { "a PNG of exactly 32 million pixels", write (f.file ("most.png"), PictureHeaders::png (500, 64000)), 500, 64000, false },
    };

    for (const auto& c : cases)
    {
        juce::FileInputStream in (c.file);
        // Asked separately from read, so the stated size is checked also for the files that read
        // refuses.
        const auto size = PictureFiles::statedSize (in);
        ASSERT_TRUE (size.has_value()) << c.name;
        EXPECT_EQ (*size, juce::Point<juce::int64> (c.w, c.h)) << c.name;

        auto outcome = juce::Result::ok();
        const auto picture = PictureFiles::read (c.file, outcome);
        if (c.refused)
        {
            // The message has to give the full path and both sides as stated, without wrapping or
            // clamping even at 4294967295.
            EXPECT_EQ (outcome.getErrorMessage(), "The picture file \"" + c.file.getFullPathName() + "\" is " + juce::String (c.w) + " x "
                                                  + juce::String (c.h) + " pixels, more than the 32 million a picture may have") << c.name;
            EXPECT_FALSE (picture.isValid()) << c.name;
        }
        else
        {
            EXPECT_TRUE (outcome.wasOk()) << c.name << ": " << outcome.getErrorMessage();
            // The PNG of 32 million pixels passes the size check but has no picture to decode, so
            // the outcome is ok and the bounds are empty. The product is formed only for cases not
            // refused, where it can't overflow.
            EXPECT_EQ (picture.getBounds(), c.w * c.h < 1000 ? juce::Rectangle<int> (0, 0, (int) c.w, (int) c.h) : juce::Rectangle<int>()) << c.name;
        }
    }
}

// A damaged PNG gives no picture, and the program goes on: the library's decoder as built here
// ended the program at the first error it met in a PNG.
TEST (PictureFiles, WhatIsNoPictureOrNoRegularFileGivesNoPicture)
{
    PictureFolder f;
    // An empty `says` means the outcome must stay ok: content that doesn't decode is no error,
    // while a path that names no regular file is one and has its text.
    struct Case { const char* name; juce::File file; juce::String says; };
    // The offsets follow from the PNG layout: 8 bytes of signature, then 4 of length, 4 of type
    // and 13 of header data, so byte 29 is the first of the header's checksum. That chunk ends at
    // 33, so a cut at 60 leaves it whole and falls later. Opening a pipe nobody writes to would
    // block and /dev/zero never ends, so read returning at all is part of what these cases check.
    const Case cases[] = {
        { "text", write (f.file ("text.png"), juce::MemoryBlock ("not a picture", 13)), {} },
        { "a PNG cut in its header", write (f.file ("cut.png"), juce::MemoryBlock (PictureHeaders::png (10, 10).getData(), 20)), {} },
        { "a JPEG that ends before its frame", write (f.file ("cut.jpg"), juce::MemoryBlock ("\xff\xd8\xff\xd9", 4)), {} },
        { "a PNG header without its checksum", write (f.file ("header.png"), PictureHeaders::png (10, 10)), {} },
        { "a PNG with a wrong checksum", write (f.file ("wrong.png"), damaged (writePicture (f.file ("good.png"), juce::PNGImageFormat()), 29)), {} },
        { "a PNG cut short", write (f.file ("short.png"), cut (writePicture (f.file ("whole.png"), juce::PNGImageFormat()), 60)), {} },
        { "a pipe", makeFifo (f.file ("pipe.png")), "is a pipe, not a file that can be read" },
        { "a link to /dev/zero", makeLink (f.file ("zero.png"), "/dev/zero"), "is a device, not a file that can be read" },
        { "a missing file", f.file ("none.png"), "does not exist" },
    };

    for (const auto& c : cases)
    {
        auto outcome = juce::Result::ok();
        EXPECT_FALSE (PictureFiles::read (c.file, outcome).isValid()) << c.name;
        EXPECT_EQ (outcome.getErrorMessage(), c.says.isEmpty() ? juce::String()
                                                              : "The picture file \"" + c.file.getFullPathName() + "\" " + c.says) << c.name;
    }
}

// The colours of every pixel as the file says: runs and random colours, codes up to 12 bits,
// the table cleared when full or kept full, interlaced rows, a transparent colour. A GIF
// written by another program (the format's well-known 10 x 10 example) checks that the codes
// are read as every encoder writes them.
TEST (PictureFiles, AGifGivesTheColoursItsCodesSay)
{
    PictureFolder f;
    // A fixed seed gives the same pictures in every run; adding a case before others changes the
    // pictures after it.
    juce::Random random (5);
    struct Case { const char* name; GifWriter gif; };
    std::vector<Case> cases;

    // The writer is taken by value and changed before it is stored, so flags are set on finished
    // random pixels and the pixels themselves stay as drawn.
    const auto add = [&] (const char* name, GifWriter gif, auto&& change) { change (gif); cases.push_back ({ name, gif }); };
    const auto none = [] (GifWriter&) {};
    add ("one pixel", GifWriter::random (random, 1, 1, 2), none);
    add ("4 colours, 7 x 5", GifWriter::random (random, 7, 5, 4), none);
    add ("256 colours, 160 x 120, the table cleared when full", GifWriter::random (random, 160, 120, 256), none);
    add ("256 colours, 160 x 120, the table kept full", GifWriter::random (random, 160, 120, 256), [] (GifWriter& g) { g.deferClear = true; });
    // The n-th code stands for n pixels here, so 346 codes cover the 60000 (346 * 347 / 2 =
    // 60031). From the second on, each is a code the decoder is only just defining when it reads
    // it.
    add ("one colour, 300 x 200 (each code the string of the code before and more)", GifWriter::random (random, 300, 200, 1), none);
    add ("interlaced, 13 x 11", GifWriter::random (random, 13, 11, 16), [] (GifWriter& g) { g.interlaced = true; });
    add ("interlaced, 5 x 1", GifWriter::random (random, 5, 1, 16), [] (GifWriter& g) { g.interlaced = true; });
    add ("a transparent colour", GifWriter::random (random, 9, 9, 4), [] (GifWriter& g) { g.transparent = 2; });

    for (const auto& c : cases)
    {
        auto outcome = juce::Result::ok();
        const auto picture = PictureFiles::read (write (f.file ("p.gif"), c.gif.file()), outcome);
        ASSERT_TRUE (outcome.wasOk()) << c.name;
        // The loops below read pixels by the case's size, so a picture of another size has to stop
        // the test here.
        ASSERT_EQ (picture.getBounds(), juce::Rectangle<int> (c.gif.width, c.gif.height)) << c.name;
        // Counting gives one failure per picture instead of one for each wrong pixel.
        int wrong = 0;

        for (int y = 0; y < c.gif.height; ++y)
            for (int x = 0; x < c.gif.width; ++x)
            {
                const auto index = c.gif.indices[(size_t) (y * c.gif.width + x)];
                // Goes by index, not by colour, so a pixel of another index that happens to have
                // the same colour is still expected to be opaque.
                const auto expected = index == c.gif.transparent ? juce::Colours::transparentBlack : juce::Colour (c.gif.colours[index]);
                wrong += picture.getPixelAt (x, y) != expected ? 1 : 0;
            }

        EXPECT_EQ (wrong, 0) << c.name;
    }

    // Red, blue and white squares, written by a common encoder.
    const juce::uint8 example[] = { 'G', 'I', 'F', '8', '9', 'a', 0x0a, 0, 0x0a, 0, 0x91, 0, 0, 0xff, 0xff, 0xff, 0xff, 0, 0,
                                    0, 0, 0xff, 0, 0, 0, 0x21, 0xf9, 4, 0, 0, 0, 0, 0, 0x2c, 0, 0, 0, 0, 0x0a, 0, 0x0a, 0, 0,
                                    2, 0x16, 0x8c, 0x2d, 0x99, 0x87, 0x2a, 0x1c, 0xdc, 0x33, 0xa0, 0x02, 0x75, 0xec, 0x95, 0xfa,
                                    0xa8, 0xde, 0x60, 0x8c, 0x04, 0x91, 0x4c, 0x01, 0, 0x3b };
    const char* rows[] = { "RRRRRBBBBB", "RRRRRBBBBB", "RRRRRBBBBB", "RRRWWWWBBB", "RRRWWWWBBB",
                           "BBBWWWWRRR", "BBBWWWWRRR", "BBBBBRRRRR", "BBBBBRRRRR", "BBBBBRRRRR" };
    auto outcome = juce::Result::ok();
    const auto picture = PictureFiles::read (write (f.file ("example.gif"), juce::MemoryBlock (example, sizeof (example))), outcome);
    ASSERT_EQ (picture.getBounds(), juce::Rectangle<int> (10, 10));
    juce::String seen;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
        {
            const auto p = picture.getPixelAt (x, y);
            // Any other colour shows as "?", so a failure prints the picture as letters next to
            // the one expected.
            seen << (p == juce::Colours::red ? "R" : p == juce::Colours::blue ? "B" : p == juce::Colours::white ? "W" : "?") << (x == 9 ? "\n" : "");
        }
    // joinIntoString puts line breaks only between rows, while `seen` has one after the last row
    // too.
    EXPECT_EQ (seen, juce::StringArray (rows, 10).joinIntoString ("\n") + "\n");
}

// Damaged GIF and JPEG files, as a panel's knob strip, a thumbnail or a script's picture: each
// gives no picture, or the whole picture its header states, and the program goes on. The
// library's own decoders wrote past their tables or their picture, or read past their palette,
// on several of these.
TEST (PictureFiles, DamagedGifAndJpegFilesGiveNoPictureOrAWholeOne)
{
    PictureFolder f;
    juce::Random random (7);
    const auto gif = GifWriter::random (random, 20, 10, 8).file();     // screen at 6, image at 781, codes from 791
    const auto jpeg = [&]
    {
        juce::Image picture (juce::Image::RGB, 24, 16, true);
        juce::Graphics g (picture);
        g.setGradientFill (juce::ColourGradient (juce::Colours::red, 0, 0, juce::Colours::blue, 24, 16, false));
        g.fillAll();
        juce::MemoryOutputStream out;
        juce::JPEGImageFormat().writeImageToStream (picture, out);
        return out.getMemoryBlock();
    }();
    const auto marker = [&jpeg] (juce::uint8 kind)
    {
        // Gives the offset of the 0xff of the first match, so that fields can be counted from
        // there; the second byte of a segment's length is at + 3.
        for (size_t at = 0; at + 1 < jpeg.getSize(); ++at)
            if ((juce::uint8) jpeg[at] == 0xff && (juce::uint8) jpeg[at + 1] == kind)
                return at;
        ADD_FAILURE() << "no marker " << (int) kind;
        return (size_t) 0;
    };
    // From the frame's marker, the length is at + 2, the height at + 5, the width at + 7 and the
    // number of components at + 9. JPEG stores the high byte first, unlike GIF.
    const auto frame = marker (0xc0);
    // The GIF cases below patch fixed offsets, so a change in GifWriter::file that moves the image
    // must stop the test instead of damaging other bytes.
    ASSERT_EQ (gif[781], (char) 0x2c);
    // Everything before the image, then an extension whose block claims 255 bytes where the file
    // ends.
    auto openExtension = juce::MemoryBlock (gif.getData(), 781);
    openExtension.append ("\x21\xfe\xff", 3);

    // `picture` says whether one must come out; the outcome is expected to be ok either way.
    struct Case { const char* name; juce::MemoryBlock bytes; bool picture; };
    // Counted from the image at 781, the width is at 786, the height at 788, the flags at 790, the
    // code size at 791 and the first block after it. 5000 x 5000 is 25 million pixels and 8000 x
    // 4000 exactly 32 million, so neither is refused for its size: the shortage has to show in
    // decoding. In the hand-made codes, 0xcc 0x01 read three bits at a time from the lowest is 4,
    // 1, 7: clear, a colour, then 7 where 6 is the next to be defined.
    const Case cases[] = {
        { "a GIF", gif, true },
        { "a GIF without its trailer", juce::MemoryBlock (gif.getData(), gif.getSize() - 1), true },
        { "a GIF cut in its colour table", juce::MemoryBlock (gif.getData(), 100), false },
        { "a GIF cut in its image's description", juce::MemoryBlock (gif.getData(), 785), false },
        { "a GIF cut in its codes", juce::MemoryBlock (gif.getData(), gif.getSize() - 20), false },
        { "a GIF whose image has no width", patched (gif, 786, { 0, 0 }), false },
        { "a GIF whose image has no height", patched (gif, 788, { 0, 0 }), false },
        { "a GIF whose image is 5000 x 5000 with the codes of 20 x 10", patched (gif, 786, { 0x88, 0x13, 0x88, 0x13 }), false },
        { "a GIF whose screen has no size", patched (gif, 6, { 0, 0, 0, 0 }), true },
        { "codes of 10 bits, past the colours", patched (gif, 791, { 9 }), false },
        { "codes of 13 bits, past the table", patched (gif, 791, { 12 }), false },
        { "codes of 32 bits", patched (gif, 791, { 31 }), false },
        { "codes of 256 bits", patched (gif, 791, { 255 }), false },
        // 3-bit codes for 4 colours: clear, then a code no table holds yet
        { "a first code past the colours", patched (gif, 791, { 2, 2, 0x34, 0 }), false },
        { "a code past the next one", patched (gif, 791, { 2, 2, 0xcc, 0x01 }), false },
        { "codes that end at once", patched (gif, 791, { 2, 1, 0x2c, 0 }), false },
        { "no codes at all", patched (gif, 791, { 2, 0 }), false },
        { "a local colour table past the end", patched (gif, 790, { 0x87 }), false },
        { "an extension with no end before the image", openExtension, false },
        { "a JPEG", jpeg, true },
        { "a JPEG cut in its frame", juce::MemoryBlock (jpeg.getData(), frame + 12), false },
        { "a JPEG cut in its data", juce::MemoryBlock (jpeg.getData(), jpeg.getSize() - 40), false },
        { "a JPEG of no width", patched (jpeg, frame + 7, { 0, 0 }), false },
        { "a JPEG of no height", patched (jpeg, frame + 5, { 0, 0 }), false },
        { "a JPEG stating 8000 x 4000 with the data of 24 x 16", patched (jpeg, frame + 5, { 0x0f, 0xa0, 0x1f, 0x40 }), false },
        { "a JPEG of 200 components", patched (jpeg, frame + 9, { 200 }), false },
        { "a JPEG whose frame runs past the end", patched (jpeg, frame + 2, { 0xff, 0xff }), false },
        { "a JPEG whose quantisation tables are empty", patched (jpeg, marker (0xdb) + 2, { 0, 2 }), false },
        { "a JPEG whose Huffman tables run past the end", patched (jpeg, marker (0xc4) + 2, { 0xff, 0xff }), false },
        { "a JPEG whose Huffman table has 255 codes of each length", patched (jpeg, marker (0xc4) + 5, { 255, 255, 255, 255 }), false },
        { "a JPEG whose scan has 4 components", patched (jpeg, marker (0xda) + 4, { 4 }), false },
        { "a JPEG whose scan names a table that is not there", patched (jpeg, marker (0xda) + 6, { 0x33 }), false },
    };

    for (const auto& c : cases)
    {
        auto outcome = juce::Result::ok();
        const auto picture = PictureFiles::read (write (f.file ("damaged"), c.bytes), outcome);
        EXPECT_EQ (picture.isValid(), c.picture) << c.name;
        EXPECT_TRUE (outcome.wasOk()) << c.name << ": " << outcome.getErrorMessage();
    }

    // Every byte flipped, and the file cut at every length: a picture, if any, is whole.
    for (const auto* bytes : { &gif, &jpeg })
    {
        int pictures = 0;

        // The first half of the range flips one byte each, the second cuts. With 800 bytes, 5
        // flips byte 5 and 805 leaves the first 5 bytes; 800 leaves an empty file.
        for (size_t at = 0; at < bytes->getSize() * 2; ++at)
        {
            const auto damaged = at < bytes->getSize() ? patched (*bytes, at, { ~(juce::uint8) (*bytes)[at] })
                                                       : juce::MemoryBlock (bytes->getData(), at - bytes->getSize());
            auto outcome = juce::Result::ok();
            const auto file = write (f.file ("damaged"), damaged);
            const auto picture = PictureFiles::read (file, outcome);
            juce::FileInputStream in (file);
            const auto stated = PictureFiles::statedSize (in);

            if (picture.isValid())
            {
                ++pictures;
                // Has to stop the test when no size is stated, as the next line reads through the
                // optional.
                ASSERT_TRUE (stated.has_value()) << at;
                EXPECT_EQ (picture.getBounds(), juce::Rectangle<int> ((int) stated->x, (int) stated->y)) << at;
            }
        }

        // Without this the loop would also pass if every damaged file gave nothing, and no bounds
        // would ever have been compared.
        EXPECT_GT (pictures, 0) << "a flipped byte in the colours or the codes leaves a picture";
    }
}

namespace
{
/** A progressive JPEG of 16 x 16 in one colour, written here with libjpeg's encoder and a scan
    script of its own: the DC of all three components in one scan, then each component's 63 AC
    coefficients one band each, every band sent in `passesPerBand` successive approximations.
    1 + 3 * 63 * passesPerBand scans. */
juce::MemoryBlock progressiveJpeg (int passesPerBand, juce::Colour colour)
{
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it. It stays a local beside `info` because libjpeg keeps the pointer.
    info.err = jpeg_std_error (&errors);
    jpeg_create_compress (&info);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    // Starting from a null pointer, libjpeg allocates the buffer itself and replaces it as it
    // grows; `bytes` and `size` are final only after jpeg_finish_compress.
    jpeg_mem_dest (&info, &bytes, &size);

    info.image_width = info.image_height = 16;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs the input colour space set above, and resets the scan script, so the script is
    // assigned after it.
    jpeg_set_defaults (&info);

    std::vector<jpeg_scan_info> scans;
    // Fields in order: number of components, their indices, first and last coefficient, then the
    // previous and the present bit position. Only DC scans may hold several components in a
    // progressive file, hence the separate loops for AC.
    scans.push_back ({ 3, { 0, 1, 2, 0 }, 0, 0, 0, 0 });
    // Each band starts with its low bits left off and gains one bit per pass. With passesPerBand 3
    // the last two fields run 0, 2, then 3 - 1 = 2, 1, then 1, 0; the final pass ends at bit 0, so
    // the coefficient is complete.
    for (int component = 0; component < 3; ++component)
        for (int band = 1; band <= 63; ++band)
            for (int pass = passesPerBand - 1; pass >= 0; --pass)
                scans.push_back ({ 1, { component, 0, 0, 0 }, band, band, pass == passesPerBand - 1 ? 0 : pass + 1, pass });
    // libjpeg keeps this pointer, so `scans` must neither grow nor go away until compression has
    // finished.
    info.scan_info = scans.data();
    info.num_scans = (int) scans.size();
    jpeg_start_compress (&info, TRUE);

    std::vector<JSAMPLE> row;
    for (int x = 0; x < 16; ++x)
        row.insert (row.end(), { colour.getRed(), colour.getGreen(), colour.getBlue() });
    // jpeg_write_scanlines moves next_scanline on; the same row is handed over 16 times.
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW rows[] { row.data() };
        jpeg_write_scanlines (&info, rows, 1);
    }
    jpeg_finish_compress (&info);
    jpeg_destroy_compress (&info);

    // Copies the bytes before the buffer is released. jpeg_destroy_compress doesn't free memory
    // that jpeg_mem_dest allocated, which is why std::free follows.
    juce::MemoryBlock file (bytes, size);
    std::free (bytes);
    return file;
}
}

// A progressive file may send its picture in many scans, each a pass of the decoder over the
// whole picture: past 500 scans the decoder stops (thousands of tiny scans decode for minutes),
// and the file gives no picture; a file of fewer scans decodes whole.
TEST (PictureFiles, AProgressiveJpegOfMoreThan500ScansGivesNoPictureAndOneOfFewerDecodes)
{
    PictureFolder f;
    const auto colour = juce::Colour (200, 60, 30);
    // `scans` is 1 + 189 * passesPerBand: 190, 379 and 568, so the last two lie on either side of
    // the 500.
    struct Case { int passesPerBand, scans; bool picture; };
    const Case cases[] {
        { 1, 190, true },
        { 2, 379, true },
        { 3, 568, false },
    };
    for (const auto& c : cases)
    {
        const auto bytes = progressiveJpeg (c.passesPerBand, colour);
        int sosMarkers = 0;
        // Checks that the encoder really wrote the scans of the script. Compressed data can't add
        // false matches, since a 0xff in it is followed by a zero byte.
        for (size_t at = 0; at + 1 < bytes.getSize(); ++at)
            sosMarkers += (juce::uint8) bytes[at] == 0xff && (juce::uint8) bytes[at + 1] == 0xda ? 1 : 0;
        ASSERT_EQ (sosMarkers, c.scans);

        auto outcome = juce::Result::ok();
        const auto picture = PictureFiles::read (write (f.file ("progressive.jpg"), bytes), outcome);
        // Too many scans count as a picture that doesn't decode, not as an error to report, so the
        // outcome is ok for all three cases.
        EXPECT_TRUE (outcome.wasOk()) << outcome.getErrorMessage();
        ASSERT_EQ (picture.isValid(), c.picture) << c.scans << " scans";
        if (c.picture)
        {
            EXPECT_EQ (picture.getBounds(), juce::Rectangle<int> (16, 16));
            const auto p = picture.getPixelAt (8, 8);
            // JPEG converts the colours and rounds the coefficients, so even a single flat colour
            // may come back slightly off.
            EXPECT_NEAR (p.getRed(), colour.getRed(), 3);
            EXPECT_NEAR (p.getGreen(), colour.getGreen(), 3);
            EXPECT_NEAR (p.getBlue(), colour.getBlue(), 3);
        }
    }
}
