/*
 * Gives scripts a C interface to JUCE drawing, paths, fonts, images, components, audio file
 * readers, MIDI data and the play head, plus a resampler of its own. Calls arrive with plain
 * records, numbers and C strings; small converters turn these into JUCE values, and results go
 * back as records or as heap objects that the caller frees with the matching delete function.
 * Files are opened through the host of the calling script. Calls that touch components first ask
 * ScriptRepaints whether they run for a script off the message thread, and then go through it
 * instead of the component.
 */
#include "scripting/lua/ScriptExports.h"

#include "scripting/lua/LuaLink.h"
#include "scripting/lua/RizeviderDir.h"
#include "scripting/lua/ScriptRepaints.h"

#include <cmath>
#include <cstring>
#include <optional>

namespace deduvave
{
namespace
{
    // The number is taken as 0xAARRGGBB, so 0xff00ff00 is opaque green and 0x00ff0000 is
    // invisible, since its alpha is zero.
    juce::Colour colourOf (FfiColour argb) noexcept                 { return juce::Colour ((juce::uint32) argb); }
    juce::Rectangle<int> rectOf (FfiRect r) noexcept               { return { r.x, r.y, r.w, r.h }; }
    juce::Rectangle<float> rectOf (FfiRectFloat r) noexcept        { return { r.x, r.y, r.w, r.h }; }
    juce::Point<float> pointOf (FfiPoint p) noexcept               { return { p.x, p.y }; }
    juce::Line<float> lineOf (FfiLine l) noexcept                  { return { l.x1, l.y1, l.x2, l.y2 }; }
    FfiRect recordOf (juce::Rectangle<int> r) noexcept             { return { r.getX(), r.getY(), r.getWidth(), r.getHeight() }; }
    FfiRectFloat recordOf (juce::Rectangle<float> r) noexcept      { return { r.getX(), r.getY(), r.getWidth(), r.getHeight() }; }
    FfiPoint recordOf (juce::Point<float> p) noexcept              { return { p.x, p.y }; }
    FfiLine recordOf (juce::Line<float> l) noexcept                { return { l.getStartX(), l.getStartY(), l.getEndX(), l.getEndY() }; }
    // The six numbers go row by row, the x row first. ScriptExports::toTransform reads them back
    // in the same order, so the two must be changed together.
    FfiTransform recordOf (const juce::AffineTransform& t) noexcept { return { t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12 }; }
    juce::Justification justificationOf (FfiJustification flags) noexcept { return juce::Justification (flags); }
    // A null pointer becomes an empty string, so callers need one test for both. The bytes are
    // read as UTF-8.
    juce::String textOf (const char* text)                         { return text != nullptr ? juce::String::fromUTF8 (text) : juce::String(); }

    // Script numbers are mapped by comparison instead of being cast to the JUCE enums, so an
    // unexpected value still gives a real style: a jointStyle of 7 is mitered and an endCapStyle
    // of -1 is butt.
    juce::PathStrokeType strokeOf (FfiStroke s) noexcept
    {
        const auto joint = s.jointStyle == 1 ? juce::PathStrokeType::curved
                         : s.jointStyle == 2 ? juce::PathStrokeType::beveled : juce::PathStrokeType::mitered;
        const auto cap = s.endCapStyle == 1 ? juce::PathStrokeType::square
                       : s.endCapStyle == 2 ? juce::PathStrokeType::rounded : juce::PathStrokeType::butt;
        return { s.thickness, joint, cap };
    }

    /** On the message thread a repaint at once; from a script's call on another thread (the
        audio thread's plugin_processBlock) handed over to the message thread, which repaints on
        its next frame what is still there, without allocating, waiting or touching the component. */
    void repaintFor (juce::Component* c, std::optional<juce::Rectangle<int>> area) noexcept
    {
        // A script may pass no component at all; this is settled before the three cases below, so
        // both the direct repaint and the handed-over request get a pointer that is not null.
        if (c == nullptr)
            return;
        // This question comes before the MessageManager one because it is answered without that
        // class's lock, which a call from the audio thread must not wait for.
        if (auto* repaints = ScriptRepaints::getCurrentOffMessageThread())
            repaints->request (c, area);
        else if (juce::MessageManager::existsAndIsCurrentThread())
            area.has_value() ? c->repaint (*area) : c->repaint();
        else
            ScriptRepaints::countUnrouted();   // no script's call on this thread: nothing safe to touch
    }

    // The five-point Lagrange polynomial through the last samples (oldest first), at `offset`
    // past the third of them.
    float lagrangeValueAt (const float* s, float offset) noexcept
    {
        // The samples sit at positions -2, -1, 0, 1 and 2, so s[2] is at offset 0 and s[3] at
        // offset 1. At offset 0 each other term has a zero factor and the result is s[2]. For
        // samples 0, 1, 2, 3, 4 and offset 0.5 the result is 2.5. The caller must supply five
        // readable samples.
        float result = 0.0f;
        for (int k = 0; k < 5; ++k)
        {
            float term = s[k];
            // The factors for sample k make its term zero at the four other positions and leave it
            // unchanged at its own. Skipping j == k also keeps the division away from zero.
            for (int j = 0; j < 5; ++j)
                if (j != k)
                    term *= ((float) (j - 2) - offset) * (1.0f / (float) (j - k));
            result += term;
        }
        return result;
    }

    /** A script's media file: in the Lua folder (an absolute path names itself). */
    juce::File luaFolderFile (const juce::String& path)
    {
        return RizeviderDir::Instance().folder.getChildFile (path);
    }

    /** What a script's call refused of a file it named (a pipe, a device, a file beyond its
        kind's limit) is told in its log, naming the call ("ImageFileFormat_loadFrom2 ("x.png"):
        The picture file ... is a pipe, ..."). A missing file is the script's to find out, from
        what it gets back. */
    void tellRefusal (const char* function, const juce::String& name, const juce::File& file, const juce::Result& outcome)
    {
        if (outcome.failed() && file.exists())
            LuaLink::tellCallingScript (juce::String (function) + " (\"" + name + "\"): " + outcome.getErrorMessage());
    }
}

void ScriptExports::keepLinked() noexcept
{
    // The address escapes into a volatile, so the object file with every export is linked.
    static void* volatile anchor = nullptr;
    anchor = reinterpret_cast<void*> (&Graphics_new);
    (void) anchor;
}

// Made by the linker around the sections the exports are put in (none where nothing is).
extern "C" const char __start_deduvave_script_exports[] __attribute__ ((weak));
extern "C" const char __stop_deduvave_script_exports[] __attribute__ ((weak));
extern "C" const char __start_deduvave_script_data[] __attribute__ ((weak));
extern "C" const char __stop_deduvave_script_data[] __attribute__ ((weak));

// Tells whether an address lies inside one of the two linker sections that hold exported functions
// and exported data. The ranges include their start but not their stop: for a section from 0x1000
// to 0x1400, 0x13ff is inside and 0x1400 is not. When a section does not exist its weak symbols
// are both null, and since no address is below zero, the test for it is false.
bool ScriptExports::isExport (const void* address) noexcept
{
    // Compared as integers, because ordering pointers that belong to different objects has no
    // defined result in C++.
    const auto at = reinterpret_cast<std::uintptr_t> (address);
    const auto within = [at] (const char* start, const char* stop)
    {
        return at >= reinterpret_cast<std::uintptr_t> (start) && at < reinterpret_cast<std::uintptr_t> (stop);
    };
    return within (__start_deduvave_script_exports, __stop_deduvave_script_exports)
        || within (__start_deduvave_script_data, __stop_deduvave_script_data);
}

// The counterpart of recordOf for transforms: a point's new x is mat00 * x + mat01 * y + mat02,
// and the second row gives y in the same way. The field order here must stay that of the record.
juce::AffineTransform ScriptExports::toTransform (const FfiTransform& t) noexcept
{
    return { t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12 };
}

} // namespace deduvave

// The exported functions: C linkage, so these definitions are the ones declared in the header.
namespace deduvave
{
using ScriptExports::toTransform;

// C linkage has no overloading, so the variants of one JUCE method need separate names, which is
// what the number suffixes are for. Where a function does not test its object pointer, the caller
// must pass a live object.
extern "C"
{

//==============================================================================
// Graphics
juce::Graphics* Graphics_new (juce::Image* image)
{
    // An image without pixels has nothing to draw on. The context shares the image's pixels, so
    // they stay while it draws even if the script deletes its image object first.
    if (image == nullptr || ! image->isValid())
        return nullptr;
    return new juce::Graphics (*image);
}

// Pairs with Graphics_new. Null is accepted, because delete ignores it; the same holds for the
// other plain delete functions below.
void Graphics_delete (juce::Graphics* g)                                    { delete g; }
// The transform is combined with those already in force and stays until a saved state is restored,
// so scripts that need it for one drawing step put it between Graphics_saveState and
// Graphics_restoreState.
void Graphics_addTransform (juce::Graphics* g, FfiTransform t)              { g->addTransform (toTransform (t)); }
// Drawing after this call goes into a separate layer, which is blended in at the given opacity
// when Graphics_endTransparencyLayer is called. The two calls must be balanced.
void Graphics_beginTransparencyLayer (juce::Graphics* g, float opacity)     { g->beginTransparencyLayer (opacity); }
void Graphics_endTransparencyLayer (juce::Graphics* g)                      { g->endTransparencyLayer(); }
bool Graphics_clipRegionIntersects (juce::Graphics* g, FfiRect area)        { return g->clipRegionIntersects (rectOf (area)); }
void Graphics_excludeClipRegion (juce::Graphics* g, FfiRect area)           { g->excludeClipRegion (rectOf (area)); }
// The answer is whether anything of the clip region is left, so a script can skip its drawing on
// false. The clip can only shrink this way; restoring a saved state brings the earlier one back.
bool Graphics_reduceClipRegion (juce::Graphics* g, int x, int y, int w, int h) { return g->reduceClipRegion (x, y, w, h); }
bool Graphics_reduceClipRegion2 (juce::Graphics* g, FfiRect area)           { return g->reduceClipRegion (rectOf (area)); }
bool Graphics_reduceClipRegion4 (juce::Graphics* g, juce::Path* path, FfiTransform t) { return g->reduceClipRegion (*path, toTransform (t)); }
bool Graphics_reduceClipRegion5 (juce::Graphics* g, juce::Image* image, FfiTransform t) { return g->reduceClipRegion (*image, toTransform (t)); }
FfiRect Graphics_getClipBounds (juce::Graphics* g)                          { return recordOf (g->getClipBounds()); }
bool Graphics_isClipEmpty (juce::Graphics* g)                               { return g->isClipEmpty(); }
bool Graphics_isVectorDevice (juce::Graphics* g)                            { return g->isVectorDevice(); }
// States form a stack: each save needs one restore, and clip, transform, colour and font go back
// together.
void Graphics_saveState (juce::Graphics* g)                                 { g->saveState(); }
void Graphics_restoreState (juce::Graphics* g)                              { g->restoreState(); }
void Graphics_resetToDefaultState (juce::Graphics* g)                       { g->resetToDefaultState(); }
void Graphics_setColour (juce::Graphics* g, FfiColour colour)               { g->setColour (colourOf (colour)); }
void Graphics_setOpacity (juce::Graphics* g, float opacity)                 { g->setOpacity (opacity); }
void Graphics_setFillType (juce::Graphics* g, juce::FillType* fill)         { g->setFillType (*fill); }
void Graphics_setGradientFill (juce::Graphics* g, juce::ColourGradient* gradient) { g->setGradientFill (*gradient); }
void Graphics_setTiledImageFill (juce::Graphics* g, juce::Image* image, int anchorX, int anchorY, float opacity)
{
    g->setTiledImageFill (*image, anchorX, anchorY, opacity);
}
void Graphics_setFont (juce::Graphics* g, juce::Font* font)                 { g->setFont (*font); }
void Graphics_setFont2 (juce::Graphics* g, float height)                    { g->setFont (height); }
// Hands out a new copy that the caller must free with Font_delete. Changing or deleting it leaves
// the context's own font as it was.
juce::Font* Graphics_getCurrentFont (juce::Graphics* g)                     { return new juce::Font (g->getCurrentFont()); }
void Graphics_setImageResamplingQuality (juce::Graphics* g, int quality)
{
    // Any integer lands on a valid quality: 0 and below is low, 1 is medium, 2 and above is high.
    g->setImageResamplingQuality (quality <= 0 ? juce::Graphics::lowResamplingQuality
                                  : quality == 1 ? juce::Graphics::mediumResamplingQuality : juce::Graphics::highResamplingQuality);
}
// The new origin is counted from the current one, so two calls with (10, 0) move it by 20 in all.
void Graphics_setOrigin (juce::Graphics* g, FfiPointInt origin)             { g->setOrigin ({ origin.x, origin.y }); }
void Graphics_setOrigin2 (juce::Graphics* g, int x, int y)                  { g->setOrigin (x, y); }
void Graphics_fillAll (juce::Graphics* g)                                   { g->fillAll(); }
void Graphics_fillAll2 (juce::Graphics* g, FfiColour colour)                { g->fillAll (colourOf (colour)); }
void Graphics_fillRect (juce::Graphics* g, FfiRect area)                    { g->fillRect (rectOf (area)); }
void Graphics_fillRect2 (juce::Graphics* g, FfiRectFloat area)              { g->fillRect (rectOf (area)); }
void Graphics_fillRect3 (juce::Graphics* g, int x, int y, int w, int h)     { g->fillRect (x, y, w, h); }
void Graphics_fillRect4 (juce::Graphics* g, float x, float y, float w, float h) { g->fillRect (x, y, w, h); }
void Graphics_fillRoundedRectangle (juce::Graphics* g, float x, float y, float w, float h, float cornerSize)
{
    g->fillRoundedRectangle (x, y, w, h, cornerSize);
}
void Graphics_fillRoundedRectangle2 (juce::Graphics* g, FfiRectFloat area, float cornerSize) { g->fillRoundedRectangle (rectOf (area), cornerSize); }
void Graphics_fillCheckerBoard (juce::Graphics* g, FfiRectFloat area, int checkWidth, int checkHeight, FfiColour colour1, FfiColour colour2)
{
    // A check of no size would never end the pattern.
    if (checkWidth > 0 && checkHeight > 0)
        g->fillCheckerBoard (rectOf (area), (float) checkWidth, (float) checkHeight, colourOf (colour1), colourOf (colour2));
}
void Graphics_fillEllipse (juce::Graphics* g, float x, float y, float w, float h) { g->fillEllipse (x, y, w, h); }
void Graphics_fillEllipse2 (juce::Graphics* g, FfiRectFloat area)           { g->fillEllipse (rectOf (area)); }
void Graphics_fillPath (juce::Graphics* g, juce::Path* path, FfiTransform t) { g->fillPath (*path, toTransform (t)); }
void Graphics_strokePath (juce::Graphics* g, juce::Path* path, FfiStroke stroke, FfiTransform t)
{
    g->strokePath (*path, strokeOf (stroke), toTransform (t));
}
void Graphics_drawRect (juce::Graphics* g, int x, int y, int w, int h, int lineThickness) { g->drawRect (x, y, w, h, lineThickness); }
void Graphics_drawRect2 (juce::Graphics* g, float x, float y, float w, float h, float lineThickness) { g->drawRect (x, y, w, h, lineThickness); }
void Graphics_drawRect3 (juce::Graphics* g, FfiRect area, int lineThickness) { g->drawRect (rectOf (area), lineThickness); }
void Graphics_drawRect4 (juce::Graphics* g, FfiRectFloat area, float lineThickness) { g->drawRect (rectOf (area), lineThickness); }
void Graphics_drawRoundedRectangle (juce::Graphics* g, float x, float y, float w, float h, float cornerSize, float lineThickness)
{
    g->drawRoundedRectangle (x, y, w, h, cornerSize, lineThickness);
}
void Graphics_drawRoundedRectangle2 (juce::Graphics* g, FfiRectFloat area, float cornerSize, float lineThickness)
{
    g->drawRoundedRectangle (rectOf (area), cornerSize, lineThickness);
}
void Graphics_drawEllipse (juce::Graphics* g, float x, float y, float w, float h, float lineThickness) { g->drawEllipse (x, y, w, h, lineThickness); }
void Graphics_drawLine (juce::Graphics* g, float x1, float y1, float x2, float y2) { g->drawLine (x1, y1, x2, y2); }
void Graphics_drawLine2 (juce::Graphics* g, float x1, float y1, float x2, float y2, float lineThickness) { g->drawLine (x1, y1, x2, y2, lineThickness); }
void Graphics_drawLine3 (juce::Graphics* g, FfiLine line)                   { g->drawLine (lineOf (line)); }
void Graphics_drawLine4 (juce::Graphics* g, FfiLine line, float lineThickness) { g->drawLine (lineOf (line), lineThickness); }
void Graphics_drawHorizontalLine (juce::Graphics* g, int y, float left, float right)
{
    // An empty or reversed span draws nothing, so left 20 with right 5 is ignored instead of
    // becoming a negative width. A NaN at either end also fails the comparison.
    if (left < right)
        g->drawHorizontalLine (y, left, right);
}
void Graphics_drawVerticalLine (juce::Graphics* g, int x, float top, float bottom)
{
    // The same rule as for horizontal lines: top must be above bottom, or nothing is drawn.
    if (top < bottom)
        g->drawVerticalLine (x, top, bottom);
}
void Graphics_drawDashedLine (juce::Graphics* g, FfiLine line, const float* dashLengths, int numDashLengths, float lineThickness, int dashIndexToStartFrom)
{
    // Dashes of no length (or none at all) would never reach the line's end.
    if (dashLengths == nullptr || numDashLengths <= 0)
        return;
    // One bad entry drops the whole line: with lengths 4 and 0 nothing is drawn. The test is
    // written as a negated "greater than zero" so that NaN, which fails every ordering comparison,
    // is turned away too; isfinite handles infinity.
    for (int i = 0; i < numDashLengths; ++i)
        if (! (dashLengths[i] > 0.0f && std::isfinite (dashLengths[i])))
            return;
    // The starting index is clamped into the array, since it is used to read from it: with three
    // lengths, a start of 7 becomes 2 and a start of -1 becomes 0.
    g->drawDashedLine (lineOf (line), dashLengths, numDashLengths, lineThickness,
                       juce::jlimit (0, numDashLengths - 1, dashIndexToStartFrom));
}
void Graphics_drawArrow (juce::Graphics* g, FfiLine line, float lineThickness, float arrowheadWidth, float arrowheadLength)
{
    g->drawArrow (lineOf (line), lineThickness, arrowheadWidth, arrowheadLength);
}
void Graphics_drawImage (juce::Graphics* g, juce::Image* image, int destX, int destY, int destW, int destH,
                         int srcX, int srcY, int srcW, int srcH, bool fillAlphaChannelWithCurrentBrush)
{
    g->drawImage (*image, destX, destY, destW, destH, srcX, srcY, srcW, srcH, fillAlphaChannelWithCurrentBrush);
}
void Graphics_drawImageAt (juce::Graphics* g, juce::Image* image, int x, int y, bool fillAlphaChannelWithCurrentBrush)
{
    g->drawImageAt (*image, x, y, fillAlphaChannelWithCurrentBrush);
}
void Graphics_drawImageTransformed (juce::Graphics* g, juce::Image* image, FfiTransform t, bool fillAlphaChannelWithCurrentBrush)
{
    g->drawImageTransformed (*image, toTransform (t), fillAlphaChannelWithCurrentBrush);
}
void Graphics_drawImageWithin (juce::Graphics* g, juce::Image* image, int x, int y, int w, int h, FfiPlacement placement,
                               bool fillAlphaChannelWithCurrentBrush)
{
    g->drawImageWithin (*image, x, y, w, h, juce::RectanglePlacement (placement), fillAlphaChannelWithCurrentBrush);
}
void Graphics_drawSingleLineText (juce::Graphics* g, const char* text, int startX, int baselineY, FfiJustification justification)
{
    g->drawSingleLineText (textOf (text), startX, baselineY, justificationOf (justification));
}
void Graphics_drawMultiLineText (juce::Graphics* g, const char* text, int startX, int baselineY, int maximumLineWidth)
{
    g->drawMultiLineText (textOf (text), startX, baselineY, maximumLineWidth);
}
void Graphics_drawText (juce::Graphics* g, const char* text, int x, int y, int w, int h, FfiJustification justification, bool useEllipsesIfTooBig)
{
    // The integer area is converted to floats so that this variant and Graphics_drawText2 end in
    // the same JUCE overload and place text alike.
    g->drawText (textOf (text), juce::Rectangle<int> (x, y, w, h).toFloat(), justificationOf (justification), useEllipsesIfTooBig);
}
void Graphics_drawText2 (juce::Graphics* g, const char* text, FfiRect area, FfiJustification justification, bool useEllipsesIfTooBig)
{
    g->drawText (textOf (text), rectOf (area).toFloat(), justificationOf (justification), useEllipsesIfTooBig);
}
void Graphics_drawFittedText (juce::Graphics* g, const char* text, int x, int y, int w, int h, FfiJustification justification,
                              int maximumNumberOfLines, float minimumHorizontalScale)
{
    g->drawFittedText (textOf (text), x, y, w, h, justificationOf (justification), maximumNumberOfLines, minimumHorizontalScale);
}
void Graphics_drawFittedText2 (juce::Graphics* g, const char* text, FfiRect area, FfiJustification justification,
                               int maximumNumberOfLines, float minimumHorizontalScale)
{
    g->drawFittedText (textOf (text), rectOf (area), justificationOf (justification), maximumNumberOfLines, minimumHorizontalScale);
}

//==============================================================================
// Path
juce::Path* Path_new()                                                      { return new juce::Path(); }
// Also frees what Path_createPathWithRoundedCorners returns.
void Path_delete (juce::Path* p)                                            { delete p; }
void Path_clear (juce::Path* p)                                             { p->clear(); }
void Path_startNewSubPath (juce::Path* p, float x, float y)                 { p->startNewSubPath (x, y); }
void Path_startNewSubPath2 (juce::Path* p, FfiPoint start)                  { p->startNewSubPath (pointOf (start)); }
void Path_lineTo (juce::Path* p, float x, float y)                          { p->lineTo (x, y); }
void Path_lineTo2 (juce::Path* p, FfiPoint end)                             { p->lineTo (pointOf (end)); }
void Path_quadraticTo (juce::Path* p, float controlX, float controlY, float endX, float endY) { p->quadraticTo (controlX, controlY, endX, endY); }
void Path_quadraticTo2 (juce::Path* p, FfiPoint control, FfiPoint end)      { p->quadraticTo (pointOf (control), pointOf (end)); }
void Path_cubicTo (juce::Path* p, float c1X, float c1Y, float c2X, float c2Y, float endX, float endY) { p->cubicTo (c1X, c1Y, c2X, c2Y, endX, endY); }
void Path_cubicTo2 (juce::Path* p, FfiPoint c1, FfiPoint c2, FfiPoint end)  { p->cubicTo (pointOf (c1), pointOf (c2), pointOf (end)); }
void Path_closeSubPath (juce::Path* p)                                      { p->closeSubPath(); }
void Path_addRectangle (juce::Path* p, float x, float y, float w, float h)  { p->addRectangle (x, y, w, h); }
void Path_addRectangle2 (juce::Path* p, FfiRectFloat area)                  { p->addRectangle (rectOf (area)); }
void Path_addRoundedRectangle2 (juce::Path* p, float x, float y, float w, float h, float cornerSize) { p->addRoundedRectangle (x, y, w, h, cornerSize); }
void Path_addRoundedRectangle3 (juce::Path* p, float x, float y, float w, float h, float cornerSizeX, float cornerSizeY)
{
    p->addRoundedRectangle (x, y, w, h, cornerSizeX, cornerSizeY);
}
void Path_addRoundedRectangle4 (juce::Path* p, float x, float y, float w, float h, float cornerSizeX, float cornerSizeY,
                                bool curveTopLeft, bool curveTopRight, bool curveBottomLeft, bool curveBottomRight)
{
    p->addRoundedRectangle (x, y, w, h, cornerSizeX, cornerSizeY, curveTopLeft, curveTopRight, curveBottomLeft, curveBottomRight);
}
void Path_addRoundedRectangle5 (juce::Path* p, FfiRectFloat area, float cornerSizeX, float cornerSizeY)
{
    p->addRoundedRectangle (rectOf (area), cornerSizeX, cornerSizeY);
}
void Path_addRoundedRectangle6 (juce::Path* p, FfiRectFloat area, float cornerSize) { p->addRoundedRectangle (rectOf (area), cornerSize); }
void Path_addTriangle (juce::Path* p, float x1, float y1, float x2, float y2, float x3, float y3) { p->addTriangle (x1, y1, x2, y2, x3, y3); }
void Path_addQuadrilateral (juce::Path* p, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4)
{
    p->addQuadrilateral (x1, y1, x2, y2, x3, y3, x4, y4);
}
void Path_addEllipse (juce::Path* p, float x, float y, float w, float h)    { p->addEllipse (x, y, w, h); }
void Path_addArc (juce::Path* p, float x, float y, float w, float h, float fromRadians, float toRadians, bool startAsNewSubPath)
{
    p->addArc (x, y, w, h, fromRadians, toRadians, startAsNewSubPath);
}
void Path_addCentredArc (juce::Path* p, float centreX, float centreY, float radiusX, float radiusY, float rotationOfEllipse,
                         float fromRadians, float toRadians, bool startAsNewSubPath)
{
    p->addCentredArc (centreX, centreY, radiusX, radiusY, rotationOfEllipse, fromRadians, toRadians, startAsNewSubPath);
}
void Path_addPieSegment (juce::Path* p, float x, float y, float w, float h, float fromRadians, float toRadians, float innerCircleProportionalSize)
{
    p->addPieSegment (x, y, w, h, fromRadians, toRadians, innerCircleProportionalSize);
}
void Path_addLineSegment (juce::Path* p, FfiLine line, float lineThickness) { p->addLineSegment (lineOf (line), lineThickness); }
void Path_addArrow (juce::Path* p, FfiLine line, float lineThickness, float arrowheadWidth, float arrowheadLength)
{
    p->addArrow (lineOf (line), lineThickness, arrowheadWidth, arrowheadLength);
}
void Path_addPolygon (juce::Path* p, FfiPoint centre, int numberOfSides, float radius, float startAngle)
{
    // Two sides are the fewest accepted; with fewer the path is left unchanged.
    if (numberOfSides >= 2)
        p->addPolygon (pointOf (centre), numberOfSides, radius, startAngle);
}
void Path_addStar (juce::Path* p, FfiPoint centre, int numberOfPoints, float innerRadius, float outerRadius, float startAngle)
{
    // As for polygons, fewer than two points add nothing to the path.
    if (numberOfPoints >= 2)
        p->addStar (pointOf (centre), numberOfPoints, innerRadius, outerRadius, startAngle);
}
void Path_addBubble (juce::Path* p, FfiRectFloat bodyArea, FfiRectFloat maximumArea, FfiPoint arrowTip, float cornerSize, float arrowBaseWidth)
{
    p->addBubble (rectOf (bodyArea), rectOf (maximumArea), pointOf (arrowTip), cornerSize, arrowBaseWidth);
}
void Path_addPath (juce::Path* p, juce::Path* other)                        { p->addPath (*other); }
void Path_addPath2 (juce::Path* p, juce::Path* other, FfiTransform t)       { p->addPath (*other, toTransform (t)); }
void Path_applyTransform (juce::Path* p, FfiTransform t)                    { p->applyTransform (toTransform (t)); }
void Path_scaleToFit (juce::Path* p, float x, float y, float w, float h, bool preserveProportions) { p->scaleToFit (x, y, w, h, preserveProportions); }
FfiTransform Path_getTransformToScaleToFit (juce::Path* p, float x, float y, float w, float h, bool preserveProportions, FfiJustification justification)
{
    return recordOf (p->getTransformToScaleToFit (x, y, w, h, preserveProportions, justificationOf (justification)));
}
FfiTransform Path_getTransformToScaleToFit2 (juce::Path* p, FfiRectFloat area, bool preserveProportions, FfiJustification justification)
{
    return recordOf (p->getTransformToScaleToFit (rectOf (area), preserveProportions, justificationOf (justification)));
}
FfiRectFloat Path_getBounds (juce::Path* p)                                 { return recordOf (p->getBounds()); }
FfiRectFloat Path_getBoundsTransformed (juce::Path* p, FfiTransform t)      { return recordOf (p->getBoundsTransformed (toTransform (t))); }
FfiPoint Path_getCurrentPosition (juce::Path* p)                            { return recordOf (p->getCurrentPosition()); }
bool Path_contains (juce::Path* p, float x, float y, float tolerance)       { return p->contains (x, y, tolerance); }
bool Path_contains2 (juce::Path* p, FfiPoint point, float tolerance)        { return p->contains (pointOf (point), tolerance); }
bool Path_intersectsLine (juce::Path* p, FfiLine line, float tolerance)     { return p->intersectsLine (lineOf (line), tolerance); }
FfiLine Path_getClippedLine (juce::Path* p, FfiLine line, bool keepSectionOutsidePath)
{
    return recordOf (p->getClippedLine (lineOf (line), keepSectionOutsidePath));
}
// Curves are measured as short straight pieces, with 0.6 as the tolerance. Path_getPointAlongPath
// and Path_getNearestPoint use the same value, so a length from one call can be used as a distance
// in another. Lengths are taken after the transform: a line of length 10 scaled by 2 measures 20.
float Path_getLength (juce::Path* p, FfiTransform t)                        { return p->getLength (toTransform (t), 0.6f); }
FfiPoint Path_getPointAlongPath (juce::Path* p, float distanceFromStart, FfiTransform t)
{
    return recordOf (p->getPointAlongPath (distanceFromStart, toTransform (t), 0.6f));
}
float Path_getNearestPoint (juce::Path* p, FfiPoint target, FfiPoint* pointOnPath, FfiTransform t)
{
    juce::Point<float> nearest;
    // The returned number is the distance along the path from its start to the nearest point, not
    // the distance from the target. For a line from (0, 0) to (100, 0) and the target (30, 40),
    // the point is (30, 0) and the result is 30.
    const auto distance = p->getNearestPoint (pointOf (target), nearest, toTransform (t), 0.6f);
    // The point is optional: a script that needs just the distance may pass null.
    if (pointOnPath != nullptr)
        *pointOnPath = recordOf (nearest);
    return distance;
}
// The original path is not changed; the rounded one is a new object that the caller owns.
juce::Path* Path_createPathWithRoundedCorners (juce::Path* p, float cornerRadius) { return new juce::Path (p->createPathWithRoundedCorners (cornerRadius)); }
bool Path_isUsingNonZeroWinding (juce::Path* p)                             { return p->isUsingNonZeroWinding(); }
void Path_setUsingNonZeroWinding (juce::Path* p, bool isNonZero)            { p->setUsingNonZeroWinding (isNonZero); }
// Writes the path's text form into the caller's buffer, where bufferSize counts the closing NUL as
// well. Without a buffer, or with a size of zero or less, nothing is written. Text that does not
// fit is cut.
void Path_toString (juce::Path* p, char* buffer, int bufferSize)
{
    if (buffer == nullptr || bufferSize <= 0)
        return;
    const auto text = p->toString();
    // Cut at a character boundary, leaving room for the NUL.
    int length = (int) text.getNumBytesAsUTF8();
    if (length > bufferSize - 1)
    {
        length = bufferSize - 1;
        const auto* utf8 = text.toRawUTF8();
        // If the first byte left out is a UTF-8 continuation byte (binary 10xxxxxx), the cut falls
        // inside a character, so it moves back to that character's first byte. For the bytes 61 C3
        // A9 and a bufferSize of 3, length starts at 2, sees A9 and drops to 1, sees C3 and stops,
        // so just the 61 is copied.
        while (length > 0 && (static_cast<unsigned char> (utf8[length]) & 0xc0) == 0x80)
            --length;
    }
    // The length is at most bufferSize - 1 here, which leaves a place for the NUL on the next
    // line. A buffer of one byte receives the NUL alone.
    std::memcpy (buffer, text.toRawUTF8(), (size_t) length);
    buffer[length] = 0;
}
// The path's old contents are replaced, not added to, so null or empty text leaves an empty path.
void Path_restoreFromString (juce::Path* p, const char* text)               { p->restoreFromString (textOf (text)); }

//==============================================================================
// ColourGradient
juce::ColourGradient* ColourGradient_new (FfiColour colour1, float x1, float y1, FfiColour colour2, float x2, float y2, bool isRadial)
{
    return new juce::ColourGradient (colourOf (colour1), x1, y1, colourOf (colour2), x2, y2, isRadial);
}
void ColourGradient_delete (juce::ColourGradient* gradient)                 { delete gradient; }
int ColourGradient_addColour (juce::ColourGradient* gradient, double proportionAlongGradient, FfiColour colour)
{
    // A position outside the gradient is moved to its nearer end, for example 1.5 to 1.0. The
    // result is the index at which the colour was put, and later stops move up by one.
    return gradient->addColour (juce::jlimit (0.0, 1.0, proportionAlongGradient), colourOf (colour));
}
void ColourGradient_removeColour (juce::ColourGradient* gradient, int index)
{
    // Indices from 0 to the number of colours minus one are accepted; another index leaves the
    // gradient unchanged.
    if (juce::isPositiveAndBelow (index, gradient->getNumColours()))
        gradient->removeColour (index);
}
int ColourGradient_getNumColours (juce::ColourGradient* gradient)           { return gradient->getNumColours(); }
FfiColour ColourGradient_getColour (juce::ColourGradient* gradient, int index)
{
    // An index out of range gives 0, which is transparent black. A stop that really has that
    // colour looks the same, so scripts should go by ColourGradient_getNumColours.
    return juce::isPositiveAndBelow (index, gradient->getNumColours()) ? gradient->getColour (index).getARGB() : 0u;
}
void ColourGradient_setColour (juce::ColourGradient* gradient, int index, FfiColour colour)
{
    if (juce::isPositiveAndBelow (index, gradient->getNumColours()))
        gradient->setColour (index, colourOf (colour));
}
FfiColour ColourGradient_getColourAtPosition (juce::ColourGradient* gradient, double position)
{
    return gradient->getColourAtPosition (position).getARGB();
}
void ColourGradient_multiplyOpacity (juce::ColourGradient* gradient, float multiplier) { gradient->multiplyOpacity (multiplier); }

//==============================================================================
// FillType, Font, Image
juce::FillType* FillType_new (FfiColour colour)                             { return new juce::FillType (colourOf (colour)); }
// The fill keeps its own copy of the gradient, so the script may change or delete the gradient
// afterwards.
juce::FillType* FillType_new2 (juce::ColourGradient* gradient)              { return new juce::FillType (*gradient); }
void FillType_setOpacity (juce::FillType* fill, float opacity)              { fill->setOpacity (opacity); }
void FillType_delete (juce::FillType* fill)                                 { delete fill; }

juce::Font* Font_new (const char* typefaceName, float height, int styleFlags, bool hinted)
{
    // The wish for hinting travels in the typeface name: "Sans" with hinted set becomes
    // "Sans_hinted_". Code that looks up typefaces sees that longer name, so the suffix must not
    // be changed here alone.
    auto name = textOf (typefaceName);
    if (hinted)
        name << "_hinted_";
    // Bits other than bold, italic and underlined are masked off, so stray bits in a script's
    // number do not reach the font.
    return new juce::Font (name, height, styleFlags & (juce::Font::bold | juce::Font::italic | juce::Font::underlined));
}
void Font_delete (juce::Font* font)                                         { delete font; }

juce::Image* Image_new()                                                    { return new juce::Image(); }
juce::Image* Image_new2 (int pixelFormat, int width, int height, bool clearImage)
{
    // The number is checked before it is cast to the enum. The range runs from RGB to
    // SingleChannel, so 0, the unknown format, is refused, as are sizes of zero or less. The
    // caller still gets an image object, but an empty one for which Image_isValid is false.
    const bool known = pixelFormat >= (int) juce::Image::RGB && pixelFormat <= (int) juce::Image::SingleChannel;
    if (! known || width <= 0 || height <= 0)
        return new juce::Image();
    return new juce::Image ((juce::Image::PixelFormat) pixelFormat, width, height, clearImage);
}
bool Image_isValid (juce::Image* image)                                     { return image != nullptr && image->isValid(); }
void Image_delete (juce::Image* image)                                      { delete image; }

juce::Image* ImageFileFormat_loadFrom2 (const char* path)
{
    // The object is made before anything can fail, so the script gets an image to own and delete
    // in each case: with no path, no calling host or an unreadable file it is simply empty.
    // Success is tested with Image_isValid, not by comparing with null.
    auto* image = new juce::Image();
    const auto name = textOf (path);
    // Files are opened only for a script, by its host, within the program's limits.
    if (auto* host = LuaLink::callingHost(); host != nullptr && name.isNotEmpty())
    {
        const auto file = luaFolderFile (name);
        auto outcome = juce::Result::ok();
        *image = host->readScriptPicture (file, outcome);
        // Called whatever the outcome: tellRefusal stays quiet when the outcome is good or the
        // file does not exist.
        tellRefusal ("ImageFileFormat_loadFrom2", name, file, outcome);
    }
    return image;
}

//==============================================================================
// Component
// Off the message thread a component may be deleted meanwhile: the sizes come from the table of
// the script's components, which the message thread keeps.
int Component_getWidth (juce::Component* c)
{
    // This must come before any use of c as an object. Here the pointer is passed to the table and
    // not followed, because what it points to may already be gone.
    if (auto* repaints = ScriptRepaints::getCurrentOffMessageThread())
        return repaints->widthOf (c);
    return c != nullptr ? c->getWidth() : 0;
}
int Component_getHeight (juce::Component* c)
{
    // The height follows the same order as the width: first the table when off the message thread,
    // then the component itself, with 0 for null.
    if (auto* repaints = ScriptRepaints::getCurrentOffMessageThread())
        return repaints->heightOf (c);
    return c != nullptr ? c->getHeight() : 0;
}
// Returns a new image that the caller must delete, never null. The script can tell a refused
// snapshot by Image_isValid being false.
juce::Image* Component_createComponentSnapshot (juce::Component* c, FfiRect areaToGrab, bool clipImageToComponentBounds, float scaleFactor)
{
    // Components are drawn on the message thread only; elsewhere the image stays empty (asked
    // first without the MessageManager's lock, for a script's call off the message thread).
    if (c == nullptr || ScriptRepaints::getCurrentOffMessageThread() != nullptr || ! juce::MessageManager::existsAndIsCurrentThread())
        return new juce::Image();
    return new juce::Image (c->createComponentSnapshot (rectOf (areaToGrab), clipImageToComponentBounds, scaleFactor));
}


// No area means the whole component; the two variants below name a part of it.
void Component_repaint (juce::Component* c)                                 { repaintFor (c, std::nullopt); }
void Component_repaint2 (juce::Component* c, int x, int y, int w, int h)    { repaintFor (c, juce::Rectangle<int> (x, y, w, h)); }
void Component_repaint3 (juce::Component* c, FfiRect area)                  { repaintFor (c, rectOf (area)); }

//==============================================================================
// Audio files, resampling, MIDI, names, play head
FfiReader AudioFormatReader_new (const char* path)
{
    // A zeroed record, with a null reader, is the answer for failure. The early return and the
    // loop's breaks hand it back as it is, so scripts test the reader field.
    FfiReader record {};
    const auto name = textOf (path);
    // Two places are tried: first the Lua folder, then the current working directory. With
    // "loop.wav" the second is used when the first has no such file. A folder of that name does
    // not count, as existsAsFile wants a real file.
    auto file = name.isNotEmpty() ? luaFolderFile (name) : juce::File();
    if (name.isEmpty() || ! file.existsAsFile())
        file = juce::File::getCurrentWorkingDirectory().getChildFile (name);
    auto* host = LuaLink::callingHost();   // files are opened only for a script, by its host
    // An empty name would make the file above the working directory itself, so it is turned away
    // here, before anything is opened.
    if (name.isEmpty() || host == nullptr)
        return record;

    // The manager and its formats live for this one call. What outlives it is the reader together
    // with the stream it owns.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::InputStream> stream;
    for (auto* format : formats)
    {
        // More than one format may accept the same file name, so a format that then cannot read
        // the contents does not end the search.
        if (! format->canHandleFile (file))
            continue;
        // Opened once, by the first format that takes the name, and read from the start by each.
        if (stream == nullptr)
        {
            // Opening is tried once. If the host gives no stream, asking again for the next format
            // would concern the same file and repeat the message in the script's log, so the loop
            // stops.
            auto outcome = juce::Result::ok();
            stream = host->openScriptSound (file, outcome);
            tellRefusal ("AudioFormatReader_new", name, file, outcome);
            if (stream == nullptr)
                break;
        }
        // A format that was tried before may have read part of the stream, and the next one must
        // see the header from the first byte. A stream that cannot go back ends the search.
        if (! stream->setPosition (0))
            break;
        // The reader owns the stream once it reads it; a format that cannot leaves it here.
        if (auto* reader = format->createReaderFor (stream.get(), false))
        {
            // From here the reader deletes the stream. Without the release, the unique_ptr would
            // delete it as well on return, leaving the script a reader with a dead stream. The
            // false passed to createReaderFor is the other half of this: on failure the stream
            // stays with the unique_ptr.
            stream.release();
            record.reader = reader;
            // The properties are copied into the record, so a script reads them without a further
            // call.
            record.sampleRate = reader->sampleRate;
            record.bitsPerSample = reader->bitsPerSample;
            record.lengthInSamples = reader->lengthInSamples;
            record.numChannels = reader->numChannels;
            record.usesFloatingPointData = reader->usesFloatingPointData;
            break;
        }
    }
    return record;
}

bool AudioFormatReader_read (FfiReader reader, int** destSamples, int numDestChannels, std::int64_t startSampleInSource,
                             int numSamplesToRead, bool fillLeftoverChannelsWithCopies)
{
    // A request for zero samples is let through, while a negative count, no channels or an empty
    // record gives false. destSamples must hold numDestChannels channel pointers. When the
    // record's usesFloatingPointData is set, the int buffers receive the bits of floats and must
    // be read as such.
    if (reader.reader == nullptr || destSamples == nullptr || numDestChannels <= 0 || numSamplesToRead < 0)
        return false;
    return reader.reader->read (destSamples, numDestChannels, startSampleInSource, numSamplesToRead, fillLeftoverChannelsWithCopies);
}

// Closes the file too, since the reader owns its stream. The record comes by value, so the
// script's copy still holds the old pointer and must not be used or deleted again.
void AudioFormatReader_delete (FfiReader reader)                            { delete reader.reader; }

FfiInterpolator LagrangeInterpolator_create()
{
    FfiInterpolator state {};
    // A position of 1.0 means that one input sample is due, so the first call takes a sample
    // before it produces any output. It is also the value the straight copy in
    // LagrangeInterpolator_process looks for. The five remembered samples start as zeros.
    state.subSamplePos = 1.0;
    return state;
}


// Resamples a block and returns how many input samples it took, which is how far the caller must
// move its input for the next call. speedRatio is input samples per output sample. From a fresh
// state with ratio 2, three outputs take 1 + 2 + 2 = 5 inputs; with ratio 0.5 they take 2. The
// input must hold that many, as no length is passed to check against.
int LagrangeInterpolator_process (FfiInterpolator* state, double speedRatio, const float* inputSamples, float* outputSamples,
                                  int numOutputSamplesToProduce)
{
    if (state == nullptr || inputSamples == nullptr || outputSamples == nullptr || numOutputSamplesToProduce <= 0)
        return 0;

    auto* last = state->lastInputSamples;
    auto push = [last] (float sample)
    {
        // Drops the oldest sample and appends the newest at index 4. The two ranges overlap, so
        // this has to be memmove and not memcpy.
        std::memmove (last, last + 1, 4 * sizeof (float));
        last[4] = sample;
    };

    int used = 0;
    // At equal rates with no fraction pending, input is copied straight through. The position
    // stays at 1.0, so the next block at ratio 1 comes here again. Input and output must not
    // overlap, because memcpy is used.
    if (speedRatio == 1.0 && state->subSamplePos == 1.0)
    {
        std::memcpy (outputSamples, inputSamples, (size_t) numOutputSamplesToProduce * sizeof (float));
        // The history is kept up to date although it was not needed, so that a later change of
        // ratio goes on from real samples. Five are enough: a block of 8 pushes indices 3 to 7,
        // and a block of 3 pushes its three and keeps the two newest from before.
        for (int i = juce::jmax (0, numOutputSamplesToProduce - 5); i < numOutputSamplesToProduce; ++i)
            push (inputSamples[i]);
        return numOutputSamplesToProduce;
    }

    auto pos = state->subSamplePos;
    for (int i = 0; i < numOutputSamplesToProduce; ++i)
    {
        // Takes one input sample for each whole step that is due. With a positive ratio this
        // leaves pos from 0 up to but not including 1, the range between the third and fourth
        // remembered samples. Output therefore trails the newest input by between one and two
        // samples.
        while (pos >= 1.0)
        {
            push (inputSamples[used++]);
            pos -= 1.0;
        }
        outputSamples[i] = lagrangeValueAt (last, (float) pos);
        // The step is added after the output, so pos may end the block at 1 or more. Those samples
        // are not taken yet: the position is stored and the next call begins by taking them, which
        // makes consecutive blocks join without a gap.
        pos += speedRatio;
    }
    state->subSamplePos = pos;
    return used;
}

// The pointer leads into the buffer's own storage, which may move when the data grows. Fetch it
// again after MidiBuffer_resizeData.
juce::uint8* MidiBuffer_getDataPointer (juce::MidiBuffer* buffer)          { return buffer->data.getRawDataPointer(); }
int MidiBuffer_getDataSize (juce::MidiBuffer* buffer)                       { return buffer->data.size(); }
void MidiBuffer_resizeData (juce::MidiBuffer* buffer, int newSize)
{
    auto& data = buffer->data;
    const auto* room = ScriptExports::ScopedMidiRoom::of (buffer);
    // A buffer without a registered room is resized in the ordinary way, which may allocate; a
    // negative size counts as 0.
    if (room == nullptr)
    {
        data.resize (juce::jmax (0, newSize));
        return;
    }

    // The graph's buffer on the audio thread: growing stops at its room (the script sees the
    // size it got), and shrinking keeps the storage, which Array::resize may give back.
    const int size = juce::jlimit (0, juce::jmax (room->bytes, data.size()), newSize);
    if (size >= data.size())
    {
        // The added bytes are zeros, and what was there stays in front of them. A request for the
        // present size adds nothing.
        data.insertMultiple (data.size(), 0, size - data.size());
        return;
    }

    // Emptied and filled again from its own bytes through a small bounce buffer (Array copies
    // with memcpy, so never from its own storage): each chunk is read before it is written.
    auto* bytes = data.getRawDataPointer();
    // clearQuick sets the count to zero but keeps the storage, so the pointer taken just before
    // stays valid and the old bytes can still be read through it. Taking the pointer first and not
    // using a clearing call that frees memory are both needed.
    data.clearQuick();
    juce::uint8 bounce[256];
    for (int done = 0; done < size;)
    {
        // A size of 600 goes in chunks of 256, 256 and 88. Each chunk is written back to the
        // position it was read from, so the kept bytes end up unchanged and just the count is
        // smaller.
        const int n = juce::jmin ((int) sizeof (bounce), size - done);
        std::memcpy (bounce, bytes + done, (size_t) n);
        data.addArray (static_cast<const juce::uint8*> (bounce), n);
        done += n;
    }
}

FfiColour Colours_findColourForName (const char* name)
{
    // An unknown, empty or null name gives transparent black, so a misspelt colour draws nothing
    // instead of failing.
    return juce::Colours::findColourForName (textOf (name), juce::Colours::transparentBlack).getARGB();
}

bool AudioPlayHead_getCurrentPosition (juce::AudioPlayHead* playHead, FfiPosition* result)
{
    if (playHead == nullptr || result == nullptr)
        return false;
    // The play head may have no position to give, for example outside a processing callback. The
    // function then returns false and leaves the script's record untouched.
    const auto position = playHead->getPosition();
    if (! position.hasValue())
        return false;

    FfiPosition r {};
    r.bpm = position->getBpm().orFallback (120.0);
    const auto metre = position->getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature {});
    r.timeSigNumerator = metre.numerator;
    r.timeSigDenominator = metre.denominator;
    r.timeInSamples = position->getTimeInSamples().orFallback (0);
    r.timeInSeconds = position->getTimeInSeconds().orFallback (0.0);
    r.editOriginTime = position->getEditOriginTime().orFallback (0.0);
    r.ppqPosition = position->getPpqPosition().orFallback (0.0);
    r.ppqPositionOfLastBarStart = position->getPpqPositionOfLastBarStart().orFallback (0.0);
    // The frame rate is passed as the number of its JUCE type, not as frames per second. A missing
    // rate gives the type of a default FrameRate.
    r.frameRate = (std::int32_t) position->getFrameRate().orFallback (juce::AudioPlayHead::FrameRate {}).getType();
    r.isPlaying = position->getIsPlaying();
    r.isRecording = position->getIsRecording();
    // Without loop points both ends are 0, so a script should look at isLooping before it uses
    // them.
    const auto loop = position->getLoopPoints().orFallback (juce::AudioPlayHead::LoopPoints {});
    r.ppqLoopStart = loop.ppqStart;
    r.ppqLoopEnd = loop.ppqEnd;
    r.isLooping = position->getIsLooping();
    *result = r;
    return true;
}

} // extern "C"
} // namespace deduvave
