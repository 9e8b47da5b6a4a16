#include "formats/PictureFiles.h"
#include "formats/FileLimits.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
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
    juce::Image decodePng (const juce::MemoryBlock& bytes)
    {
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

    /** libjpeg's decompressor, brought back from any error in the file by a jump out of the
        library. The library's decoder as built here returns from libjpeg's error handler, which
        libjpeg does not expect: it reads on with the state the error left. Between a setjmp and
        the libjpeg calls it guards lives nothing with a destructor. */
    class JpegReader
    {
    public:
        JpegReader()
        {
            info.err = jpeg_std_error (&errors.manager);
            errors.manager.error_exit = [] (j_common_ptr c) { std::longjmp (reinterpret_cast<Errors*> (c->err)->jump, 1); };
            errors.manager.emit_message = [] (j_common_ptr c, int level)
            {
                // Pixels the file lacks or garbles: a picture is decoded whole or not at all.
                // Bytes between markers, or metadata the library does not know, harm no pixel.
                const auto code = c->err->msg_code;
                if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC || code == JWRN_HUFF_BAD_CODE
                                  || code == JWRN_ARITH_BAD_CODE || code == JWRN_NOT_SEQUENTIAL || code == JWRN_BOGUS_PROGRESSION))
                    std::longjmp (reinterpret_cast<Errors*> (c->err)->jump, 1);
            };
            progress.progress_monitor = [] (j_common_ptr c)
            {
                // A progressive file of thousands of tiny scans decodes for minutes.
                if (c->is_decompressor && reinterpret_cast<j_decompress_ptr> (c)->input_scan_number > maxScans)
                    std::longjmp (reinterpret_cast<Errors*> (c->err)->jump, 1);
            };
        }

        ~JpegReader()
        {
            if (created)
                jpeg_destroy_decompress (&info);
        }

        /** Reads the header and starts decoding into rows of JUCE's RGB pixels; false when the
            file is damaged, not a colour or grey picture, or larger than a picture may be. */
        bool start (const juce::MemoryBlock& bytes)
        {
            if (setjmp (errors.jump) != 0)
                return false;

            jpeg_create_decompress (&info);
            created = true;
            info.progress = &progress;
            info.mem->max_memory_to_use = maxMemory;   // beyond it libjpeg stops: no backing store here
            jpeg_mem_src (&info, static_cast<const unsigned char*> (bytes.getData()), (unsigned long) bytes.getSize());

            if (jpeg_read_header (&info, TRUE) != JPEG_HEADER_OK || info.image_width == 0 || info.image_height == 0
                || (juce::int64) info.image_width * info.image_height > PictureFiles::maxPixels)
                return false;

            info.out_color_space = JCS_EXT_BGR;   // a PixelRGB's bytes here
            return jpeg_start_decompress (&info) != 0 && info.output_components == 3;
        }

        int width() const    { return (int) info.output_width; }
        int height() const   { return (int) info.output_height; }

        /** Decodes every row into the picture's rows; false for a file cut short or garbled. */
        bool readRows (juce::uint8* firstRow, int lineStride)
        {
            if (setjmp (errors.jump) != 0)
                return false;

            while (info.output_scanline < info.output_height)
            {
                JSAMPROW row = firstRow + (size_t) info.output_scanline * (size_t) lineStride;

                if (jpeg_read_scanlines (&info, &row, 1) != 1)
                    return false;
            }

            return true;
        }

    private:
        static constexpr int maxScans = 500;
        static constexpr long maxMemory = 512L * 1024 * 1024;

        struct Errors
        {
            jpeg_error_mgr manager;   // first: libjpeg hands out its address
            std::jmp_buf jump;
        };

        jpeg_decompress_struct info {};
        Errors errors {};
        jpeg_progress_mgr progress {};
        bool created = false;
    };

    juce::Image decodeJpeg (const juce::MemoryBlock& bytes)
    {
        JpegReader reader;

        if (! reader.start (bytes))
            return {};

        juce::Image image (juce::Image::RGB, reader.width(), reader.height(), false);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        if (pixels.pixelStride != 3 || ! reader.readRows (pixels.data, pixels.lineStride))
            return {};

        return image;
    }

    /** The first image of a GIF, decoded here: the library's decoder writes past its tables
        for a code size above 12 and past its picture for an image of no width, and reads past
        its palette for a code size above 8. As the other kinds, a picture is decoded whole or
        not at all: a file cut short or garbled gives none. */
    juce::Image decodeGif (const juce::MemoryBlock& bytes)
    {
        const auto* const data = static_cast<const juce::uint8*> (bytes.getData());
        const auto size = bytes.getSize();
        size_t at = 13;   // past the signature and the screen's description

        const auto has = [&] (size_t count) { return count <= size - juce::jmin (size, at); };
        const auto next = [&] { return has (1) ? (int) data[at++] : -1; };

        if (size < at)
            return {};

        juce::PixelARGB palette[256] {};   // colours a table leaves out are transparent black

        const auto readPalette = [&] (int flags)
        {
            if ((flags & 0x80) == 0)
                return true;

            const auto count = (size_t) 2 << (flags & 7);
            if (! has (count * 3))
                return false;

            for (size_t i = 0; i < count; ++i, at += 3)
                palette[i].setARGB (0xff, data[at], data[at + 1], data[at + 2]);

            return true;
        };

        // Each data block after its length, up to an empty one or the end of the file (a
        // block cut short is handed on as far as it goes).
        const auto forEachBlock = [&] (auto&& use)
        {
            for (int length = next(); length > 0; length = next())
            {
                const auto whole = juce::jmin ((size_t) length, size - at);
                use (data + at, (int) whole);
                at += whole;
            }
        };

        if (! readPalette (data[10]))
            return {};

        int transparent = -1;

        for (;;)
        {
            const auto introducer = next();

            if (introducer == 0x2c)   // the first image
                break;

            if (introducer != 0x21)   // the end, or no GIF, before any image
                return {};

            const auto label = next();
            forEachBlock ([&] (const juce::uint8* block, int length)
            {
                if (label == 0xf9 && length >= 4)   // a graphic control: the transparent colour
                    transparent = (block[0] & 1) != 0 ? block[3] : -1;
            });
        }

        if (! has (9))
            return {};

        const auto width = (int) juce::ByteOrder::littleEndianShort (data + at + 4);
        const auto height = (int) juce::ByteOrder::littleEndianShort (data + at + 6);
        const auto flags = (int) data[at + 8];
        at += 9;

        if (width == 0 || height == 0 || (juce::int64) width * height > PictureFiles::maxPixels || ! readPalette (flags))
            return {};

        // Codes of up to 12 bits whose first ones are the colours: more than 8 bits would name
        // colours no table holds.
        const auto minCodeSize = next();
        if (minCodeSize < 1 || minCodeSize > 8)
            return {};

        std::vector<juce::uint8> codes;
        forEachBlock ([&codes] (const juce::uint8* block, int length) { codes.insert (codes.end(), block, block + length); });

        if (transparent >= 0)
            palette[transparent] = {};

        juce::Image image (juce::Image::ARGB, width, height, false);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        // Rows in the file's order: interlaced, every 8th from 0, every 8th from 4, every 4th
        // from 2, every 2nd from 1.
        const bool interlaced = (flags & 0x40) != 0;
        static constexpr int passStart[] = { 0, 4, 2, 1 }, passStep[] = { 8, 8, 4, 2 };
        int x = 0, y = 0, pass = 0;

        const auto put = [&] (int index)   // false once the picture is full
        {
            reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y))[x] = palette[index];

            if (++x < width)
                return true;

            x = 0;
            y += interlaced ? passStep[pass] : 1;

            while (interlaced && y >= height && pass < 3)
                y = passStart[++pass];

            return y < height;
        };

        constexpr int maxCodes = 4096;
        const int clear = 1 << minCodeSize, end = clear + 1;
        juce::uint16 prefix[maxCodes];
        juce::uint8 suffix[maxCodes], string[maxCodes];
        int codeSize = minCodeSize + 1, nextCode = clear + 2, previous = -1, first = 0;
        juce::uint32 bits = 0;
        int numBits = 0;
        size_t read = 0;

        for (;;)
        {
            while (numBits < codeSize && read < codes.size())
            {
                bits |= (juce::uint32) codes[read++] << numBits;
                numBits += 8;
            }

            if (numBits < codeSize)
                break;   // the data ends before the picture

            const auto code = (int) (bits & ((1u << codeSize) - 1));
            bits >>= codeSize;
            numBits -= codeSize;

            if (code == clear)
            {
                codeSize = minCodeSize + 1;
                nextCode = clear + 2;
                previous = -1;
                continue;
            }

            if (code == end || code > nextCode || (previous < 0 && code >= clear))
                break;   // the end, or a code no table yet holds: a damaged file

            // The code's string, last colour first: a code not yet in the table is the
            // previous string and that string's first colour.
            int length = 0, c = code;

            if (previous >= 0 && code == nextCode)
            {
                string[length++] = (juce::uint8) first;
                c = previous;
            }

            while (c >= clear)   // each entry's prefix is an earlier entry, so this ends
            {
                string[length++] = suffix[c];
                c = prefix[c];
            }

            string[length++] = (juce::uint8) c;
            first = c;

            if (previous >= 0 && nextCode < maxCodes)
            {
                prefix[nextCode] = (juce::uint16) previous;
                suffix[nextCode] = (juce::uint8) first;

                if (++nextCode == 1 << codeSize && codeSize < 12)
                    ++codeSize;
            }

            previous = code;

            while (length > 0)
                if (! put (string[--length]))
                    return image;
        }

        return {};
    }
}

namespace
{
    enum class PictureKind { none, png, gif, jpeg };

    /** What the bytes from the stream's position are, and the size their header states. */
    std::pair<PictureKind, std::optional<juce::Point<juce::int64>>> readHeader (juce::InputStream& stream)
    {
        juce::uint8 start[8];
        if (! readBytes (stream, start, 2))
            return {};

        if (start[0] == 0xff && start[1] == 0xd8)
            return { PictureKind::jpeg, jpegSize (stream) };

        if (! readBytes (stream, start + 2, 4))
            return {};

        if (std::memcmp (start, "GIF87a", 6) == 0 || std::memcmp (start, "GIF89a", 6) == 0)
            return { PictureKind::gif, gifSize (stream) };

        if (readBytes (stream, start + 6, 2) && std::memcmp (start, "\x89PNG\r\n\x1a\n", 8) == 0)
            return { PictureKind::png, pngSize (stream) };

        return {};
    }
}

std::optional<juce::Point<juce::int64>> PictureFiles::statedSize (juce::InputStream& stream)
{
    return readHeader (stream).second;
}

juce::Image PictureFiles::read (const juce::File& file, juce::Result& outcome)
{
    const auto stream = FileLimits::open (file, FileLimits::Kind::imageFile, outcome);
    if (stream == nullptr)
        return {};

    // The header walked through a buffer: a JPEG of fill bytes is read a piece at a time.
    std::pair<PictureKind, std::optional<juce::Point<juce::int64>>> header;
    {
        juce::BufferedInputStream buffered (*stream, 8192);
        header = readHeader (buffered);
    }

    const auto& [kind, size] = header;

    if (! size.has_value() || ! stream->setPosition (0))
        return {};   // no picture the decoders know

    if (size->x > maxPixels || size->y > maxPixels || size->x * size->y > maxPixels)
    {
        outcome = juce::Result::fail ("The picture file \"" + file.getFullPathName() + "\" is " + juce::String (size->x) + " x "
                                      + juce::String (size->y) + " pixels, more than the " + juce::String (maxPixels / 1'000'000)
                                      + " million a picture may have");
        return {};
    }

    // Each kind decoded by a reader that comes back from any damage in the file (none of the
    // library's own decoders does), from the bytes FileLimits allowed.
    juce::MemoryBlock bytes;
    stream->readIntoMemoryBlock (bytes);

    switch (kind)
    {
        case PictureKind::png:  return decodePng (bytes);
        case PictureKind::jpeg: return decodeJpeg (bytes);
        case PictureKind::gif:  return decodeGif (bytes);
        case PictureKind::none: break;
    }

    return {};
}

} // namespace deduvave
