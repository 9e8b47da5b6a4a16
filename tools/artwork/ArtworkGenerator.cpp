// Renders the built-in panel artwork into a folder: knob strips of 128 frames, the VU meter
// strip, the two-frame switch faces, metal backgrounds as procedural textures, and the vector
// backgrounds. Everything is drawn here with JUCE graphics from fixed seeds, so a run gives the
// same files. Run by hand (cmake --build build --target deduvave_artwork, then
// build/deduvave_artwork resources/embedded/assets) and commit what it writes.
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <vector>

namespace
{

using juce::Colour;
using juce::Graphics;
using juce::Image;

constexpr float pi = juce::MathConstants<float>::pi;

// A negative quality selects PNG; zero and above selects JPEG at that quality. Returns false when
// the file cannot be opened or the encoder reports failure.
bool writeImage (const Image& image, const juce::File& file, float jpegQuality = -1.0f)
{
    // A FileOutputStream on an existing file starts at its end, so without the delete a second run
    // would append the new image after the old bytes.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    if (jpegQuality >= 0.0f)
    {
        juce::JPEGImageFormat jpeg;
        jpeg.setQuality (jpegQuality);
        return jpeg.writeImageToStream (image, out);
    }
    return juce::PNGImageFormat().writeImageToStream (image, out);
}

//==============================================================================
// Value noise: a lattice of seeded randoms, smoothly interpolated, summed over octaves.
class Noise
{
public:
    // One generator fills the lattice first and then drives the shuffle, so the order of the draws
    // is part of the result: swapping the two steps would change every texture made from the same
    // seed.
    explicit Noise (juce::int64 seed)
    {
        juce::Random random (seed);
        for (auto& v : lattice)
            v = random.nextFloat();
        for (int i = 0; i < size; ++i)
            permutation[(size_t) i] = i;
        // Shuffles from the top down. nextInt (i + 1) gives 0 to i, so a slot may stay where it
        // is, and the table remains a permutation of 0 to 255.
        for (int i = size - 1; i > 0; --i)
            std::swap (permutation[(size_t) i], permutation[(size_t) random.nextInt (i + 1)]);
    }

    // Blends the four lattice values around the point, first along x and then along y. The result
    // stays within the range of the lattice, 0 to 1.
    float at (float x, float y) const noexcept
    {
        // Floor rather than a plain cast, which would round negative coordinates towards zero and
        // push the fraction below 0. For x = 2.25 the cell is 2, and the fraction 0.25 is eased to
        // 0.15625.
        const auto xi = (int) std::floor (x), yi = (int) std::floor (y);
        const auto fx = smooth (x - (float) xi), fy = smooth (y - (float) yi);
        const auto a = cell (xi, yi), b = cell (xi + 1, yi), c = cell (xi, yi + 1), d = cell (xi + 1, yi + 1);
        return juce::jmap (fy, juce::jmap (fx, a, b), juce::jmap (fx, c, d));
    }

    /** 0..1, octaves halving in amplitude. */
    float fbm (float x, float y, int octaves) const noexcept
    {
        // Dividing by the summed amplitudes brings the result back to 0..1 for any number of
        // octaves: three octaves add up to 0.5 + 0.25 + 0.125 = 0.875. At least one octave is
        // needed, or the division is 0 by 0.
        float sum = 0.0f, amplitude = 0.5f, total = 0.0f;
        for (int o = 0; o < octaves; ++o)
        {
            sum += amplitude * at (x, y);
            total += amplitude;
            // Slightly more than doubling keeps the lattice points of one octave from landing on
            // those of the next, which would make the grid show through.
            x *= 2.03f;
            y *= 2.03f;
            amplitude *= 0.5f;
        }
        return sum / total;
    }

private:
    // Must be a power of two, because cell() wraps its indices with the mask size - 1.
    static constexpr int size = 256;
    // Maps 0 to 0 and 1 to 1 with a flat slope at both ends, so neighbouring cells join without a
    // visible crease.
    static float smooth (float t) noexcept { return t * t * (3.0f - 2.0f * t); }
    float cell (int x, int y) const noexcept
    {
        // Looks up x, adds y and looks up again, so that rows and columns do not simply repeat
        // each other. The masks wrap both coordinates every 256 cells and also handle negatives:
        // -1 becomes 255.
        const auto h = permutation[(size_t) ((permutation[(size_t) (x & (size - 1))] + y) & (size - 1))];
        return lattice[(size_t) h];
    }

    std::array<float, size> lattice {};
    std::array<int, size> permutation {};
};

// The clamp matters to callers whose weight can pass 1, such as the oxide in the rusty metal,
// where 0.8 and 0.3 can add up to 1.1.
Colour mix (Colour a, Colour b, float t) { return a.interpolatedWith (b, juce::jlimit (0.0f, 1.0f, t)); }

//==============================================================================
// Backgrounds.
enum class Metal { brushed, black, rusty, plate };

// Works out each pixel on its own from three noise fields, so the picture depends only on the
// arguments. A fully transparent tint means no tint.
Image metalTexture (int w, int h, Metal kind, juce::int64 seed, Colour tint, bool rgbOnly)
{
    // The image is not cleared, since the loops below write every pixel.
    Image image (rgbOnly ? Image::RGB : Image::ARGB, w, h, false);
    const Noise coarse (seed), fine (seed + 1), streaks (seed + 2);
    // Both axes are divided by the longer side, which keeps the noise features from being
    // stretched on pictures that are not square. At 466 x 200, u runs to just under 1 while v
    // stops at about 0.43.
    const auto scale = 1.0f / (float) juce::jmax (w, h);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            const auto u = (float) x * scale, v = (float) y * scale;
            Colour c;
            switch (kind)
            {
                // Both kinds share one pattern and differ only in their colour range. The grain
                // has 6 cells across but 900 down the same distance: on a picture 512 pixels wide
                // a cell is about 85 pixels long and little more than half a pixel high, which
                // makes horizontal streaks.
                case Metal::brushed:
                case Metal::black:
                {
                    // Long horizontal grain over a slow sheen.
                    const auto grain = streaks.fbm (u * 6.0f, v * 900.0f, 2);
                    const auto sheen = coarse.fbm (u * 2.0f, v * 2.0f, 3);
                    // The weights add up to 1, so the level stays within 0..1 and uses the colour
                    // range without clipping.
                    const auto level = 0.55f * sheen + 0.45f * grain;
                    c = kind == Metal::black ? mix (Colour (0xff121417), Colour (0xff3a3f46), level)
                                             : mix (Colour (0xff7d828a), Colour (0xffd4d8de), level);
                    break;
                }
                case Metal::rusty:
                {
                    // Rust blotches eating into a dull steel, with dark pits.
                    const auto patches = coarse.fbm (u * 5.0f, v * 5.0f, 5);
                    const auto detail = fine.fbm (u * 40.0f, v * 40.0f, 3);
                    // Turns the smooth noise into patches with fairly firm edges. Up to 0.38 there
                    // is bare steel, from about 0.71 there is full rust, and 0.5 gives (0.5 -
                    // 0.38) * 3 = 0.36.
                    const auto rust = juce::jlimit (0.0f, 1.0f, (patches - 0.38f) * 3.0f);
                    const auto steel = mix (Colour (0xff55585c), Colour (0xff8c9096), detail);
                    const auto oxide = mix (Colour (0xff5a2a12), Colour (0xffb4601e), detail * 0.8f + patches * 0.3f);
                    c = mix (steel, oxide, rust);
                    // The pits follow the fine noise alone, so they appear in steel and rust
                    // alike.
                    if (detail < 0.28f)
                        c = c.darker (0.6f);
                    break;
                }
                case Metal::plate:
                {
                    const auto sheen = coarse.fbm (u * 3.0f, v * 3.0f, 4);
                    // A single octave at 300 cells along the longer side: on a 512 pixel picture a
                    // speck is under two pixels wide. Its small weight below leaves the slow sheen
                    // dominant.
                    const auto speck = fine.at (u * 300.0f, v * 300.0f);
                    c = mix (Colour (0xff8f959c), Colour (0xffc9ced4), sheen * 0.85f + speck * 0.15f);
                    break;
                }
            }
            // Applied after the metal is chosen, so one tint works for every kind. At 18 percent
            // it shifts the hue and leaves the texture visible.
            if (! tint.isTransparent())
                c = c.interpolatedWith (tint, 0.18f);
            pixels.setPixelColour (x, y, c);
        }
    }
    return image;
}

// JUCE images share their pixels when copied by value, so a real copy is made first; otherwise the
// caller's image would turn grey too.
Image greyOf (const Image& source)
{
    auto grey = source.createCopy();
    grey.desaturate();
    return grey;
}

//==============================================================================
// Knob strips: 128 frames of a round knob, its pointer turning over the framework's default
// rotary arc (from 1.2 pi to 2.8 pi, 0 pointing up).
void drawKnob (Graphics& g, juce::Rectangle<float> area, Colour body, float angle)
{
    const auto centre = area.getCentre();
    // The radius comes from the width alone, so the area has to be square. The sizes below are
    // fractions of it, which lets the knob scale; only the ridge width and the pointer's minimum
    // width are in pixels.
    const auto r = area.getWidth() * 0.5f;

    // Drop shadow, rim, body with a light from the top left, and a small cap.
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    // Shifted down and to the right, away from the light at the top left. The shadow passes the
    // bottom of the area by about 0.01 r, so the caller has to leave a margin.
    g.fillEllipse (area.reduced (r * 0.06f).translated (r * 0.04f, r * 0.07f));

    const auto rim = area.reduced (r * 0.08f);
    g.setGradientFill (juce::ColourGradient (Colour (0xffe8eaee), rim.getX(), rim.getY(), Colour (0xff30333a), rim.getRight(), rim.getBottom(), false));
    g.fillEllipse (rim);

    const auto face = area.reduced (r * 0.16f);
    // A radial gradient whose bright centre lies 30 percent across and 25 percent down the face.
    // The light stays there in every frame while the ridges and the pointer turn.
    juce::ColourGradient shade (body.brighter (0.45f), face.getX() + face.getWidth() * 0.3f, face.getY() + face.getHeight() * 0.25f,
                                body.darker (0.55f), face.getRight(), face.getBottom(), true);
    g.setGradientFill (shade);
    g.fillEllipse (face);

    // Knurled edge: fine ridges that turn with the knob.
    g.setColour (body.darker (0.7f).withAlpha (0.55f));
    // 36 ridges lie 10 degrees apart, starting at the pointer. With 128 frames one step is 288 /
    // 127, about 2.3 degrees; that is less than half a gap, so the ridges are seen to turn the
    // same way as the pointer.
    for (int k = 0; k < 36; ++k)
    {
        const auto a = angle + (float) k * 2.0f * pi / 36.0f;
        const auto inner = face.getWidth() * 0.5f * 0.86f, outer = face.getWidth() * 0.5f;
        // Sine for x and minus cosine for y put angle 0 at the top and let angles grow clockwise,
        // since y runs downwards in an image.
        g.drawLine (centre.x + inner * std::sin (a), centre.y - inner * std::cos (a),
                    centre.x + outer * std::sin (a), centre.y - outer * std::cos (a), 1.0f);
    }

    const auto cap = area.reduced (r * 0.42f);
    g.setGradientFill (juce::ColourGradient (body.brighter (0.25f), cap.getX(), cap.getY(), body.darker (0.3f), cap.getRight(), cap.getBottom(), false));
    g.fillEllipse (cap);

    // The pointer: a bright line from near the centre to the edge of the face.
    const auto pointerColour = body.getPerceivedBrightness() > 0.6f ? Colour (0xff202226) : Colour (0xfff4f4f0);
    // The pointer starts inside the cap, whose radius is 0.58 r, so it has to be drawn after the
    // cap or its inner part would be hidden.
    const auto from = r * 0.22f, to = face.getWidth() * 0.5f * 0.92f;
    g.setColour (pointerColour);
    g.drawLine (centre.x + from * std::sin (angle), centre.y - from * std::cos (angle),
                centre.x + to * std::sin (angle), centre.y - to * std::cos (angle), juce::jmax (2.0f, r * 0.08f));
}

// Stacks the frames from top to bottom in one image, so 128 frames of size 89 give 89 x 11392
// pixels. At least two frames are needed, because the angle is divided by frames - 1.
Image knobStrip (Colour body, int size, int frames)
{
    // Cleared to transparent, since the round knob leaves the corners of its frame untouched.
    Image strip (Image::ARGB, size, size * frames, true);
    Graphics g (strip);
    for (int i = 0; i < frames; ++i)
    {
        // The first frame is at 216 degrees, lower left, and the last at 504, which is 144
        // degrees, lower right. With 128 frames, straight up falls between frames 63 and 64.
        const auto angle = 1.2f * pi + (float) i / (float) (frames - 1) * 1.6f * pi;
        // No clip is set here, so the margin of 1.5 pixels is what keeps the shadow and the soft
        // edges out of the neighbouring frames.
        drawKnob (g, juce::Rectangle<float> (0.0f, (float) (i * size), (float) size, (float) size).reduced (1.5f), body, angle);
    }
    return strip;
}

//==============================================================================
// The VU meter: a cream scale with a red zone, the needle moving over 90 degrees.
Image vuStrip (int size, int frames)
{
    Image strip (Image::ARGB, size, size * frames, true);
    Graphics g (strip);
    const auto fs = (float) size;

    for (int i = 0; i < frames; ++i)
    {
        const auto top = (float) (i * size);
        const auto box = juce::Rectangle<float> (0.0f, top, fs, fs);
        // Restores the clip after each frame. Clip regions only ever shrink by intersection, so
        // without this the second frame would have nothing left to draw in.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (box.toNearestInt());

        g.setColour (Colour (0xff2b2621));
        g.fillRoundedRectangle (box.reduced (1.0f), fs * 0.06f);
        const auto face = box.reduced (fs * 0.07f);
        g.setGradientFill (juce::ColourGradient (Colour (0xfff6e7b8), face.getCentreX(), face.getY(), Colour (0xffd9bf7a), face.getCentreX(), face.getBottom(), false));
        g.fillRoundedRectangle (face, fs * 0.04f);

        // The pivot sits low in the face and the sizes are fractions of the frame. At 128 pixels
        // it is at y = 119.04 - 10.24 = 108.8, and the scale radius is 79.36.
        const juce::Point<float> pivot (face.getCentreX(), face.getBottom() - fs * 0.08f);
        const auto radius = fs * 0.62f;
        // 45 degrees to either side of straight up, in the same clockwise convention as the knob
        // pointer.
        const auto start = -0.25f * pi, end = 0.25f * pi;

        // Scale arc, the red end, ticks.
        juce::Path arc;
        arc.addCentredArc (pivot.x, pivot.y, radius, radius, 0.0f, start, end, true);
        g.setColour (Colour (0xff2a2420));
        g.strokePath (arc, juce::PathStrokeType (fs * 0.012f));
        juce::Path red;
        // Starts 72 percent along the sweep, at -45 + 64.8 = 19.8 degrees, and is centred slightly
        // outside the scale line so that the line stays readable.
        red.addCentredArc (pivot.x, pivot.y, radius + fs * 0.02f, radius + fs * 0.02f, 0.0f, start + 0.72f * (end - start), end, true);
        g.setColour (Colour (0xffc0281e));
        g.strokePath (red, juce::PathStrokeType (fs * 0.035f));
        // Eleven ticks 9 degrees apart; 0, 5 and 10 are longer. Ticks from 8 on are red: tick 7 is
        // at 18 degrees, just before the red zone, and tick 8 at 27 degrees, inside it.
        for (int t = 0; t <= 10; ++t)
        {
            const auto a = start + (float) t / 10.0f * (end - start);
            const auto inner = radius - fs * (t % 5 == 0 ? 0.07f : 0.04f);
            g.setColour (t >= 8 ? Colour (0xffc0281e) : Colour (0xff2a2420));
            g.drawLine (pivot.x + inner * std::sin (a), pivot.y - inner * std::cos (a),
                        pivot.x + radius * std::sin (a), pivot.y - radius * std::cos (a), fs * 0.012f);
        }
        g.setColour (Colour (0xff2a2420));
        g.setFont (juce::Font (fs * 0.13f, juce::Font::bold));
        g.drawText ("VU", face.withTrimmedTop (face.getHeight() * 0.42f).withHeight (fs * 0.16f), juce::Justification::centred);

        // The needle and its pivot cover.
        const auto a = start + (float) i / (float) (frames - 1) * (end - start);
        // The needle covers the whole sweep from first to last frame, about 0.7 degrees a step
        // with 128 frames. It is 4 percent longer than the radius, so its tip crosses the scale
        // line.
        g.setColour (Colour (0xff161412));
        g.drawLine (pivot.x, pivot.y, pivot.x + radius * 1.04f * std::sin (a), pivot.y - radius * 1.04f * std::cos (a), fs * 0.014f);
        g.setColour (Colour (0xff3b342d));
        // Drawn last so that it hides the root of the needle.
        g.fillEllipse (pivot.x - fs * 0.07f, pivot.y - fs * 0.07f, fs * 0.14f, fs * 0.14f);
    }
    return strip;
}

//==============================================================================
// Switch faces: two frames, off above on.
Image toggleSwitch (int w, int h)
{
    // Twice the height of one frame: the 33 x 41 switch becomes a 33 x 82 image, with the on frame
    // in the lower half.
    Image strip (Image::ARGB, w, 2 * h, true);
    Graphics g (strip);
    for (int frame = 0; frame < 2; ++frame)
    {
        const auto box = juce::Rectangle<float> (0.0f, (float) (frame * h), (float) w, (float) h);
        const auto plate = box.reduced (2.0f);
        g.setGradientFill (juce::ColourGradient (Colour (0xffcfd3d8), plate.getX(), plate.getY(), Colour (0xff6f747b), plate.getRight(), plate.getBottom(), false));
        g.fillRoundedRectangle (plate, 4.0f);
        // Both sides come from the plate's width, which keeps the nut round on a plate that is
        // taller than wide.
        const auto nut = juce::Rectangle<float> (0.0f, 0.0f, plate.getWidth() * 0.55f, plate.getWidth() * 0.55f).withCentre (plate.getCentre());
        g.setColour (Colour (0xff3a3d42));
        g.fillEllipse (nut);
        const auto up = frame == 1;
        // The lever points up when on. The tip stops 5 pixels from the plate's edge, which leaves
        // room for its round end: at width 33 the plate is 29 wide and the end has a radius of
        // about 4.9.
        const auto tip = juce::Point<float> (plate.getCentreX(), up ? plate.getY() + 5.0f : plate.getBottom() - 5.0f);
        g.setColour (Colour (0xffe9ebee));
        g.drawLine ({ nut.getCentre(), tip }, plate.getWidth() * 0.22f);
        g.setColour (Colour (0xffffffff));
        g.fillEllipse (juce::Rectangle<float> (plate.getWidth() * 0.34f, plate.getWidth() * 0.34f).withCentre (tip));
    }
    return strip;
}

Image slideSwitch (int w, int h)
{
    Image strip (Image::ARGB, w, 2 * h, true);
    Graphics g (strip);
    for (int frame = 0; frame < 2; ++frame)
    {
        const auto box = juce::Rectangle<float> (0.0f, (float) (frame * h), (float) w, (float) h).reduced (3.0f);
        g.setColour (frame == 1 ? Colour (0xff2f9e55) : Colour (0xff4a4e55));
        // A corner radius of half the height turns the box into a pill.
        g.fillRoundedRectangle (box, box.getHeight() * 0.5f);
        const auto d = box.getHeight() - 6.0f;
        // The knob keeps a 3 pixel gap to the pill at either end. At 85 x 40 the pill is 79 x 34
        // and the knob 28 across, so its centre moves from x = 20 when off to x = 65 when on.
        const auto knob = juce::Rectangle<float> (d, d).withCentre ({ frame == 1 ? box.getRight() - 3.0f - d * 0.5f : box.getX() + 3.0f + d * 0.5f, box.getCentreY() });
        g.setGradientFill (juce::ColourGradient (Colour (0xfffafafa), knob.getX(), knob.getY(), Colour (0xffbfc3c8), knob.getRight(), knob.getBottom(), false));
        g.fillEllipse (knob);
    }
    return strip;
}

Image rockerSwitch (int w, int h)
{
    Image strip (Image::ARGB, w, 2 * h, true);
    Graphics g (strip);
    for (int frame = 0; frame < 2; ++frame)
    {
        const auto box = juce::Rectangle<float> (0.0f, (float) (frame * h), (float) w, (float) h).reduced (3.0f);
        g.setColour (Colour (0xff1c1d20));
        g.fillRoundedRectangle (box, 6.0f);
        const auto inner = box.reduced (6.0f);
        const auto lit = frame == 1;
        // Two equal halves; at 66 x 108 each is 48 x 45.
        auto upper = inner.withHeight (inner.getHeight() * 0.5f), lower = inner.withTrimmedTop (inner.getHeight() * 0.5f);
        g.setColour (lit ? Colour (0xffd23a2c) : Colour (0xff7a2119));
        // The half that is not at rest moves 3 pixels towards the middle: the upper one when off,
        // the lower one when on. That shift, with the swapped shades, makes the rocker seem to
        // tilt. It overlaps the other half by a pixel, and the lower half, drawn second, covers
        // it.
        g.fillRoundedRectangle (lit ? upper.reduced (1.0f) : upper.reduced (1.0f).translated (0.0f, 3.0f), 4.0f);
        g.setColour (lit ? Colour (0xff7a2119) : Colour (0xffa82e23));
        g.fillRoundedRectangle (lit ? lower.reduced (1.0f).translated (0.0f, -3.0f) : lower.reduced (1.0f), 4.0f);
        g.setColour (juce::Colours::white.withAlpha (lit ? 0.9f : 0.35f));
        // The mark stays at the same place in both frames, because it uses the unshifted upper
        // half; only its opacity changes.
        g.drawLine (upper.getCentreX(), upper.getY() + 10.0f, upper.getCentreX(), upper.getBottom() - 10.0f, 3.0f);
    }
    return strip;
}

//==============================================================================
// Vector backgrounds.
const char* vectorTexts[] {
    // 84 x 48: a plate with four screws.
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="84px" height="48px" viewBox="0 0 84 48">
<defs><linearGradient id="p" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#c9ced4"/><stop offset="1" stop-color="#7d838b"/></linearGradient></defs>
<rect x="1" y="1" width="82" height="46" rx="4" fill="url(#p)" stroke="#4a4f56"/>
<g fill="#5b6168"><circle cx="7" cy="7" r="2.5"/><circle cx="77" cy="7" r="2.5"/><circle cx="7" cy="41" r="2.5"/><circle cx="77" cy="41" r="2.5"/></g>
<g stroke="#d9dde2" stroke-width="0.8"><line x1="5.5" y1="7" x2="8.5" y2="7"/><line x1="75.5" y1="7" x2="78.5" y2="7"/><line x1="5.5" y1="41" x2="8.5" y2="41"/><line x1="75.5" y1="41" x2="78.5" y2="41"/></g>
</svg>
)svg",
    // 100 x 100 shown, drawn on 200 x 200: a speaker grille.
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 200 200">
<rect width="200" height="200" rx="18" fill="#25282d"/>
<circle cx="100" cy="100" r="84" fill="#1a1c20" stroke="#50555d" stroke-width="4"/>
<g fill="#3c4148">
<circle cx="60" cy="60" r="7"/><circle cx="100" cy="60" r="7"/><circle cx="140" cy="60" r="7"/>
<circle cx="60" cy="100" r="7"/><circle cx="100" cy="100" r="7"/><circle cx="140" cy="100" r="7"/>
<circle cx="60" cy="140" r="7"/><circle cx="100" cy="140" r="7"/><circle cx="140" cy="140" r="7"/>
<circle cx="80" cy="80" r="7"/><circle cx="120" cy="80" r="7"/><circle cx="80" cy="120" r="7"/><circle cx="120" cy="120" r="7"/>
</g>
</svg>
)svg",
    // 42 x 44: a hexagonal nut.
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="42" height="44" viewBox="0 0 42 44">
<polygon points="21,2 39,12 39,32 21,42 3,32 3,12" fill="#9aa0a7" stroke="#545a61" stroke-width="1.5"/>
<circle cx="21" cy="22" r="9" fill="#5f656c"/><circle cx="21" cy="22" r="5" fill="#2c2f33"/>
</svg>
)svg",
    // 304 x 304: a panel with a grid of rivets and a frame.
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="304" height="304" viewBox="0 0 304 304">
<defs><linearGradient id="m" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#aeb4bb"/><stop offset="0.5" stop-color="#d8dce1"/><stop offset="1" stop-color="#8c9299"/></linearGradient></defs>
<rect x="2" y="2" width="300" height="300" rx="10" fill="url(#m)" stroke="#53585f" stroke-width="3"/>
<rect x="22" y="22" width="260" height="260" rx="6" fill="none" stroke="#6c727a" stroke-width="2"/>
<g fill="#6c727a"><circle cx="12" cy="12" r="4"/><circle cx="292" cy="12" r="4"/><circle cx="12" cy="292" r="4"/><circle cx="292" cy="292" r="4"/>
<circle cx="152" cy="12" r="4"/><circle cx="152" cy="292" r="4"/><circle cx="12" cy="152" r="4"/><circle cx="292" cy="152" r="4"/></g>
</svg>
)svg",
};

} // namespace

// Returns 0 when every file was written, 1 when at least one failed and 2 when the folder argument
// is missing.
int main (int argc, char* argv[])
{
    // Keeps JUCE initialised until main returns; it is declared first so that it is torn down
    // after the images and graphics below.
    juce::ScopedJuceInitialiser_GUI gui;

    if (argc < 2)
    {
        std::fprintf (stderr, "usage: deduvave_artwork <output folder>\n");
        return 2;
    }

    // A relative argument is resolved against the current folder, and an absolute one is taken as
    // it is. A juce::File built directly from a relative path would not be valid.
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    // The result is not checked here: if the folder cannot be made, the writes into it fail and
    // are reported one by one.
    out.createDirectory();
    bool ok = true;
    // Goes on after a failure, so one run lists every file that could not be written, and ok
    // remembers it for the exit code.
    const auto write = [&] (const juce::String& name, const Image& image, float quality = -1.0f)
    {
        const bool written = writeImage (image, out.getChildFile (name), quality);
        std::printf ("%s %s %dx%d\n", written ? "wrote" : "FAILED", name.toRawUTF8(), image.getWidth(), image.getHeight());
        ok = ok && written;
    };

    struct KnobColour { const char* name; juce::uint32 argb; };
    const KnobColour knobs[] {
        { "black", 0xff26282c }, { "blue", 0xff2f63c9 }, { "green", 0xff2f9a4c }, { "lavender", 0xff9a86d1 },
        { "orange", 0xffe0781e }, { "pink", 0xffe06aa8 }, { "red", 0xffc7302a }, { "white", 0xffe9eaec },
    };
    for (const auto& k : knobs)
        write (juce::String ("knob_") + k.name + ".png", knobStrip (Colour (k.argb), 89, 128));

    write ("vintage_vu.png", vuStrip (128, 128));
    write ("switch_1.png", toggleSwitch (33, 41));
    write ("switch_2.png", slideSwitch (85, 40));
    write ("switch_3.png", rockerSwitch (66, 108));

    // A tint of 0 is fully transparent and so means none. The quality counts only when png is
    // false.
    struct Background { const char* file; int w, h; Metal kind; juce::int64 seed; juce::uint32 tint; bool grey; bool png; float quality; };
    const Background backgrounds[] {
        { "metal_black_1.jpg", 345, 345, Metal::black, 11, 0, false, false, 0.8f },
        { "metal_black_2.jpg", 466, 200, Metal::black, 12, 0, true, false, 0.8f },
        { "metal_black_3.jpg", 509, 339, Metal::black, 13, 0xff10203a, false, false, 0.8f },
        { "metal_rusty_1.jpg", 626, 417, Metal::rusty, 21, 0, false, false, 0.75f },
        { "metal_rusty_2.jpg", 640, 480, Metal::rusty, 22, 0xff402010, false, false, 0.75f },
        { "metal_rusty_3.jpg", 1024, 1024, Metal::rusty, 23, 0, false, false, 0.6f },
        { "metal_rusty_4.jpg", 533, 800, Metal::rusty, 24, 0xff301808, false, false, 0.7f },
        { "metal_rusty_5.jpg", 900, 600, Metal::rusty, 25, 0, false, false, 0.65f },
        { "metal_rusty_6.jpg", 3456, 2304, Metal::rusty, 26, 0, false, false, 0.35f },
        { "metal_rusty_7.jpg", 2592, 1944, Metal::rusty, 27, 0xff381c0c, false, false, 0.35f },
        { "metal_rusty_8.jpg", 3456, 2304, Metal::rusty, 28, 0xff2a1a10, false, false, 0.35f },
        { "metal_1.png", 512, 384, Metal::brushed, 31, 0, false, true, 0.0f },
        { "metal_2.png", 512, 384, Metal::plate, 32, 0, false, true, 0.0f },
        { "metal_3.jpg", 1351, 689, Metal::brushed, 33, 0xff203040, false, false, 0.6f },
    };
    for (const auto& b : backgrounds)
    {
        // Always made without an alpha channel, which JPEG cannot store.
        auto image = metalTexture (b.w, b.h, b.kind, b.seed, Colour (b.tint), true);
        if (b.grey)
            image = greyOf (image);
        // PNG rows hold a quality of 0, which writeImage would take as a JPEG setting, so the flag
        // replaces it with -1.
        write (b.file, image, b.png ? -1.0f : b.quality);
    }

    // The count has to match the entries in vectorTexts, and the files are numbered from 1 in that
    // order.
    for (int i = 0; i < 4; ++i)
    {
        const auto file = out.getChildFile ("vector_" + juce::String (i + 1) + ".svg");
        const bool written = file.replaceWithText (vectorTexts[i]);
        std::printf ("%s %s\n", written ? "wrote" : "FAILED", file.getFileName().toRawUTF8());
        ok = ok && written;
    }

    return ok ? 0 : 1;
}
