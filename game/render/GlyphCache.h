#pragma once
// The glyphs a font has rasterised, kept so that text drawn every frame costs
// a look-up per character instead of a rasterisation. Bounded: a window
// resized through many sizes makes glyphs at many pixel heights, and the
// cache drops those used longest ago rather than grow.
//
// Threads: one thread at a time (the font that owns it). A glyph returned by
// Find or Add stays valid until the next Add or Clear.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

// One character at one pixel height: its coverage and where it goes from the
// pen, which rests on the baseline.
struct GlyphBitmap {
    int32_t glyphIndex = 0;  // in the font, for kerning
    int32_t advance = 0;     // how far the pen moves, in 1/64 pixels
    // The coverage box from the pen, y growing downwards (its top is negative
    // above the baseline).
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> coverage;  // width * height, 0..255, the top row first
    uint64_t lastUse = 0;
};

class GlyphCache {
public:
    // What each glyph is counted as beyond its coverage: the map's node and
    // bookkeeping, so that many empty glyphs (spaces) count too.
    static constexpr size_t overheadPerGlyph = sizeof(GlyphBitmap) + 32;

    // `byteBudget`: how much the glyphs may hold together, counted as their
    // coverage plus overheadPerGlyph each.
    explicit GlyphCache(size_t byteBudget);

    // The glyph of `codepoint` at `pixelHeight`, marked as used at `use`, or
    // null when it is not kept.
    GlyphBitmap* Find(uint32_t codepoint, int32_t pixelHeight, uint64_t use);

    // Keeps `glyph` (marked as used at `use`) and returns it. When it does not
    // fit within the budget, the glyphs used longest ago go first, down to
    // three quarters of the budget, so that the next few new glyphs fit
    // without another round; a glyph larger than the whole budget is kept
    // alone. Allocates, so it belongs to a glyph's first use only.
    GlyphBitmap& Add(uint32_t codepoint, int32_t pixelHeight, GlyphBitmap glyph, uint64_t use);

    void Clear();

    size_t Bytes() const { return bytes; }
    size_t Count() const { return glyphs.size(); }

private:
    static uint64_t Key(uint32_t codepoint, int32_t pixelHeight);
    static size_t Cost(const GlyphBitmap& glyph);
    void MakeRoom(size_t needed);

    size_t budget;
    size_t bytes = 0;
    std::unordered_map<uint64_t, GlyphBitmap> glyphs;
};
