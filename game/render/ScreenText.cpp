#include "game/render/ScreenText.h"

#include "game/render/EmbeddedFonts.h"
#include "klyx/base/ErrorLog.h"
#include "klyx/base/Utf8.h"

#include <stb_truetype.h>

#include <algorithm>
#include <array>
#include <utility>

namespace {

const uint32_t replacementCharacter = 0xFFFD;

// Heights below 1 become 0 (nothing to draw), larger ones the largest drawn.
int32_t LimitedHeight(int32_t pixelHeight)
{
    return pixelHeight < 1 ? 0 : std::min(pixelHeight, maxTextPixelHeight);
}

// numerator / denominator rounded to the nearest integer, halves away from
// zero; the denominator is positive.
int64_t RoundedQuotient(int64_t numerator, int64_t denominator)
{
    const int64_t half = denominator / 2;
    return numerator >= 0 ? (numerator + half) / denominator : -((-numerator + half) / denominator);
}

// A pen position in 1/64 pixels as the column it stands at.
int64_t PenColumn(int64_t pen)
{
    return RoundedQuotient(pen, 64);
}

}  // namespace

// Where a line's ink and pen went, in pixels from its start.
struct ScreenFont::LineExtent {
    int64_t inkLeft = 0;
    int64_t inkRight = 0;
    int64_t penEnd = 0;

    // How far the line moves right so that no ink lies left of its start.
    int64_t Shift() const { return std::max<int64_t>(0, -inkLeft); }
    int64_t Width() const { return std::max(penEnd, inkRight) + Shift(); }
};

// The parsed font and its measures in font units.
struct ScreenFont::Face {
    stbtt_fontinfo info{};
    int32_t ascent = 0;
    int32_t descent = 0;  // negative: below the baseline
    int32_t lineGap = 0;
    int32_t replacementGlyph = 0;  // U+FFFD, or "?" where the font lacks it

    // The kerning of glyph pairs met so far, in font units: stb_truetype
    // looks each pair up in the font's tables, which took half the time of a
    // line of small text. One slot per pair's hash, the last pair met there
    // kept: a fixed size, made with the face, and the same answers as the
    // tables (TrueType numbers glyphs in 16 bits, so a pair fits 32).
    struct KernedPair {
        uint32_t pair = 0;
        int32_t units = 0;
        bool kept = false;
    };
    static constexpr size_t kernSlots = 4096;
    std::array<KernedPair, kernSlots> kerning{};

    // A line's height in font units: what pixelHeight stands for.
    int64_t Units() const { return int64_t{ascent} - descent; }

    // A length in font units at `pixelHeight`, in 1/64 pixels: in integers,
    // so that every system lays text out alike.
    int64_t Scaled64(int64_t units, int32_t pixelHeight) const
    {
        return RoundedQuotient(units * pixelHeight * 64, Units());
    }
};

ScreenFont::ScreenFont(FontWeight weight)
{
    const bool bold = weight == FontWeight::Bold;
    const unsigned char* bytes = bold ? embeddedSansBold : embeddedSansRegular;
    const char* name = bold ? "Liberation Sans Bold" : "Liberation Sans Regular";
    auto parsed = std::make_unique<Face>();
    // stb_truetype reads the table directory without knowing the file's size;
    // the bytes are the program's own, so they are trusted to be whole.
    const int offset = stbtt_GetFontOffsetForIndex(bytes, 0);
    if (offset < 0 || !stbtt_InitFont(&parsed->info, bytes, offset)) {
        KLYX::LogError("The embedded font ", name, " could not be read; the game shows no text.\n");
        return;
    }
    int ascent = 0, descent = 0, lineGap = 0;
    stbtt_GetFontVMetrics(&parsed->info, &ascent, &descent, &lineGap);
    if (ascent - descent <= 0) {
        KLYX::LogError("The embedded font ", name, " has no line height; the game shows no text.\n");
        return;
    }
    parsed->ascent = ascent;
    parsed->descent = descent;
    parsed->lineGap = std::max(lineGap, 0);
    parsed->replacementGlyph = stbtt_FindGlyphIndex(&parsed->info, static_cast<int>(replacementCharacter));
    if (parsed->replacementGlyph == 0)
        parsed->replacementGlyph = stbtt_FindGlyphIndex(&parsed->info, '?');
    face = std::move(parsed);
}

ScreenFont::~ScreenFont() = default;

bool ScreenFont::Loaded() const
{
    return face != nullptr;
}

int32_t ScreenFont::LineHeight(int32_t pixelHeight) const
{
    const int32_t height = LimitedHeight(pixelHeight);
    if (!face || height == 0)
        return height;
    return static_cast<int32_t>(RoundedQuotient((face->Units() + face->lineGap) * height, face->Units()));
}

const GlyphBitmap& ScreenFont::Glyph(uint32_t codepoint, int32_t pixelHeight)
{
    if (GlyphBitmap* kept = glyphs.Find(codepoint, pixelHeight, uses))
        return *kept;

    const stbtt_fontinfo& info = face->info;
    GlyphBitmap glyph;
    // Beyond Unicode's range no character is asked for: the decoder stops at
    // U+10FFFF, so the cast keeps every value.
    glyph.glyphIndex = codepoint == replacementCharacter
                           ? face->replacementGlyph
                           : stbtt_FindGlyphIndex(&info, static_cast<int>(codepoint));
    int advance = 0, leftBearing = 0;
    stbtt_GetGlyphHMetrics(&info, glyph.glyphIndex, &advance, &leftBearing);
    glyph.advance = static_cast<int32_t>(face->Scaled64(advance, pixelHeight));
    if (!stbtt_IsGlyphEmpty(&info, glyph.glyphIndex)) {
        const float scale = stbtt_ScaleForPixelHeight(&info, static_cast<float>(pixelHeight));
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphBitmapBox(&info, glyph.glyphIndex, scale, scale, &x0, &y0, &x1, &y1);
        if (x1 > x0 && y1 > y0) {
            glyph.left = x0;
            glyph.top = y0;
            glyph.width = x1 - x0;
            glyph.height = y1 - y0;
            glyph.coverage.resize(static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.height));
            stbtt_MakeGlyphBitmap(&info, glyph.coverage.data(), glyph.width, glyph.height, glyph.width, scale, scale,
                                  glyph.glyphIndex);
        }
    }
    return glyphs.Add(codepoint, pixelHeight, std::move(glyph), uses);
}

int32_t ScreenFont::Kerning(int32_t previousGlyph, int32_t glyph, int32_t pixelHeight)
{
    const uint32_t pair = (static_cast<uint32_t>(previousGlyph) << 16) | static_cast<uint32_t>(glyph & 0xFFFF);
    Face::KernedPair& slot = face->kerning[(pair * 2654435761u >> 20) % Face::kernSlots];
    if (!slot.kept || slot.pair != pair) {
        slot.pair = pair;
        slot.units = stbtt_GetGlyphKernAdvance(&face->info, previousGlyph, glyph);
        slot.kept = true;
    }
    return slot.units == 0 ? 0 : static_cast<int32_t>(face->Scaled64(slot.units, pixelHeight));
}

// Walks the line's characters and hands each glyph to `visit` with the pen's
// column, in pixels from the line's start; returns where the ink and the pen
// went. Each glyph is used before the next is looked up, as a look-up may
// drop the glyphs used longest ago.
template <typename Visit>
ScreenFont::LineExtent ScreenFont::LayOut(std::string_view utf8, int32_t pixelHeight, Visit visit)
{
    ++uses;
    LineExtent extent;
    bool anyInk = false;
    int64_t pen = 0;  // 1/64 pixels
    int32_t previousGlyph = -1;
    for (size_t at = 0; at < utf8.size();) {
        uint32_t codepoint = 0;
        size_t length = KLYX::DecodeUtf8(utf8, at, codepoint);
        if (length == 0) {
            codepoint = replacementCharacter;
            length = 1;
        }
        at += length;
        const GlyphBitmap& glyph = Glyph(codepoint, pixelHeight);
        if (previousGlyph >= 0)
            pen += Kerning(previousGlyph, glyph.glyphIndex, pixelHeight);
        previousGlyph = glyph.glyphIndex;
        const int64_t column = PenColumn(pen);
        if (glyph.width > 0) {
            const int64_t inkLeft = column + glyph.left;
            const int64_t inkRight = inkLeft + glyph.width;
            extent.inkLeft = anyInk ? std::min(extent.inkLeft, inkLeft) : inkLeft;
            extent.inkRight = anyInk ? std::max(extent.inkRight, inkRight) : inkRight;
            anyInk = true;
        }
        visit(glyph, column);
        pen += glyph.advance;
    }
    extent.penEnd = PenColumn(pen);
    return extent;
}

int32_t ScreenFont::TextWidth(std::string_view utf8, int32_t pixelHeight)
{
    const int32_t height = LimitedHeight(pixelHeight);
    if (!face || height == 0 || utf8.empty())
        return 0;
    return ClampedToInt32(LayOut(utf8, height, [](const GlyphBitmap&, int64_t) {}).Width());
}

void ScreenFont::DrawText(FrameImage& image, int32_t left, int32_t top, int32_t pixelHeight, std::string_view utf8,
                          TextColour colour, std::optional<ScreenRect> clip)
{
    const int32_t height = LimitedHeight(pixelHeight);
    if (!face || height == 0 || utf8.empty())
        return;
    // The line box's rows across the whole image, within the clip.
    PixelBox area = BoxInImage(image, ScreenRect{0, top, static_cast<int32_t>(image.width), height});
    if (clip)
        area = Intersection(area, BoxInImage(image, *clip));
    // No ink lies left of `left`: a line that starts right of the area shows
    // nothing, and needs no glyphs.
    if (area.Empty() || left >= area.right)
        return;

    const LineExtent extent = LayOut(utf8, height, [](const GlyphBitmap&, int64_t) {});
    const int64_t start = int64_t{left} + extent.Shift();
    const int64_t baseline = int64_t{top} + RoundedQuotient(int64_t{face->ascent} * height, face->Units());
    LayOut(utf8, height, [&](const GlyphBitmap& glyph, int64_t column) {
        const int64_t glyphLeft = start + column + glyph.left;
        const int64_t glyphTop = baseline + glyph.top;
        // The glyph's own columns and rows that fall within the area.
        const int64_t firstColumn = std::max<int64_t>(0, area.left - glyphLeft);
        const int64_t endColumn = std::min<int64_t>(glyph.width, area.right - glyphLeft);
        const int64_t firstRow = std::max<int64_t>(0, area.top - glyphTop);
        const int64_t endRow = std::min<int64_t>(glyph.height, area.bottom - glyphTop);
        for (int64_t row = firstRow; row < endRow; ++row) {
            const uint8_t* coverage = glyph.coverage.data() + row * glyph.width;
            uint8_t* pixel = PixelFromTop(image, static_cast<int32_t>(glyphLeft + firstColumn),
                                          static_cast<int32_t>(glyphTop + row));
            for (int64_t i = firstColumn; i < endColumn; ++i, pixel += bytesPerPixel) {
                const uint8_t amount = coverage[i];
                if (amount == 0)
                    continue;
                pixel[blueByte] = BlendByte(pixel[blueByte], colour.blue, amount);
                pixel[greenByte] = BlendByte(pixel[greenByte], colour.green, amount);
                pixel[redByte] = BlendByte(pixel[redByte], colour.red, amount);
                pixel[alphaByte] = 255;
            }
        }
    });
}
