// Pictures read from files others name: the size a header states is checked before anything is
// decoded, so a few bytes stating a huge picture take no memory.

#include "engine/PictureFiles.h"
#include "support/PictureHeaders.h"
#include "support/SpecialFiles.h"

#include <gtest/gtest.h>

using namespace deduvave;
using namespace deduvave::test;

namespace
{
// Gives each test its own folder, named with a fresh Uuid so that tests running side by side share
// no files, and deletes it with its contents at the end. The member initialiser of folder runs
// before the constructor's body, so the path is set when createDirectory needs it.
struct Folder
{
    Folder()  { folder.createDirectory(); }
    ~Folder() { folder.deleteRecursively(); }
    juce::File file (const char* name) const { return folder.getChildFile (name); }
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("deduvave-pictures-" + juce::Uuid().toString());
};

juce::File write (const juce::File& file, const juce::MemoryBlock& bytes)
{
    // EXPECT rather than ASSERT, which needs a function returning void; the file is returned so
    // that calls can nest inside the case tables.
    EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    return file;
}

/** The file's bytes with the one at `at` flipped. */
juce::MemoryBlock damaged (const juce::File& file, size_t at)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (file.loadFileAsData (bytes));
    bytes[at] = (char) ~bytes[at];
    return bytes;
}

/** The file's first bytes. */
juce::MemoryBlock cut (const juce::File& file, size_t size)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (file.loadFileAsData (bytes));
    // The size must not exceed the file's own: growing the block would append bytes of no set
    // value.
    bytes.setSize (size);
    return bytes;
}

// Taking the format by rvalue reference lets callers pass a temporary to the non-const
// writeImageToStream. Width and height differ, so a reader that swaps them is caught.
juce::File writePicture (const juce::File& file, juce::ImageFileFormat&& format)
{
    juce::Image picture (juce::Image::RGB, 37, 21, true);
    juce::Graphics (picture).fillAll (juce::Colours::orange);
    juce::MemoryOutputStream out;
    EXPECT_TRUE (format.writeImageToStream (picture, out));
    return write (file, out.getMemoryBlock());
}
}

TEST (PictureFiles, APictureStatingMorePixelsThanThe32MillionIsRefusedBeforeItIsDecoded)
{
    Folder f;
    // The GIF of one white pixel, as written by hand.
    const juce::uint8 onePixelGif[] = { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0xff, 0xff, 0, 0, 0,
                                        0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, 0x3b };

    struct Case { const char* name; juce::File file; juce::int64 w, h; bool refused; };
    // The sizes probe the arithmetic as well as the limit. 60000 x 40000 is 2.4 billion, too much
    // for a signed 32-bit product, and 4294967295 squared does not fit 64 signed bits either:
    // wrapped, it would be negative and look small. 500 x 64000 is exactly 32,000,000, which is
    // still allowed.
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
        const auto size = PictureFiles::statedSize (in);
        // An ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE (size.has_value()) << c.name;
        EXPECT_EQ (*size, juce::Point<juce::int64> (c.w, c.h)) << c.name;

        auto outcome = juce::Result::ok();
        const auto picture = PictureFiles::read (c.file, outcome);
        if (c.refused)
        {
            EXPECT_EQ (outcome.getErrorMessage(), "The picture file \"" + c.file.getFullPathName() + "\" is " + juce::String (c.w) + " x "
                                                  + juce::String (c.h) + " pixels, more than the 32 million a picture may have") << c.name;
            EXPECT_FALSE (picture.isValid()) << c.name;
        }
        else
        {
            EXPECT_TRUE (outcome.wasOk()) << c.name << ": " << outcome.getErrorMessage();
            // The real pictures have at most 37 x 21 = 777 pixels and must decode in full. The 32
            // million pixel case passes the limit but is only a header, so it gives an empty
            // picture, and without an error. The product is taken only for sizes not refused, so
            // it cannot overflow.
            EXPECT_EQ (picture.getBounds(), c.w * c.h < 1000 ? juce::Rectangle<int> (0, 0, (int) c.w, (int) c.h) : juce::Rectangle<int>()) << c.name;
        }
    }
}

// A damaged PNG gives no picture, and the program goes on: the library's decoder as built here
// ended the program at the first error it met in a PNG.
TEST (PictureFiles, WhatIsNoPictureOrNoRegularFileGivesNoPicture)
{
    Folder f;
    struct Case { const char* name; juce::File file; juce::String says; };
    // In a PNG the header's checksum starts at byte 29, after 8 bytes of signature, 4 of length, 4
    // of type and 13 of data, so flipping that byte spoils the checksum alone. A cut at 20 keeps
    // the width but loses the height. The pipe and the device must be recognised before reading:
    // opening a pipe nobody writes to blocks, and /dev/zero never ends.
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
        // An empty says expects no message at all: a regular file that holds no usable picture is
        // not reported as an error, whereas a path that is no regular file is.
        EXPECT_EQ (outcome.getErrorMessage(), c.says.isEmpty() ? juce::String()
                                                              : "The picture file \"" + c.file.getFullPathName() + "\" " + c.says) << c.name;
    }
}
