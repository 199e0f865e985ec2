/*
 * Keeps rasterised glyphs in a hash map beside a running byte total, which insertion and removal
 * adjust by the same cost, so that Add knows when to evict without walking the map.
 */
#include "game/render/GlyphCache.h"

#include <algorithm>
#include <utility>

GlyphCache::GlyphCache(size_t byteBudget) : budget(byteBudget) {}

uint64_t GlyphCache::Key(uint32_t codepoint, int32_t pixelHeight)
{
    // The height fills the upper 32 bits: codepoint 65 at height 16 becomes 0x1000000041.
    return (uint64_t{static_cast<uint32_t>(pixelHeight)} << 32) | codepoint;
}

size_t GlyphCache::Cost(const GlyphBitmap& glyph)
{
    return glyph.coverage.size() + overheadPerGlyph;
}

GlyphBitmap* GlyphCache::Find(uint32_t codepoint, int32_t pixelHeight, uint64_t use)
{
    const auto found = glyphs.find(Key(codepoint, pixelHeight));
    if (found == glyphs.end())
        return nullptr;
    found->second.lastUse = use;
    return &found->second;
}

GlyphBitmap& GlyphCache::Add(uint32_t codepoint, int32_t pixelHeight, GlyphBitmap glyph, uint64_t use)
{
    const uint64_t key = Key(codepoint, pixelHeight);
    if (const auto old = glyphs.find(key); old != glyphs.end()) {
        // The replaced glyph's cost comes off before MakeRoom runs, or other glyphs could be
        // evicted on its account.
        bytes -= Cost(old->second);
        glyphs.erase(old);
    }
    const size_t cost = Cost(glyph);
    MakeRoom(cost);
    glyph.lastUse = use;
    bytes += cost;
    return glyphs.insert_or_assign(key, std::move(glyph)).first->second;
}

void GlyphCache::MakeRoom(size_t needed)
{
    if (bytes + needed <= budget)
        return;
    std::vector<std::pair<uint64_t, uint64_t>> byAge;  // last use, key
    byAge.reserve(glyphs.size());
    for (const auto& [key, glyph] : glyphs)
        byAge.emplace_back(glyph.lastUse, key);
    std::sort(byAge.begin(), byAge.end());
    const size_t target = budget / 4 * 3;
    for (const auto& [lastUse, key] : byAge) {
        // With a budget of 1000, 950 held and 100 needed, eviction goes on until at most 650
        // remain.
        if (bytes + needed <= target)
            break;
        const auto glyph = glyphs.find(key);
        bytes -= Cost(glyph->second);
        glyphs.erase(glyph);
    }
}

void GlyphCache::Clear()
{
    glyphs.clear();
    bytes = 0;
}
