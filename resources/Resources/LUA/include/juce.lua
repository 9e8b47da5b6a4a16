-- FFI declarations of the drawing and media functions the program exports for scripts.
--
--   local juce = require "include/juce"
--   function gui_paint (g)
--       g = ffi.cast ("Graphics*", g)
--       juce.Graphics_fillAll2 (g, 0xff202830)
--       juce.Graphics_setColour (g, 0xffe0c040)
--       juce.Graphics_fillEllipse (g, 10, 10, 40, 40)
--   end
--
-- Names: class, '_', member, with a number for further overloads. Objects made by a `_new`
-- function (and those returned by Graphics_getCurrentFont, Path_createPathWithRoundedCorners,
-- Component_createComponentSnapshot and ImageFileFormat_loadFrom2) belong to the script: free
-- them with the matching `_delete` (ffi.gc does it when the value is collected). Colours are
-- 0xAARRGGBB numbers; texts are UTF-8. A context handed to gui_paint lives only during that call.
-- Media paths are relative to the Lua folder (AudioFormatReader_new also tries the working folder).
-- LagrangeInterpolator_process takes the record by pointer and keeps its state in it between calls.

local ffi = require "ffi"

ffi.cdef [[
typedef struct Graphics Graphics;
typedef struct Path Path;
typedef struct ColourGradient ColourGradient;
typedef struct FillType FillType;
typedef struct Font Font;
typedef struct Image Image;
typedef struct Component Component;
typedef struct AudioFormatReader AudioFormatReader;
typedef struct MidiBuffer MidiBuffer;
typedef struct AudioPlayHead AudioPlayHead;

typedef uint32_t Colour;
typedef int32_t Justification;
typedef int32_t RectanglePlacement;
typedef struct { float x, y; } Point;
typedef struct { int32_t x, y; } PointInt;
typedef struct { int32_t x, y, w, h; } Rectangle;
typedef struct { float x, y, w, h; } RectangleFloat;
typedef struct { float x1, y1, x2, y2; } Line;
typedef struct { float mat00, mat01, mat02, mat10, mat11, mat12; } AffineTransform;
typedef struct { float thickness; int32_t jointStyle, endCapStyle; } PathStrokeType;
typedef struct { AudioFormatReader* reader; double sampleRate; uint32_t bitsPerSample; int64_t lengthInSamples;
                 uint32_t numChannels; bool usesFloatingPointData; } AudioFormatReaderRecord;
typedef struct { float lastInputSamples[5]; double subSamplePos; } LagrangeInterpolatorRecord;
typedef struct { double bpm; int32_t timeSigNumerator, timeSigDenominator; int64_t timeInSamples;
                 double timeInSeconds, editOriginTime, ppqPosition, ppqPositionOfLastBarStart;
                 int32_t frameRate; bool isPlaying, isRecording; double ppqLoopStart, ppqLoopEnd; bool isLooping; } CurrentPositionInfo;
/* Graphics (66) */
Graphics* Graphics_new(Image* image);
void Graphics_delete(Graphics* g);
void Graphics_addTransform(Graphics* g, AffineTransform t);
void Graphics_beginTransparencyLayer(Graphics* g, float opacity);
void Graphics_endTransparencyLayer(Graphics* g);
bool Graphics_clipRegionIntersects(Graphics* g, Rectangle area);
void Graphics_excludeClipRegion(Graphics* g, Rectangle area);
bool Graphics_reduceClipRegion(Graphics* g, int x, int y, int w, int h);
bool Graphics_reduceClipRegion2(Graphics* g, Rectangle area);
bool Graphics_reduceClipRegion4(Graphics* g, Path* path, AffineTransform t);
bool Graphics_reduceClipRegion5(Graphics* g, Image* image, AffineTransform t);
Rectangle Graphics_getClipBounds(Graphics* g);
bool Graphics_isClipEmpty(Graphics* g);
bool Graphics_isVectorDevice(Graphics* g);
void Graphics_saveState(Graphics* g);
void Graphics_restoreState(Graphics* g);
void Graphics_resetToDefaultState(Graphics* g);
void Graphics_setColour(Graphics* g, Colour colour);
void Graphics_setOpacity(Graphics* g, float opacity);
void Graphics_setFillType(Graphics* g, FillType* fill);
void Graphics_setGradientFill(Graphics* g, ColourGradient* gradient);
void Graphics_setTiledImageFill(Graphics* g, Image* image, int anchorX, int anchorY, float opacity);
void Graphics_setFont(Graphics* g, Font* font);
void Graphics_setFont2(Graphics* g, float height);
Font* Graphics_getCurrentFont(Graphics* g);
void Graphics_setImageResamplingQuality(Graphics* g, int quality);
void Graphics_setOrigin(Graphics* g, PointInt origin);
void Graphics_setOrigin2(Graphics* g, int x, int y);
void Graphics_fillAll(Graphics* g);
void Graphics_fillAll2(Graphics* g, Colour colour);
void Graphics_fillRect(Graphics* g, Rectangle area);
void Graphics_fillRect2(Graphics* g, RectangleFloat area);
void Graphics_fillRect3(Graphics* g, int x, int y, int w, int h);
void Graphics_fillRect4(Graphics* g, float x, float y, float w, float h);
void Graphics_fillRoundedRectangle(Graphics* g, float x, float y, float w, float h, float cornerSize);
void Graphics_fillRoundedRectangle2(Graphics* g, RectangleFloat area, float cornerSize);
void Graphics_fillCheckerBoard(Graphics* g, RectangleFloat area, int checkWidth, int checkHeight, Colour colour1, Colour colour2);
void Graphics_fillEllipse(Graphics* g, float x, float y, float w, float h);
void Graphics_fillEllipse2(Graphics* g, RectangleFloat area);
void Graphics_fillPath(Graphics* g, Path* path, AffineTransform t);
void Graphics_strokePath(Graphics* g, Path* path, PathStrokeType stroke, AffineTransform t);
void Graphics_drawRect(Graphics* g, int x, int y, int w, int h, int lineThickness);
void Graphics_drawRect2(Graphics* g, float x, float y, float w, float h, float lineThickness);
void Graphics_drawRect3(Graphics* g, Rectangle area, int lineThickness);
void Graphics_drawRect4(Graphics* g, RectangleFloat area, float lineThickness);
void Graphics_drawRoundedRectangle(Graphics* g, float x, float y, float w, float h, float cornerSize, float lineThickness);
void Graphics_drawRoundedRectangle2(Graphics* g, RectangleFloat area, float cornerSize, float lineThickness);
void Graphics_drawEllipse(Graphics* g, float x, float y, float w, float h, float lineThickness);
void Graphics_drawLine(Graphics* g, float x1, float y1, float x2, float y2);
void Graphics_drawLine2(Graphics* g, float x1, float y1, float x2, float y2, float lineThickness);
void Graphics_drawLine3(Graphics* g, Line line);
void Graphics_drawLine4(Graphics* g, Line line, float lineThickness);
void Graphics_drawHorizontalLine(Graphics* g, int y, float left, float right);
void Graphics_drawVerticalLine(Graphics* g, int x, float top, float bottom);
void Graphics_drawDashedLine(Graphics* g, Line line, const float* dashLengths, int numDashLengths, float lineThickness, int dashIndexToStartFrom);
void Graphics_drawArrow(Graphics* g, Line line, float lineThickness, float arrowheadWidth, float arrowheadLength);
void Graphics_drawImage(Graphics* g, Image* image, int destX, int destY, int destW, int destH, int srcX, int srcY, int srcW, int srcH, bool fillAlphaChannelWithCurrentBrush);
void Graphics_drawImageAt(Graphics* g, Image* image, int x, int y, bool fillAlphaChannelWithCurrentBrush);
void Graphics_drawImageTransformed(Graphics* g, Image* image, AffineTransform t, bool fillAlphaChannelWithCurrentBrush);
void Graphics_drawImageWithin(Graphics* g, Image* image, int x, int y, int w, int h, RectanglePlacement placement, bool fillAlphaChannelWithCurrentBrush);
void Graphics_drawSingleLineText(Graphics* g, const char* text, int startX, int baselineY, Justification justification);
void Graphics_drawMultiLineText(Graphics* g, const char* text, int startX, int baselineY, int maximumLineWidth);
void Graphics_drawText(Graphics* g, const char* text, int x, int y, int w, int h, Justification justification, bool useEllipsesIfTooBig);
void Graphics_drawText2(Graphics* g, const char* text, Rectangle area, Justification justification, bool useEllipsesIfTooBig);
void Graphics_drawFittedText(Graphics* g, const char* text, int x, int y, int w, int h, Justification justification, int maximumNumberOfLines, float minimumHorizontalScale);
void Graphics_drawFittedText2(Graphics* g, const char* text, Rectangle area, Justification justification, int maximumNumberOfLines, float minimumHorizontalScale);

/* Path (51) */
Path* Path_new();
void Path_delete(Path* p);
void Path_clear(Path* p);
void Path_startNewSubPath(Path* p, float x, float y);
void Path_startNewSubPath2(Path* p, Point start);
void Path_lineTo(Path* p, float x, float y);
void Path_lineTo2(Path* p, Point end);
void Path_quadraticTo(Path* p, float controlX, float controlY, float endX, float endY);
void Path_quadraticTo2(Path* p, Point control, Point end);
void Path_cubicTo(Path* p, float c1X, float c1Y, float c2X, float c2Y, float endX, float endY);
void Path_cubicTo2(Path* p, Point c1, Point c2, Point end);
void Path_closeSubPath(Path* p);
void Path_addRectangle(Path* p, float x, float y, float w, float h);
void Path_addRectangle2(Path* p, RectangleFloat area);
void Path_addRoundedRectangle2(Path* p, float x, float y, float w, float h, float cornerSize);
void Path_addRoundedRectangle3(Path* p, float x, float y, float w, float h, float cornerSizeX, float cornerSizeY);
void Path_addRoundedRectangle4(Path* p, float x, float y, float w, float h, float cornerSizeX, float cornerSizeY, bool curveTopLeft, bool curveTopRight, bool curveBottomLeft, bool curveBottomRight);
void Path_addRoundedRectangle5(Path* p, RectangleFloat area, float cornerSizeX, float cornerSizeY);
void Path_addRoundedRectangle6(Path* p, RectangleFloat area, float cornerSize);
void Path_addTriangle(Path* p, float x1, float y1, float x2, float y2, float x3, float y3);
void Path_addQuadrilateral(Path* p, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4);
void Path_addEllipse(Path* p, float x, float y, float w, float h);
void Path_addArc(Path* p, float x, float y, float w, float h, float fromRadians, float toRadians, bool startAsNewSubPath);
void Path_addCentredArc(Path* p, float centreX, float centreY, float radiusX, float radiusY, float rotationOfEllipse, float fromRadians, float toRadians, bool startAsNewSubPath);
void Path_addPieSegment(Path* p, float x, float y, float w, float h, float fromRadians, float toRadians, float innerCircleProportionalSize);
void Path_addLineSegment(Path* p, Line line, float lineThickness);
void Path_addArrow(Path* p, Line line, float lineThickness, float arrowheadWidth, float arrowheadLength);
void Path_addPolygon(Path* p, Point centre, int numberOfSides, float radius, float startAngle);
void Path_addStar(Path* p, Point centre, int numberOfPoints, float innerRadius, float outerRadius, float startAngle);
void Path_addBubble(Path* p, RectangleFloat bodyArea, RectangleFloat maximumArea, Point arrowTip, float cornerSize, float arrowBaseWidth);
void Path_addPath(Path* p, Path* other);
void Path_addPath2(Path* p, Path* other, AffineTransform t);
void Path_applyTransform(Path* p, AffineTransform t);
void Path_scaleToFit(Path* p, float x, float y, float w, float h, bool preserveProportions);
AffineTransform Path_getTransformToScaleToFit(Path* p, float x, float y, float w, float h, bool preserveProportions, Justification justification);
AffineTransform Path_getTransformToScaleToFit2(Path* p, RectangleFloat area, bool preserveProportions, Justification justification);
RectangleFloat Path_getBounds(Path* p);
RectangleFloat Path_getBoundsTransformed(Path* p, AffineTransform t);
Point Path_getCurrentPosition(Path* p);
bool Path_contains(Path* p, float x, float y, float tolerance);
bool Path_contains2(Path* p, Point point, float tolerance);
bool Path_intersectsLine(Path* p, Line line, float tolerance);
Line Path_getClippedLine(Path* p, Line line, bool keepSectionOutsidePath);
float Path_getLength(Path* p, AffineTransform t);
Point Path_getPointAlongPath(Path* p, float distanceFromStart, AffineTransform t);
float Path_getNearestPoint(Path* p, Point target, Point* pointOnPath, AffineTransform t);
Path* Path_createPathWithRoundedCorners(Path* p, float cornerRadius);
bool Path_isUsingNonZeroWinding(Path* p);
void Path_setUsingNonZeroWinding(Path* p, bool isNonZero);
void Path_toString(Path* p, char* buffer, int bufferSize);
void Path_restoreFromString(Path* p, const char* text);

/* ColourGradient (9) */
ColourGradient* ColourGradient_new(Colour colour1, float x1, float y1, Colour colour2, float x2, float y2, bool isRadial);
void ColourGradient_delete(ColourGradient* gradient);
int ColourGradient_addColour(ColourGradient* gradient, double proportionAlongGradient, Colour colour);
void ColourGradient_removeColour(ColourGradient* gradient, int index);
int ColourGradient_getNumColours(ColourGradient* gradient);
Colour ColourGradient_getColour(ColourGradient* gradient, int index);
void ColourGradient_setColour(ColourGradient* gradient, int index, Colour colour);
Colour ColourGradient_getColourAtPosition(ColourGradient* gradient, double position);
void ColourGradient_multiplyOpacity(ColourGradient* gradient, float multiplier);

/* FillType (4), Font (2), Image (4), ImageFileFormat (1) */
FillType* FillType_new(Colour colour);
FillType* FillType_new2(ColourGradient* gradient);
void FillType_setOpacity(FillType* fill, float opacity);
void FillType_delete(FillType* fill);
Font* Font_new(const char* typefaceName, float height, int styleFlags, bool hinted);
void Font_delete(Font* font);
Image* Image_new();
Image* Image_new2(int pixelFormat, int width, int height, bool clearImage);
bool Image_isValid(Image* image);
void Image_delete(Image* image);
Image* ImageFileFormat_loadFrom2(const char* path);

/* Component (6) */
int Component_getWidth(Component* c);
int Component_getHeight(Component* c);
Image* Component_createComponentSnapshot(Component* c, Rectangle areaToGrab, bool clipImageToComponentBounds, float scaleFactor);
void Component_repaint(Component* c);
void Component_repaint2(Component* c, int x, int y, int w, int h);
void Component_repaint3(Component* c, Rectangle area);

/* AudioFormatReader (3), LagrangeInterpolator (2), MidiBuffer (3), singles (2) */
AudioFormatReaderRecord AudioFormatReader_new(const char* path);
bool AudioFormatReader_read(AudioFormatReaderRecord reader, int** destSamples, int numDestChannels, int64_t startSampleInSource, int numSamplesToRead, bool fillLeftoverChannelsWithCopies);
void AudioFormatReader_delete(AudioFormatReaderRecord reader);
LagrangeInterpolatorRecord LagrangeInterpolator_create();
int LagrangeInterpolator_process(LagrangeInterpolatorRecord* state, double speedRatio, const float* inputSamples, float* outputSamples, int numOutputSamplesToProduce);
uint8_t* MidiBuffer_getDataPointer(MidiBuffer* buffer);
int MidiBuffer_getDataSize(MidiBuffer* buffer);
void MidiBuffer_resizeData(MidiBuffer* buffer, int newSize);
Colour Colours_findColourForName(const char* name);
bool AudioPlayHead_getCurrentPosition(AudioPlayHead* playHead, CurrentPositionInfo* result);

]]

local juce = setmetatable ({}, { __index = ffi.C })

-- The identity transform and a few shorthands for the value records.
juce.identity = ffi.new ("AffineTransform", 1, 0, 0, 0, 1, 0)
function juce.rect (x, y, w, h) return ffi.new ("Rectangle", x, y, w, h) end
function juce.rectf (x, y, w, h) return ffi.new ("RectangleFloat", x, y, w, h) end
function juce.point (x, y) return ffi.new ("Point", x, y) end
function juce.line (x1, y1, x2, y2) return ffi.new ("Line", x1, y1, x2, y2) end

-- Justification flags
juce.left, juce.right, juce.centredX, juce.top, juce.bottom, juce.centredY = 1, 2, 4, 8, 16, 32
juce.centred = 36

return juce
