#pragma once

#include <juce_core/juce_core.h>

namespace deduvave::test
{

/** The first bytes of picture files stating a size of `width` x `height` pixels: what a decoder
    reads before it makes room for the picture. Hand-written: no picture follows. */
struct PictureHeaders
{
    static juce::MemoryBlock png (juce::uint32 width, juce::uint32 height)
    {
        juce::MemoryOutputStream out;
        out.write ("\x89PNG\r\n\x1a\n", 8);
        out.writeIntBigEndian (13);
        out.write ("IHDR", 4);
        out.writeIntBigEndian ((int) width);
        out.writeIntBigEndian ((int) height);
        out.write ("\x08\x06\x00\x00\x00", 5);   // 8 bits, RGBA
        return out.getMemoryBlock();
    }

    /** A GIF whose screen is 1 x 1 and whose first image, after an extension, is the size. */
    static juce::MemoryBlock gif (juce::uint16 width, juce::uint16 height)
    {
        juce::MemoryOutputStream out;
        out.write ("GIF89a", 6);
        out.writeShort (1);
        out.writeShort (1);
        out.write ("\x80\x00\x00" "\xff\xff\xff\x00\x00\x00", 9);   // a table of two colours
        out.write ("\x21\xf9\x04\x00\x00\x00\x00\x00", 8);          // a graphic control extension
        out.writeByte ((char) 0x2c);
        out.writeShort (0);
        out.writeShort (0);
        out.writeShort ((short) width);
        out.writeShort ((short) height);
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    /** A JPEG with a JFIF segment and fill bytes before its frame header. */
    static juce::MemoryBlock jpeg (juce::uint16 width, juce::uint16 height)
    {
        juce::MemoryOutputStream out;
        out.write ("\xff\xd8", 2);
        out.write ("\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
        out.write ("\xff\xff\xff\xc0\x00\x11\x08", 7);
        out.writeShortBigEndian ((short) height);
        out.writeShortBigEndian ((short) width);
        out.write ("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
        return out.getMemoryBlock();
    }
};

} // namespace deduvave::test
