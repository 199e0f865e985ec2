#pragma once
// Text drawn into the traced frame, for what the game shows inside its window
// (the start screen, messages, the score): one line at a time, in the
// program's own Liberation Sans (EmbeddedFonts.h), rasterised with
// anti-aliasing by stb_truetype and blended over the picture.
//
// Sizes are a line's pixel height, the font's ascent plus its descent, so
// that the caller scales text with the window. Heights below 1 draw and
// measure nothing; heights above maxTextPixelHeight are taken as that.
// Positions are the image's pixels from its top-left corner, as in
// ScreenPaint.h; any value is allowed, and what lies outside the image is
// left out.
//
// Text is UTF-8 and may hold any bytes: a byte that is not part of a whole,
// shortest-form character draws as U+FFFD (as "?" where the font lacks that
// too), and a character the font lacks as the font's missing-glyph box. Each
// character is drawn as the font's glyph for it, with the font's kerning
// between neighbours; there is no shaping beyond that (no ligatures, no
// right-to-left), and a line break is a character like any other.
//
// The same text, size and position give the same bytes on every run and
// system: the pen moves in 1/64 pixels, in integers, the glyphs are
// rasterised at whole pixels, and the blend is in integers (BlendByte).
//
// Threads: the main thread, as RenderFrame, after the frame is traced and
// before it is blitted. A ScreenFont keeps its glyphs; it is not shared
// between threads.
#include "game/render/FrameImage.h"
#include "game/render/GlyphCache.h"
#include "game/render/ScreenPaint.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

enum class FontWeight { Regular, Bold };

// The largest line height drawn; larger requests draw at this height. A
// capital W of the largest size holds 136 KB of coverage.
constexpr int32_t maxTextPixelHeight = 512;

// What a font's glyphs may hold together before the oldest are dropped:
// every glyph of a screen of text at a 1080-line window's sizes many times
// over, and a few dozen at the largest size.
constexpr size_t glyphCacheBudget = size_t{8} << 20;

class ScreenFont {
public:
    // One of the embedded typefaces. Reads no file; allocates the parsed face
    // with its kerning slots (about 50 KB) and no glyph: the glyphs are made
    // as text first needs them. A font whose bytes do not parse says so once
    // on the error log and is not Loaded().
    explicit ScreenFont(FontWeight weight = FontWeight::Regular);
    ~ScreenFont();
    ScreenFont(const ScreenFont&) = delete;
    ScreenFont& operator=(const ScreenFont&) = delete;

    // False when the font's bytes did not parse: it then measures every text
    // as 0 wide and draws nothing.
    bool Loaded() const;

    // The distance between the baselines of two lines of `pixelHeight`
    // (which is the font's ascent plus descent): that height and the font's
    // line gap, rounded to whole pixels. 0 for heights below 1; a font that
    // did not load gives the (limited) height itself.
    int32_t LineHeight(int32_t pixelHeight) const;

    // How wide DrawText draws `utf8` at `pixelHeight`: everything it draws
    // lies in the columns left..left + TextWidth - 1, including the ink that
    // reaches beyond the pen (the first glyph of "jump" starts left of its
    // pen; DrawText shifts the line right to keep it within). 0 for empty text.
    // Rasterises the glyphs it has not met at this height, as DrawText would,
    // so measuring and then drawing costs one rasterisation.
    int32_t TextWidth(std::string_view utf8, int32_t pixelHeight);

    // Draws `utf8` as one line blended over the image, each glyph's coverage
    // as BlendByte's amount towards `colour`: the top of the line box at
    // `top`, the line starting at `left`, its baseline at `top` plus the
    // font's ascent at this height. Only rows top..top + pixelHeight - 1 are
    // drawn (the rare glyph that reaches beyond the ascent or descent is cut
    // there), only the columns TextWidth names, only within the image and,
    // if given, within `clip`. Alpha stays 255. An image without pixels is
    // left as it is. Once the text's glyphs are kept, allocates nothing.
    void DrawText(FrameImage& image, int32_t left, int32_t top, int32_t pixelHeight, std::string_view utf8,
                  TextColour colour, std::optional<ScreenRect> clip = std::nullopt);

    // The glyphs kept now, for the tests of the cache's bound.
    const GlyphCache& Glyphs() const { return glyphs; }

private:
    struct Face;
    struct LineExtent;

    // The glyph of `codepoint` at `pixelHeight`, rasterised if not kept.
    const GlyphBitmap& Glyph(uint32_t codepoint, int32_t pixelHeight);
    // In 1/64 pixels.
    int32_t Kerning(int32_t previousGlyph, int32_t glyph, int32_t pixelHeight);
    template <typename Visit>
    LineExtent LayOut(std::string_view utf8, int32_t pixelHeight, Visit visit);

    std::unique_ptr<Face> face;  // null when the bytes did not parse
    GlyphCache glyphs{glyphCacheBudget};
    uint64_t uses = 0;  // counts the calls that read glyphs, for the cache's age
};
