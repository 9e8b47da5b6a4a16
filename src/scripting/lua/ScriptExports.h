#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

/*  The drawing and media functions a Lua script calls through LuaJIT's FFI: plain C functions,
    exported from the executable under these names (the executable links with ENABLE_EXPORTS).
    The Lua folder's "include/juce.lua" declares them for the FFI, with the records below; change
    both together (ScriptExportsTest checks that every declared name is found).

    Names: class, '_', member, with a number for further overloads. `_new` makes an object the
    script owns and frees with the matching `_delete` (every `_delete` takes null);
    Graphics_getCurrentFont, Path_createPathWithRoundedCorners, Component_createComponentSnapshot and
    ImageFileFormat_loadFrom2 also return new objects. Texts are NUL-terminated UTF-8.

    Files: ImageFileFormat_loadFrom2 and AudioFormatReader_new open a file only for a script's
    call, through the host of its link (LuaLink::Host), which opens only a regular file within
    the program's limits for pictures, resp. sound files, without ever waiting on it; what it
    refuses (a pipe, a device, a file or a picture too large) comes back empty at once, and the
    calling script's log says why. A missing file comes back empty in silence; so does any file
    outside a script's call.

    The entry point of a script's custom GUI: LuaLink::paint calls the script's gui_paint with a
    `juce::Graphics*` as light userdata, valid during that call only; the script draws with the
    Graphics_ functions on it (ffi.cast ("Graphics*", g)).

    Threads: the caller's, under its block's interpreter lock. Drawing on the message thread (or
    on an image's own context); Component_createComponentSnapshot on the message thread only (an
    empty image elsewhere). The Component_repaint functions repaint at once on the message thread;
    from plugin_processBlock they hand the request to the message thread without allocating or
    waiting (ScriptRepaints), and Component_getWidth and _getHeight answer there from the script's
    table of components (0 for a component not in it), never reading a component off its thread.
    What allocates by its nature (every `_new` and what returns a new object, AudioFormatReader_new
    and _read, which also read files, Path_toString, Colours_findColourForName, which make texts,
    and drawing into an image) belongs in the message-thread callbacks or script_init, not in
    plugin_processBlock. */

namespace deduvave
{

/** Value records, passed and returned by value; layouts fixed for the FFI (little-endian). */
using FfiColour = std::uint32_t;                                    // 0xAARRGGBB
struct FfiPoint      { float x, y; };
struct FfiPointInt   { std::int32_t x, y; };
struct FfiRect       { std::int32_t x, y, w, h; };
struct FfiRectFloat  { float x, y, w, h; };
struct FfiLine       { float x1, y1, x2, y2; };
struct FfiTransform  { float mat00, mat01, mat02, mat10, mat11, mat12; };
using FfiJustification = std::int32_t;
using FfiPlacement = std::int32_t;
struct FfiStroke     { float thickness; std::int32_t jointStyle, endCapStyle; };

struct FfiReader
{
    juce::AudioFormatReader* reader;
    double sampleRate;
    std::uint32_t bitsPerSample;
    std::int64_t lengthInSamples;
    std::uint32_t numChannels;
    bool usesFloatingPointData;
};

/** The resampler's state: the last five input samples (newest first) and the position. */
struct FfiInterpolator
{
    float lastInputSamples[5];
    double subSamplePos;
};

struct FfiPosition
{
    double bpm;
    std::int32_t timeSigNumerator, timeSigDenominator;
    std::int64_t timeInSamples;
    double timeInSeconds, editOriginTime, ppqPosition, ppqPositionOfLastBarStart;
    std::int32_t frameRate;
    bool isPlaying, isRecording;
    double ppqLoopStart, ppqLoopEnd;
    bool isLooping;
};

static_assert (sizeof (FfiPoint) == 8 && sizeof (FfiPointInt) == 8 && sizeof (FfiRect) == 16 && sizeof (FfiRectFloat) == 16);
static_assert (sizeof (FfiLine) == 16 && sizeof (FfiTransform) == 24 && sizeof (FfiStroke) == 12);
static_assert (sizeof (FfiReader) == 40 && offsetof (FfiReader, lengthInSamples) == 24 && offsetof (FfiReader, usesFloatingPointData) == 36);
static_assert (sizeof (FfiInterpolator) == 32 && offsetof (FfiInterpolator, subSamplePos) == 24);
static_assert (sizeof (FfiPosition) == 88 && offsetof (FfiPosition, frameRate) == 56 && offsetof (FfiPosition, isPlaying) == 60
               && offsetof (FfiPosition, ppqLoopStart) == 64 && offsetof (FfiPosition, isLooping) == 80);

namespace ScriptExports
{
    /** Referenced by the link so that the exported functions are linked into every program that
        runs scripts. */
    void keepLinked() noexcept;

    /** Whether the address is one of the functions the program exports for scripts (these and
        the host controls) or a variable it exports for them: they lie together in the
        executable's sections "deduvave_script_exports" and "deduvave_script_data", apart from
        every other name the executable exports. */
    bool isExport (const void* address) noexcept;

    /** The transform of a record. */
    juce::AffineTransform toTransform (const FfiTransform&) noexcept;

    /** While one is in scope on a thread, MidiBuffer_resizeData keeps that buffer within `bytes`
        (no more than its storage holds) and never changes its storage: the buffer a script edits
        on the audio thread. Two thread-local writes. */
    class ScopedMidiRoom
    {
    public:
        ScopedMidiRoom (const juce::MidiBuffer* buffer, int bytes) noexcept
            : room { buffer, bytes }, previous (current)  { current = &room; }
        ~ScopedMidiRoom() noexcept                       { current = previous; }

        struct Room { const juce::MidiBuffer* buffer; int bytes; };
        /** The room of the buffer in scope on this thread, or null. */
        static const Room* of (const juce::MidiBuffer* buffer) noexcept
        {
            return current != nullptr && current->buffer == buffer ? current : nullptr;
        }

    private:
        static inline thread_local const Room* current = nullptr;
        Room room;
        const Room* previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedMidiRoom)
    };
}

} // namespace deduvave

// In a section of their own, so that the program tells them from its other exported functions
// (ScriptExports::isExport); the host controls join them there.
#define DEDUVAVE_FFI extern "C" __attribute__ ((visibility ("default"), used, section ("deduvave_script_exports")))
// A variable scripts may read and write through the FFI (the program has none yet).
#define DEDUVAVE_FFI_DATA extern "C" __attribute__ ((visibility ("default"), section ("deduvave_script_data")))

using deduvave::FfiColour;   using deduvave::FfiPoint;       using deduvave::FfiPointInt;
using deduvave::FfiRect;     using deduvave::FfiRectFloat;   using deduvave::FfiLine;
using deduvave::FfiTransform; using deduvave::FfiJustification; using deduvave::FfiPlacement;
using deduvave::FfiStroke;   using deduvave::FfiReader;      using deduvave::FfiInterpolator;
using deduvave::FfiPosition;

// Declared in the namespace their definitions are made in, so that the definitions take the
// section too (C linkage: the names the FFI finds are the plain ones all the same).
namespace deduvave
{

// ---- Graphics (66) ----
DEDUVAVE_FFI juce::Graphics* Graphics_new (juce::Image* image);
DEDUVAVE_FFI void Graphics_delete (juce::Graphics* g);
DEDUVAVE_FFI void Graphics_addTransform (juce::Graphics* g, FfiTransform t);
DEDUVAVE_FFI void Graphics_beginTransparencyLayer (juce::Graphics* g, float opacity);
DEDUVAVE_FFI void Graphics_endTransparencyLayer (juce::Graphics* g);
DEDUVAVE_FFI bool Graphics_clipRegionIntersects (juce::Graphics* g, FfiRect area);
DEDUVAVE_FFI void Graphics_excludeClipRegion (juce::Graphics* g, FfiRect area);
DEDUVAVE_FFI bool Graphics_reduceClipRegion (juce::Graphics* g, int x, int y, int w, int h);
DEDUVAVE_FFI bool Graphics_reduceClipRegion2 (juce::Graphics* g, FfiRect area);
DEDUVAVE_FFI bool Graphics_reduceClipRegion4 (juce::Graphics* g, juce::Path* path, FfiTransform t);
DEDUVAVE_FFI bool Graphics_reduceClipRegion5 (juce::Graphics* g, juce::Image* image, FfiTransform t);
DEDUVAVE_FFI FfiRect Graphics_getClipBounds (juce::Graphics* g);
DEDUVAVE_FFI bool Graphics_isClipEmpty (juce::Graphics* g);
DEDUVAVE_FFI bool Graphics_isVectorDevice (juce::Graphics* g);
DEDUVAVE_FFI void Graphics_saveState (juce::Graphics* g);
DEDUVAVE_FFI void Graphics_restoreState (juce::Graphics* g);
DEDUVAVE_FFI void Graphics_resetToDefaultState (juce::Graphics* g);
DEDUVAVE_FFI void Graphics_setColour (juce::Graphics* g, FfiColour colour);
DEDUVAVE_FFI void Graphics_setOpacity (juce::Graphics* g, float opacity);
DEDUVAVE_FFI void Graphics_setFillType (juce::Graphics* g, juce::FillType* fill);
DEDUVAVE_FFI void Graphics_setGradientFill (juce::Graphics* g, juce::ColourGradient* gradient);
DEDUVAVE_FFI void Graphics_setTiledImageFill (juce::Graphics* g, juce::Image* image, int anchorX, int anchorY, float opacity);
DEDUVAVE_FFI void Graphics_setFont (juce::Graphics* g, juce::Font* font);
DEDUVAVE_FFI void Graphics_setFont2 (juce::Graphics* g, float height);
DEDUVAVE_FFI juce::Font* Graphics_getCurrentFont (juce::Graphics* g);
DEDUVAVE_FFI void Graphics_setImageResamplingQuality (juce::Graphics* g, int quality);
DEDUVAVE_FFI void Graphics_setOrigin (juce::Graphics* g, FfiPointInt origin);
DEDUVAVE_FFI void Graphics_setOrigin2 (juce::Graphics* g, int x, int y);
DEDUVAVE_FFI void Graphics_fillAll (juce::Graphics* g);
DEDUVAVE_FFI void Graphics_fillAll2 (juce::Graphics* g, FfiColour colour);
DEDUVAVE_FFI void Graphics_fillRect (juce::Graphics* g, FfiRect area);
DEDUVAVE_FFI void Graphics_fillRect2 (juce::Graphics* g, FfiRectFloat area);
DEDUVAVE_FFI void Graphics_fillRect3 (juce::Graphics* g, int x, int y, int w, int h);
DEDUVAVE_FFI void Graphics_fillRect4 (juce::Graphics* g, float x, float y, float w, float h);
DEDUVAVE_FFI void Graphics_fillRoundedRectangle (juce::Graphics* g, float x, float y, float w, float h, float cornerSize);
DEDUVAVE_FFI void Graphics_fillRoundedRectangle2 (juce::Graphics* g, FfiRectFloat area, float cornerSize);
DEDUVAVE_FFI void Graphics_fillCheckerBoard (juce::Graphics* g, FfiRectFloat area, int checkWidth, int checkHeight, FfiColour colour1, FfiColour colour2);
DEDUVAVE_FFI void Graphics_fillEllipse (juce::Graphics* g, float x, float y, float w, float h);
DEDUVAVE_FFI void Graphics_fillEllipse2 (juce::Graphics* g, FfiRectFloat area);
DEDUVAVE_FFI void Graphics_fillPath (juce::Graphics* g, juce::Path* path, FfiTransform t);
DEDUVAVE_FFI void Graphics_strokePath (juce::Graphics* g, juce::Path* path, FfiStroke stroke, FfiTransform t);
DEDUVAVE_FFI void Graphics_drawRect (juce::Graphics* g, int x, int y, int w, int h, int lineThickness);
DEDUVAVE_FFI void Graphics_drawRect2 (juce::Graphics* g, float x, float y, float w, float h, float lineThickness);
DEDUVAVE_FFI void Graphics_drawRect3 (juce::Graphics* g, FfiRect area, int lineThickness);
DEDUVAVE_FFI void Graphics_drawRect4 (juce::Graphics* g, FfiRectFloat area, float lineThickness);
DEDUVAVE_FFI void Graphics_drawRoundedRectangle (juce::Graphics* g, float x, float y, float w, float h, float cornerSize, float lineThickness);
DEDUVAVE_FFI void Graphics_drawRoundedRectangle2 (juce::Graphics* g, FfiRectFloat area, float cornerSize, float lineThickness);
DEDUVAVE_FFI void Graphics_drawEllipse (juce::Graphics* g, float x, float y, float w, float h, float lineThickness);
DEDUVAVE_FFI void Graphics_drawLine (juce::Graphics* g, float x1, float y1, float x2, float y2);
DEDUVAVE_FFI void Graphics_drawLine2 (juce::Graphics* g, float x1, float y1, float x2, float y2, float lineThickness);
DEDUVAVE_FFI void Graphics_drawLine3 (juce::Graphics* g, FfiLine line);
DEDUVAVE_FFI void Graphics_drawLine4 (juce::Graphics* g, FfiLine line, float lineThickness);
DEDUVAVE_FFI void Graphics_drawHorizontalLine (juce::Graphics* g, int y, float left, float right);
DEDUVAVE_FFI void Graphics_drawVerticalLine (juce::Graphics* g, int x, float top, float bottom);
DEDUVAVE_FFI void Graphics_drawDashedLine (juce::Graphics* g, FfiLine line, const float* dashLengths, int numDashLengths, float lineThickness, int dashIndexToStartFrom);
DEDUVAVE_FFI void Graphics_drawArrow (juce::Graphics* g, FfiLine line, float lineThickness, float arrowheadWidth, float arrowheadLength);
DEDUVAVE_FFI void Graphics_drawImage (juce::Graphics* g, juce::Image* image, int destX, int destY, int destW, int destH, int srcX, int srcY, int srcW, int srcH, bool fillAlphaChannelWithCurrentBrush);
DEDUVAVE_FFI void Graphics_drawImageAt (juce::Graphics* g, juce::Image* image, int x, int y, bool fillAlphaChannelWithCurrentBrush);
DEDUVAVE_FFI void Graphics_drawImageTransformed (juce::Graphics* g, juce::Image* image, FfiTransform t, bool fillAlphaChannelWithCurrentBrush);
DEDUVAVE_FFI void Graphics_drawImageWithin (juce::Graphics* g, juce::Image* image, int x, int y, int w, int h, FfiPlacement placement, bool fillAlphaChannelWithCurrentBrush);
DEDUVAVE_FFI void Graphics_drawSingleLineText (juce::Graphics* g, const char* text, int startX, int baselineY, FfiJustification justification);
DEDUVAVE_FFI void Graphics_drawMultiLineText (juce::Graphics* g, const char* text, int startX, int baselineY, int maximumLineWidth);
DEDUVAVE_FFI void Graphics_drawText (juce::Graphics* g, const char* text, int x, int y, int w, int h, FfiJustification justification, bool useEllipsesIfTooBig);
DEDUVAVE_FFI void Graphics_drawText2 (juce::Graphics* g, const char* text, FfiRect area, FfiJustification justification, bool useEllipsesIfTooBig);
DEDUVAVE_FFI void Graphics_drawFittedText (juce::Graphics* g, const char* text, int x, int y, int w, int h, FfiJustification justification, int maximumNumberOfLines, float minimumHorizontalScale);
DEDUVAVE_FFI void Graphics_drawFittedText2 (juce::Graphics* g, const char* text, FfiRect area, FfiJustification justification, int maximumNumberOfLines, float minimumHorizontalScale);

// ---- Path (51) ----
DEDUVAVE_FFI juce::Path* Path_new();
DEDUVAVE_FFI void Path_delete (juce::Path* p);
DEDUVAVE_FFI void Path_clear (juce::Path* p);
DEDUVAVE_FFI void Path_startNewSubPath (juce::Path* p, float x, float y);
DEDUVAVE_FFI void Path_startNewSubPath2 (juce::Path* p, FfiPoint start);
DEDUVAVE_FFI void Path_lineTo (juce::Path* p, float x, float y);
DEDUVAVE_FFI void Path_lineTo2 (juce::Path* p, FfiPoint end);
DEDUVAVE_FFI void Path_quadraticTo (juce::Path* p, float controlX, float controlY, float endX, float endY);
DEDUVAVE_FFI void Path_quadraticTo2 (juce::Path* p, FfiPoint control, FfiPoint end);
DEDUVAVE_FFI void Path_cubicTo (juce::Path* p, float c1X, float c1Y, float c2X, float c2Y, float endX, float endY);
DEDUVAVE_FFI void Path_cubicTo2 (juce::Path* p, FfiPoint c1, FfiPoint c2, FfiPoint end);
DEDUVAVE_FFI void Path_closeSubPath (juce::Path* p);
DEDUVAVE_FFI void Path_addRectangle (juce::Path* p, float x, float y, float w, float h);
DEDUVAVE_FFI void Path_addRectangle2 (juce::Path* p, FfiRectFloat area);
DEDUVAVE_FFI void Path_addRoundedRectangle2 (juce::Path* p, float x, float y, float w, float h, float cornerSize);
DEDUVAVE_FFI void Path_addRoundedRectangle3 (juce::Path* p, float x, float y, float w, float h, float cornerSizeX, float cornerSizeY);
DEDUVAVE_FFI void Path_addRoundedRectangle4 (juce::Path* p, float x, float y, float w, float h, float cornerSizeX, float cornerSizeY,
                                             bool curveTopLeft, bool curveTopRight, bool curveBottomLeft, bool curveBottomRight);
DEDUVAVE_FFI void Path_addRoundedRectangle5 (juce::Path* p, FfiRectFloat area, float cornerSizeX, float cornerSizeY);
DEDUVAVE_FFI void Path_addRoundedRectangle6 (juce::Path* p, FfiRectFloat area, float cornerSize);
DEDUVAVE_FFI void Path_addTriangle (juce::Path* p, float x1, float y1, float x2, float y2, float x3, float y3);
DEDUVAVE_FFI void Path_addQuadrilateral (juce::Path* p, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4);
DEDUVAVE_FFI void Path_addEllipse (juce::Path* p, float x, float y, float w, float h);
DEDUVAVE_FFI void Path_addArc (juce::Path* p, float x, float y, float w, float h, float fromRadians, float toRadians, bool startAsNewSubPath);
DEDUVAVE_FFI void Path_addCentredArc (juce::Path* p, float centreX, float centreY, float radiusX, float radiusY, float rotationOfEllipse,
                                      float fromRadians, float toRadians, bool startAsNewSubPath);
DEDUVAVE_FFI void Path_addPieSegment (juce::Path* p, float x, float y, float w, float h, float fromRadians, float toRadians, float innerCircleProportionalSize);
DEDUVAVE_FFI void Path_addLineSegment (juce::Path* p, FfiLine line, float lineThickness);
DEDUVAVE_FFI void Path_addArrow (juce::Path* p, FfiLine line, float lineThickness, float arrowheadWidth, float arrowheadLength);
DEDUVAVE_FFI void Path_addPolygon (juce::Path* p, FfiPoint centre, int numberOfSides, float radius, float startAngle);
DEDUVAVE_FFI void Path_addStar (juce::Path* p, FfiPoint centre, int numberOfPoints, float innerRadius, float outerRadius, float startAngle);
DEDUVAVE_FFI void Path_addBubble (juce::Path* p, FfiRectFloat bodyArea, FfiRectFloat maximumArea, FfiPoint arrowTip, float cornerSize, float arrowBaseWidth);
DEDUVAVE_FFI void Path_addPath (juce::Path* p, juce::Path* other);
DEDUVAVE_FFI void Path_addPath2 (juce::Path* p, juce::Path* other, FfiTransform t);
DEDUVAVE_FFI void Path_applyTransform (juce::Path* p, FfiTransform t);
DEDUVAVE_FFI void Path_scaleToFit (juce::Path* p, float x, float y, float w, float h, bool preserveProportions);
DEDUVAVE_FFI FfiTransform Path_getTransformToScaleToFit (juce::Path* p, float x, float y, float w, float h, bool preserveProportions, FfiJustification justification);
DEDUVAVE_FFI FfiTransform Path_getTransformToScaleToFit2 (juce::Path* p, FfiRectFloat area, bool preserveProportions, FfiJustification justification);
DEDUVAVE_FFI FfiRectFloat Path_getBounds (juce::Path* p);
DEDUVAVE_FFI FfiRectFloat Path_getBoundsTransformed (juce::Path* p, FfiTransform t);
DEDUVAVE_FFI FfiPoint Path_getCurrentPosition (juce::Path* p);
DEDUVAVE_FFI bool Path_contains (juce::Path* p, float x, float y, float tolerance);
DEDUVAVE_FFI bool Path_contains2 (juce::Path* p, FfiPoint point, float tolerance);
DEDUVAVE_FFI bool Path_intersectsLine (juce::Path* p, FfiLine line, float tolerance);
DEDUVAVE_FFI FfiLine Path_getClippedLine (juce::Path* p, FfiLine line, bool keepSectionOutsidePath);
DEDUVAVE_FFI float Path_getLength (juce::Path* p, FfiTransform t);
DEDUVAVE_FFI FfiPoint Path_getPointAlongPath (juce::Path* p, float distanceFromStart, FfiTransform t);
DEDUVAVE_FFI float Path_getNearestPoint (juce::Path* p, FfiPoint target, FfiPoint* pointOnPath, FfiTransform t);
DEDUVAVE_FFI juce::Path* Path_createPathWithRoundedCorners (juce::Path* p, float cornerRadius);
DEDUVAVE_FFI bool Path_isUsingNonZeroWinding (juce::Path* p);
DEDUVAVE_FFI void Path_setUsingNonZeroWinding (juce::Path* p, bool isNonZero);
DEDUVAVE_FFI void Path_toString (juce::Path* p, char* buffer, int bufferSize);
DEDUVAVE_FFI void Path_restoreFromString (juce::Path* p, const char* text);

// ---- ColourGradient (9) ----
DEDUVAVE_FFI juce::ColourGradient* ColourGradient_new (FfiColour colour1, float x1, float y1, FfiColour colour2, float x2, float y2, bool isRadial);
DEDUVAVE_FFI void ColourGradient_delete (juce::ColourGradient* gradient);
DEDUVAVE_FFI int ColourGradient_addColour (juce::ColourGradient* gradient, double proportionAlongGradient, FfiColour colour);
DEDUVAVE_FFI void ColourGradient_removeColour (juce::ColourGradient* gradient, int index);
DEDUVAVE_FFI int ColourGradient_getNumColours (juce::ColourGradient* gradient);
DEDUVAVE_FFI FfiColour ColourGradient_getColour (juce::ColourGradient* gradient, int index);
DEDUVAVE_FFI void ColourGradient_setColour (juce::ColourGradient* gradient, int index, FfiColour colour);
DEDUVAVE_FFI FfiColour ColourGradient_getColourAtPosition (juce::ColourGradient* gradient, double position);
DEDUVAVE_FFI void ColourGradient_multiplyOpacity (juce::ColourGradient* gradient, float multiplier);

// ---- FillType (4), Font (2), Image (4), ImageFileFormat (1) ----
DEDUVAVE_FFI juce::FillType* FillType_new (FfiColour colour);
DEDUVAVE_FFI juce::FillType* FillType_new2 (juce::ColourGradient* gradient);
DEDUVAVE_FFI void FillType_setOpacity (juce::FillType* fill, float opacity);
DEDUVAVE_FFI void FillType_delete (juce::FillType* fill);
DEDUVAVE_FFI juce::Font* Font_new (const char* typefaceName, float height, int styleFlags, bool hinted);
DEDUVAVE_FFI void Font_delete (juce::Font* font);
DEDUVAVE_FFI juce::Image* Image_new();
DEDUVAVE_FFI juce::Image* Image_new2 (int pixelFormat, int width, int height, bool clearImage);
DEDUVAVE_FFI bool Image_isValid (juce::Image* image);
DEDUVAVE_FFI void Image_delete (juce::Image* image);
DEDUVAVE_FFI juce::Image* ImageFileFormat_loadFrom2 (const char* path);

// ---- Component (6) ----
DEDUVAVE_FFI int Component_getWidth (juce::Component* c);
DEDUVAVE_FFI int Component_getHeight (juce::Component* c);
DEDUVAVE_FFI juce::Image* Component_createComponentSnapshot (juce::Component* c, FfiRect areaToGrab, bool clipImageToComponentBounds, float scaleFactor);
DEDUVAVE_FFI void Component_repaint (juce::Component* c);
DEDUVAVE_FFI void Component_repaint2 (juce::Component* c, int x, int y, int w, int h);
DEDUVAVE_FFI void Component_repaint3 (juce::Component* c, FfiRect area);

// ---- AudioFormatReader (3), LagrangeInterpolator (2), MidiBuffer (3), singles (2) ----
DEDUVAVE_FFI FfiReader AudioFormatReader_new (const char* path);
DEDUVAVE_FFI bool AudioFormatReader_read (FfiReader reader, int** destSamples, int numDestChannels, std::int64_t startSampleInSource,
                                          int numSamplesToRead, bool fillLeftoverChannelsWithCopies);
DEDUVAVE_FFI void AudioFormatReader_delete (FfiReader reader);
DEDUVAVE_FFI FfiInterpolator LagrangeInterpolator_create();
DEDUVAVE_FFI int LagrangeInterpolator_process (FfiInterpolator* state, double speedRatio, const float* inputSamples, float* outputSamples,
                                               int numOutputSamplesToProduce);
DEDUVAVE_FFI juce::uint8* MidiBuffer_getDataPointer (juce::MidiBuffer* buffer);
DEDUVAVE_FFI int MidiBuffer_getDataSize (juce::MidiBuffer* buffer);
/** Sets the byte count (added bytes are zero). For the buffer of a ScopedMidiRoom in scope: only
    within the room, and the storage never changes, so a script on the audio thread never
    allocates through it. */
DEDUVAVE_FFI void MidiBuffer_resizeData (juce::MidiBuffer* buffer, int newSize);
DEDUVAVE_FFI FfiColour Colours_findColourForName (const char* name);
DEDUVAVE_FFI bool AudioPlayHead_getCurrentPosition (juce::AudioPlayHead* playHead, FfiPosition* result);

} // namespace deduvave
