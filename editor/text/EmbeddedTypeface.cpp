/*
 * Reads a font file's metrics and character coverage, then wraps a JUCE typeface so that
 * characters it lacks come from a fallback face at a matching size. The create function parses the
 * bytes first and lets JUCE load them only if the metrics and coverage are usable. From then on,
 * measuring, glyph positioning and outline drawing all choose a face through the same coverage
 * test, so text is drawn with the faces it was measured with. The sorted coverage ranges and the
 * fallback scale are fixed at construction and shared by all of these steps.
 */
#include "editor/text/EmbeddedTypeface.h"

#include <algorithm>
#include <cmath>

namespace tg::ui
{
namespace
{
// Big-endian reads that give 0 past the end, so a truncated or hostile file reads as empty
// tables instead of running off the buffer.
struct FontBytes
{
    // The bytes are borrowed, not copied, so the buffer must outlive this reader.
    const juce::uint8* data;
    size_t size;

    juce::uint32 u16(size_t offset) const
    {
        // Comparing the remaining size, after ruling out an offset past the end, avoids the
        // wrap-around that offset + 2 could suffer with a huge offset.
        if (offset > size || size - offset < 2)
            return 0;
        return (juce::uint32(data[offset]) << 8) | data[offset + 1];
    }

    juce::uint32 u32(size_t offset) const { return (u16(offset) << 16) | u16(offset + 2); }
    // The cast restores the sign, which descenders need: 0xff38 becomes -200.
    int s16(size_t offset) const { return static_cast<juce::int16>(u16(offset)); }

    // Offset of a table, or 0 when the file has none.
    size_t findTable(const char* tag) const
    {
        const auto tableCount = u16(4);
        for (juce::uint32 i = 0; i < tableCount; ++i)
        {
            // The directory has a 12-byte header followed by 16-byte records, so record 2 starts
            // at byte 44.
            const size_t record = 12 + 16 * size_t(i);
            if (record + 16 > size)
                break;
            if (std::equal(tag, tag + 4, data + record))
            {
                const size_t offset = u32(record + 8);
                const size_t length = u32(record + 12);
                // A table that does not fit entirely in the file counts as absent. In a file of
                // 1000 bytes, offset 900 with length 200 is refused because only 100 bytes remain.
                return offset > 0 && offset < size && length <= size - offset ? offset : 0;
            }
        }
        return 0;
    }
};

using Ranges = std::vector<std::pair<juce::juce_wchar, juce::juce_wchar>>;

// Characters must arrive in ascending order for neighbours to merge: 65, 66, 67 and 70 become the
// ranges 65-67 and 70-70.
void addCharacter(Ranges& ranges, juce::juce_wchar c)
{
    if (!ranges.empty() && ranges.back().second + 1 == c)
        ranges.back().second = c;
    else
        ranges.emplace_back(c, c);
}

// Segmented 16-bit mapping: the format every font carries for the Basic Multilingual Plane.
Ranges readFormat4(const FontBytes& bytes, size_t table)
{
    Ranges ranges;
    // The file stores twice the segment count, hence the halving. The arrays follow one another,
    // with one padding word after the end codes that accounts for the extra 2 in starts.
    const size_t segmentCount = bytes.u16(table + 6) / 2;
    const size_t ends = table + 14;
    const size_t starts = ends + 2 * segmentCount + 2;
    const size_t deltas = starts + 2 * segmentCount;
    const size_t rangeOffsets = deltas + 2 * segmentCount;
    // Signed and below zero, so that a first segment starting at character 0 is accepted.
    juce::int64 previousEnd = -1;
    for (size_t s = 0; s < segmentCount; ++s)
    {
        const auto start = bytes.u16(starts + 2 * s);
        // Capping the end at 0xfffe makes the closing segment, which starts at 0xffff, run zero
        // times.
        const auto end = std::min<juce::uint32>(bytes.u16(ends + 2 * s), 0xfffe);
        // Segments ascend; overlapping ones mark a damaged table (and would repeat work).
        if (juce::int64(start) <= previousEnd)
            break;
        previousEnd = end;
        const auto delta = bytes.u16(deltas + 2 * s);
        // A nonzero range offset is counted in bytes from the position of its own word, so that
        // position is kept for the lookup below.
        const size_t rangeOffsetAt = rangeOffsets + 2 * s;
        const auto rangeOffset = bytes.u16(rangeOffsetAt);
        for (juce::uint32 c = start; c <= end; ++c)
        {
            juce::uint32 glyph = 0;
            // The sum wraps at 16 bits, which lets a delta act as a negative number: 65 + 65508
            // gives glyph 37.
            if (rangeOffset == 0)
                glyph = (c + delta) & 0xffff;
            else if (const auto indexed = bytes.u16(rangeOffsetAt + rangeOffset + 2 * size_t(c - start)); indexed != 0)
                glyph = (indexed + delta) & 0xffff;
            if (glyph != 0)
                addCharacter(ranges, static_cast<juce::juce_wchar>(c));
        }
    }
    return ranges;
}

// Segmented 32-bit coverage: groups of characters mapped to consecutive glyphs.
Ranges readFormat12(const FontBytes& bytes, size_t table)
{
    Ranges ranges;
    const auto groupCount = bytes.u32(table + 12);
    for (juce::uint32 g = 0; g < groupCount; ++g)
    {
        const size_t group = table + 16 + 12 * size_t(g);
        // The group count comes from the file and may be huge. Stopping at the end of the data
        // bounds the loop by the file size.
        if (group + 12 > bytes.size)
            break;
        auto start = bytes.u32(group);
        const auto end = std::min<juce::uint32>(bytes.u32(group + 4), 0x10ffff);
        if (bytes.u32(group + 8) == 0)
            ++start; // the first character maps to the missing-glyph box
        // A group can be empty by now: one covering only character 32 with glyph 0 has had its
        // start moved to 33 and is dropped.
        if (start <= end)
            ranges.emplace_back(static_cast<juce::juce_wchar>(start), static_cast<juce::juce_wchar>(end));
    }
    return ranges;
}

Ranges readCoverage(const FontBytes& bytes)
{
    const auto cmap = bytes.findTable("cmap");
    if (cmap == 0)
        return {};

    size_t format4 = 0;
    size_t format12 = 0;
    const auto subtableCount = bytes.u16(cmap + 2);
    for (juce::uint32 i = 0; i < subtableCount; ++i)
    {
        const size_t record = cmap + 4 + 8 * size_t(i);
        const auto platform = bytes.u16(record);
        const auto encoding = bytes.u16(record + 2);
        // Platform 0 is Unicode. Platform 3 is Windows, where encoding 1 covers the 16-bit
        // characters and 10 the full range.
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        const size_t table = cmap + bytes.u32(record + 4);
        if (!unicode || table >= bytes.size)
            continue;
        const auto format = bytes.u16(table);
        if (format == 12 && format12 == 0)
            format12 = table;
        else if (format == 4 && format4 == 0)
            format4 = table;
    }

    // Format 12 is preferred because it can reach characters above 0xffff, which format 4 cannot.
    auto ranges = format12 != 0  ? readFormat12(bytes, format12)
                  : format4 != 0 ? readFormat4(bytes, format4)
                                 : Ranges {};
    // The binary search in covers needs ranges ordered by their first character, and format 12
    // groups are taken in file order without a check.
    std::sort(ranges.begin(), ranges.end());
    return ranges;
}
} // namespace

bool FontFileInfo::covers(juce::juce_wchar character) const
{
    // Finds the first range that starts after the character and tests the one before it. With
    // ranges 65-90 and 97-122, character 100 is inside the second, while 95 falls back to the
    // first and fails because it exceeds 90.
    const auto after = std::upper_bound(coverage.begin(), coverage.end(), character,
                                        [](juce::juce_wchar c, const auto& range) { return c < range.first; });
    return after != coverage.begin() && character <= std::prev(after)->second;
}

float FontFileInfo::heightPerEm() const
{
    // Zero signals unusable metrics, and create rejects the file on it. For example, 1900 above
    // and 500 below the baseline with 2048 units per em gives about 1.17.
    if (unitsPerEm <= 0 || ascender - descender <= 0)
        return 0.0f;
    return float(ascender - descender) / float(unitsPerEm);
}

FontFileInfo readFontFileInfo(const void* data, size_t size)
{
    FontFileInfo info;
    if (data == nullptr)
        return info;
    const FontBytes bytes { static_cast<const juce::uint8*>(data), size };
    constexpr juce::uint32 trueTypeOutlines = 0x00010000;
    constexpr juce::uint32 compactOutlines = 0x4f54544f; // "OTTO"
    constexpr juce::uint32 headMagic = 0x5f0f3cf5;
    const auto version = bytes.u32(0);
    if (version != trueTypeOutlines && version != compactOutlines)
        return info;
    // The units are taken only when the table's magic number matches, so a damaged header does not
    // supply a plausible-looking size.
    if (const auto head = bytes.findTable("head"); head != 0 && bytes.u32(head + 12) == headMagic)
        info.unitsPerEm = int(bytes.u16(head + 18));
    if (const auto hhea = bytes.findTable("hhea"); hhea != 0)
    {
        info.ascender = bytes.s16(hhea + 4);
        info.descender = bytes.s16(hhea + 6);
    }
    info.coverage = readCoverage(bytes);
    return info;
}

EmbeddedTypeface::Ptr EmbeddedTypeface::create(const void* data, size_t size, Ptr fallback)
{
    // JUCE's FreeType typeface crashes on bytes FreeType rejects, so only a file whose tables
    // read back sound reaches it.
    auto fileInfo = readFontFileInfo(data, size);
    if (fileInfo.heightPerEm() <= 0.0f || fileInfo.coverage.empty())
        return nullptr;
    auto face = juce::Typeface::createSystemTypefaceFor(data, size);
    if (face == nullptr || face->getName().isEmpty())
        return nullptr;
    return new EmbeddedTypeface(std::move(face), std::move(fileInfo), std::move(fallback));
}

EmbeddedTypeface::EmbeddedTypeface(juce::Typeface::Ptr faceToUse, FontFileInfo fileInfo, Ptr fallbackFace)
    : juce::Typeface(faceToUse->getName(), faceToUse->getStyle())
    , face(std::move(faceToUse))
    , info(std::move(fileInfo))
    , fallback(std::move(fallbackFace))
{
    if (fallback != nullptr)
    {
        const auto own = info.heightPerEm();
        const auto other = fallback->info.heightPerEm();
        // JUCE sizes a face by its full height, so two faces at one height can have different em
        // sizes. With 1.2 for this face and 1.5 for the fallback, the scale is 1.25, which brings
        // both to the same em size.
        if (own > 0.0f && other > 0.0f)
            fallbackScale = other / own;
    }
}

bool EmbeddedTypeface::drawsFromFallback(juce::juce_wchar character) const
{
    // A character that neither file covers stays with the main face, which then decides how to
    // show it.
    return fallback != nullptr && !info.covers(character) && fallback->info.covers(character);
}

template <typename RunFunction>
void EmbeddedTypeface::forEachRun(const juce::String& text, RunFunction&& run) const
{
    auto runStart = text.getCharPointer();
    bool runFromFallback = false;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        auto here = p;
        const bool fromFallback = drawsFromFallback(p.getAndAdvance());
        // The second test prevents an empty first run when the text opens with a fallback
        // character. If only the fallback has an arrow, "ab", the arrow and "c" come out as three
        // runs.
        if (fromFallback != runFromFallback && here != runStart)
        {
            run(juce::String(runStart, here), runFromFallback);
            runStart = here;
        }
        runFromFallback = fromFallback;
    }
    // The loop emits a run only when the face changes, so the last one is passed on here. Empty
    // text produces no run at all.
    if (!runStart.isEmpty())
        run(juce::String(runStart), runFromFallback);
}

float EmbeddedTypeface::getAscent() const { return face->getAscent(); }
float EmbeddedTypeface::getDescent() const { return face->getDescent(); }

float EmbeddedTypeface::getHeightToPointsFactor() const
{
    const auto perEm = info.heightPerEm();
    return perEm > 0.0f ? 1.0f / perEm : face->getHeightToPointsFactor();
}

float EmbeddedTypeface::getStringWidth(const juce::String& text)
{
    float width = 0.0f;
    forEachRun(text, [&](const juce::String& run, bool fromFallback) {
        width += fromFallback ? fallback->getStringWidth(run) * fallbackScale : face->getStringWidth(run);
    });
    return width;
}

void EmbeddedTypeface::getGlyphPositions(const juce::String& text, juce::Array<int>& glyphs,
                                         juce::Array<float>& xOffsets)
{
    // The offsets hold one entry more than the glyphs: a leading 0, then the end position of each
    // glyph.
    xOffsets.add(0.0f);
    float x = 0.0f;
    forEachRun(text, [&](const juce::String& run, bool fromFallback) {
        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        const float scale = fromFallback ? fallbackScale : 1.0f;
        if (fromFallback)
            fallback->getGlyphPositions(run, runGlyphs, runOffsets);
        else
            face->getGlyphPositions(run, runGlyphs, runOffsets);
        for (int i = 0; i < runGlyphs.size(); ++i)
        {
            glyphs.add(runGlyphs.getUnchecked(i));
            xOffsets.add(x + runOffsets[i + 1] * scale);
        }
        // The end of this run becomes the start of the next. Starting at 20 with unscaled run
        // offsets 0, 5 and 11, the glyphs end at 25 and 31, and the next run begins at 31.
        x += runOffsets[runGlyphs.size()] * scale;
    });
}

// Glyph numbers of JUCE's FreeType faces are the characters themselves, so the same test that
// split the text picks the face that owns a glyph.
bool EmbeddedTypeface::getOutlineForGlyph(int glyphNumber, juce::Path& path)
{
    if (!drawsFromFallback(static_cast<juce::juce_wchar>(glyphNumber)))
        return face->getOutlineForGlyph(glyphNumber, path);
    if (!fallback->getOutlineForGlyph(glyphNumber, path))
        return false;
    path.applyTransform(juce::AffineTransform::scale(fallbackScale));
    return true;
}

juce::EdgeTable* EmbeddedTypeface::getEdgeTableForGlyph(int glyphNumber, const juce::AffineTransform& transform,
                                                        float fontHeight)
{
    if (!drawsFromFallback(static_cast<juce::juce_wchar>(glyphNumber)))
        return face->getEdgeTableForGlyph(glyphNumber, transform, fontHeight);
    // The scale is applied before the caller's transform, so the glyph grows about its own origin.
    // In the opposite order its position on the page would be scaled as well.
    return fallback->getEdgeTableForGlyph(
        glyphNumber, juce::AffineTransform::scale(fallbackScale).followedBy(transform), fontHeight * fallbackScale);
}
} // namespace tg::ui
