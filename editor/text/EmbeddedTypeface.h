#pragma once

#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

namespace tg::ui
{
// What the editor needs to know of a TrueType file beyond JUCE's typeface: its vertical metrics
// (for point sizes) and which characters it maps to a glyph (for fallback).
struct FontFileInfo
{
    int unitsPerEm = 0;
    int ascender = 0;  // hhea, font units
    int descender = 0; // hhea, font units, negative below the baseline
    std::vector<std::pair<juce::juce_wchar, juce::juce_wchar>> coverage; // sorted, inclusive ranges

    bool covers(juce::juce_wchar character) const;

    // Ascent plus descent over units per em: a font's height for one em (1.362 for Noto Sans);
    // 0 when the tables are missing or broken.
    float heightPerEm() const;
};

// Empty (no metrics, no coverage) when the bytes are not a TrueType or OpenType file whose
// tables lie inside them.
FontFileInfo readFontFileInfo(const void* data, size_t size);

// A typeface made from an embedded font file, with a second embedded face (the CJK face) that
// draws the characters the first lacks. JUCE 7 knows no fallback lists and sends a missing
// character to whatever the global fallback name resolves to; this keeps the choice inside the
// typeface, so every font made from it (labels, menus, tooltips, text editors, layouts) mixes
// the two faces the same way. Fallback glyphs are scaled to the primary face's em, so a Chinese
// or Japanese character sits at the same point size as the Latin text around it. Its height to
// points factor is units per em over ascent plus descent, which makes Font::withPointHeight and
// getHeightInPoints measure points as em sizes.
class EmbeddedTypeface : public juce::Typeface
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<EmbeddedTypeface>;

    // Null when the bytes are not a sound font file.
    static Ptr create(const void* data, size_t size, Ptr fallback = nullptr);

    const FontFileInfo& fileInfo() const noexcept { return info; }
    const Ptr& fallbackFace() const noexcept { return fallback; }
    // True when `character` is drawn from the fallback face.
    bool drawsFromFallback(juce::juce_wchar character) const;

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth(const juce::String& text) override;
    void getGlyphPositions(const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph(int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph(int glyphNumber, const juce::AffineTransform& transform,
                                          float fontHeight) override;

private:
    EmbeddedTypeface(juce::Typeface::Ptr face, FontFileInfo info, Ptr fallback);

    // Calls `run(text, fromFallback)` for each stretch of `text` one face draws.
    template <typename RunFunction>
    void forEachRun(const juce::String& text, RunFunction&& run) const;

    juce::Typeface::Ptr face;
    FontFileInfo info;
    Ptr fallback;
    float fallbackScale = 1.0f; // fallback glyph units to this face's units, at equal em size

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EmbeddedTypeface)
};
} // namespace tg::ui
