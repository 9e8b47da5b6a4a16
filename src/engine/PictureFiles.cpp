#include "engine/PictureFiles.h"
#include "engine/FileLimits.h"

#include <cstring>
#include <png.h>

namespace deduvave
{

namespace
{
    bool readBytes (juce::InputStream& in, juce::uint8* into, int count)
    {
        return in.read (into, count) == count;
    }

    std::optional<juce::Point<juce::int64>> pngSize (juce::InputStream& in)
    {
        // After the signature: the IHDR chunk's length and type, then width and height.
        juce::uint8 b[16];
        if (! readBytes (in, b, 16) || std::memcmp (b + 4, "IHDR", 4) != 0)
            return {};
        return juce::Point<juce::int64> (juce::ByteOrder::bigEndianInt (b + 8), juce::ByteOrder::bigEndianInt (b + 12));
    }

    std::optional<juce::Point<juce::int64>> gifSize (juce::InputStream& in)
    {
        // The decoder makes the first image's size, which may be larger than the screen's.
        juce::uint8 b[9];
        if (! readBytes (in, b, 7))
            return {};
        if ((b[4] & 0x80) != 0)
            in.skipNextBytes (3 << ((b[4] & 7) + 1));   // the colour table (past the end, the next read fails)

        for (;;)
        {
            if (! readBytes (in, b, 1))
                return {};

            if (b[0] == 0x2c)   // an image
            {
                if (! readBytes (in, b, 8))
                    return {};
                return juce::Point<juce::int64> (juce::ByteOrder::littleEndianShort (b + 4), juce::ByteOrder::littleEndianShort (b + 6));
            }

            if (b[0] != 0x21 || ! readBytes (in, b, 1))   // anything but an extension ends it
                return {};

            for (;;)   // the extension's blocks, each led by its length, up to an empty one
            {
                if (! readBytes (in, b, 1))
                    return {};
                if (b[0] == 0)
                    break;
                in.skipNextBytes (b[0]);
            }
        }
    }

    std::optional<juce::Point<juce::int64>> jpegSize (juce::InputStream& in)
    {
        // Markers after the start, each with its length, up to a frame header (SOF0 to SOF15
        // but for DHT, JPG and DAC): precision, height, width.
        juce::uint8 b[7];

        for (;;)
        {
            if (! readBytes (in, b, 2) || b[0] != 0xff)
                return {};

            const auto marker = b[1];
            if (marker == 0xff)   // fill bytes
            {
                in.setPosition (in.getPosition() - 1);
                continue;
            }
            if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))   // no length of their own
                continue;
            if (marker == 0xd9 || marker == 0xda)   // the end, or the scan, before any frame
                return {};

            if (! readBytes (in, b, 2))
                return {};
            const auto length = (int) juce::ByteOrder::bigEndianShort (b);
            if (length < 2)
                return {};

            if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
            {
                if (! readBytes (in, b, 5))
                    return {};
                return juce::Point<juce::int64> (juce::ByteOrder::bigEndianShort (b + 3), juce::ByteOrder::bigEndianShort (b + 1));
            }

            in.skipNextBytes (length - 2);
        }
    }
}

namespace
{
    /** A PNG decoded by libpng's own reader, which comes back from any error in the file. The
        library's decoder as built here does not: a PNG with one wrong checksum or cut short
        ends the program. */
    juce::Image decodePng (juce::InputStream& stream)
    {
        juce::MemoryBlock bytes;
        stream.readIntoMemoryBlock (bytes);

        png_image png {};
        png.version = PNG_IMAGE_VERSION;

        if (png_image_begin_read_from_memory (&png, bytes.getData(), bytes.getSize()) == 0)
            return {};

        png.format = PNG_FORMAT_BGRA;   // a PixelARGB's bytes here, not yet premultiplied
        juce::Image image (juce::Image::ARGB, (int) png.width, (int) png.height, false);
        bool decoded = false;
        {
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
            decoded = png_image_finish_read (&png, nullptr, pixels.data, pixels.lineStride, nullptr) != 0;

            for (int y = 0; decoded && y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->premultiply();
        }

        png_image_free (&png);
        return decoded ? image : juce::Image();
    }
}

std::optional<juce::Point<juce::int64>> PictureFiles::statedSize (juce::InputStream& stream)
{
    juce::uint8 start[8];
    if (! readBytes (stream, start, 2))
        return {};

    if (start[0] == 0xff && start[1] == 0xd8)
        return jpegSize (stream);

    if (! readBytes (stream, start + 2, 4))
        return {};

    if (std::memcmp (start, "GIF87a", 6) == 0 || std::memcmp (start, "GIF89a", 6) == 0)
        return gifSize (stream);

    if (readBytes (stream, start + 6, 2) && std::memcmp (start, "\x89PNG\r\n\x1a\n", 8) == 0)
        return pngSize (stream);

    return {};
}

juce::Image PictureFiles::read (const juce::File& file, juce::Result& outcome)
{
    const auto stream = FileLimits::open (file, FileLimits::Kind::imageFile, outcome);
    if (stream == nullptr)
        return {};

    // The header walked through a buffer: a JPEG of fill bytes is read a piece at a time.
    std::optional<juce::Point<juce::int64>> size;
    {
        juce::BufferedInputStream buffered (*stream, 8192);
        size = statedSize (buffered);
    }

    if (! size.has_value() || ! stream->setPosition (0))
        return {};   // no picture the decoders know

    if (size->x > maxPixels || size->y > maxPixels || size->x * size->y > maxPixels)
    {
        outcome = juce::Result::fail ("The picture file \"" + file.getFullPathName() + "\" is " + juce::String (size->x) + " x "
                                      + juce::String (size->y) + " pixels, more than the " + juce::String (maxPixels / 1'000'000)
                                      + " million a picture may have");
        return {};
    }

    if (juce::PNGImageFormat().canUnderstand (*stream))
        return stream->setPosition (0) ? decodePng (*stream) : juce::Image();

    return stream->setPosition (0) ? juce::ImageFileFormat::loadFrom (*stream) : juce::Image();
}

} // namespace deduvave
