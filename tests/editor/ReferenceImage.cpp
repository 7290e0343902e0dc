/*
 * Saves a rendered picture as a PNG, then either stores it as the new reference or judges it pixel
 * by pixel against the stored one. matchesReference drives the sequence, and the first step that
 * fails ends it with a message naming the files involved. Counting the differences and drawing
 * them share one pixel walk and one distance measure, so a pixel is painted magenta exactly when
 * it was counted. The walk takes its size from the first picture, so sizes have to be checked
 * beforehand.
 */
#include "editor/ReferenceImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace reference_image
{
namespace
{
juce::File referenceFolder() { return juce::File(TVG_REFERENCE_DIR); }

// The largest gap in any single channel, not a sum: (10, 20, 30) against (12, 20, 35) at equal
// alpha gives 5, one past the tolerance of 4.
int channelDistance(juce::PixelARGB a, juce::PixelARGB b)
{
    const auto channel = [](juce::uint8 x, juce::uint8 y) { return std::abs(int(x) - int(y)); };
    return std::max({ channel(a.getAlpha(), b.getAlpha()), channel(a.getRed(), b.getRed()),
                      channel(a.getGreen(), b.getGreen()), channel(a.getBlue(), b.getBlue()) });
}

// Visits every pixel of two same-size pictures as unpremultiplied ARGB.
template <typename Visit>
void forEachPixelPair(const juce::Image& actual, const juce::Image& reference, Visit&& visit)
{
    // Both sides are brought to ARGB because the pixels are read below as raw PixelARGB, while a
    // rendered or loaded picture may be stored as RGB.
    const auto a = actual.convertedToFormat(juce::Image::ARGB);
    const auto r = reference.convertedToFormat(juce::Image::ARGB);
    const juce::Image::BitmapData actualData(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData referenceData(r, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            // Copied out of the bitmap, since unpremultiply changes the pixel in place and the
            // data is open for reading only.
            auto pa = *reinterpret_cast<const juce::PixelARGB*>(actualData.getPixelPointer(x, y));
            auto pr = *reinterpret_cast<const juce::PixelARGB*>(referenceData.getPixelPointer(x, y));
            pa.unpremultiply();
            pr.unpremultiply();
            visit(x, y, pa, pr);
        }
}

bool writePng(const juce::Image& image, const juce::File& file)
{
    // A juce::FileOutputStream opened on an existing file appends to it, so without the delete a
    // second run would leave the old picture at the front.
    file.deleteFile();
    juce::FileOutputStream out(file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out);
}
} // namespace

Difference compare(const juce::Image& actual, const juce::Image& reference)
{
    Difference difference;
    forEachPixelPair(actual, reference, [&](int x, int y, juce::PixelARGB a, juce::PixelARGB r) {
        const int distance = channelDistance(a, r);
        if (distance <= channelTolerance)
            return;
        const juce::Rectangle<int> pixel(x, y, 1, 1);
        // The first differing pixel sets the area and later ones stretch it: (3, 5) and then (10,
        // 5) give x 3, y 5, width 8, height 1.
        difference.area = difference.differingPixels == 0 ? pixel : difference.area.getUnion(pixel);
        ++difference.differingPixels;
        difference.largestChannelDifference = std::max(difference.largestChannelDifference, distance);
    });
    return difference;
}

juce::Image differenceImage(const juce::Image& actual, const juce::Image& reference)
{
    // Left uncleared, because the visit below sets every pixel.
    juce::Image picture(juce::Image::RGB, actual.getWidth(), actual.getHeight(), false);
    forEachPixelPair(actual, reference, [&](int x, int y, juce::PixelARGB a, juce::PixelARGB r) {
        if (channelDistance(a, r) > channelTolerance)
            picture.setPixelAt(x, y, juce::Colour(0xffff00ff));
        else
        {
            // Dividing the sum of three channels by 9 gives a third of their average, so white
            // becomes 85 and magenta stands out on any reference.
            const auto grey = static_cast<juce::uint8>((r.getRed() + r.getGreen() + r.getBlue()) / 9);
            picture.setPixelAt(x, y, juce::Colour(grey, grey, grey));
        }
    });
    return picture;
}

bool recording()
{
    // Unset, empty and "0" mean off; any other text turns recording on, even "false".
    const char* value = std::getenv("TVG_RECORD_REFERENCES");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

juce::File reviewFolder()
{
    // Two levels up from the running executable: build/tests/app leads to build/review.
    const auto folder = juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                            .getParentDirectory()
                            .getParentDirectory()
                            .getChildFile("review");
    folder.createDirectory();
    return folder;
}

::testing::AssertionResult matchesReference(const juce::Image& image, const juce::String& name)
{
    // Written before anything is judged, so the picture can be looked at even when the reference
    // is missing or has another size.
    const auto reviewFile = reviewFolder().getChildFile(name);
    if (!writePng(image, reviewFile))
        return ::testing::AssertionFailure() << "could not write " << reviewFile.getFullPathName();

    const auto referenceFile = referenceFolder().getChildFile(name);
    if (recording())
    {
        referenceFolder().createDirectory();
        if (!writePng(image, referenceFile))
            return ::testing::AssertionFailure() << "could not record " << referenceFile.getFullPathName();
        return ::testing::AssertionSuccess() << "recorded " << referenceFile.getFullPathName();
    }

    // A file that is missing or cannot be decoded gives an invalid image.
    const auto reference = juce::ImageFileFormat::loadFrom(referenceFile);
    if (!reference.isValid())
        return ::testing::AssertionFailure()
               << "no reference " << referenceFile.getFullPathName() << " for " << reviewFile.getFullPathName()
               << " (record it with TVG_RECORD_REFERENCES=1)";
    if (reference.getBounds() != image.getBounds())
        return ::testing::AssertionFailure()
               << name << " is " << image.getWidth() << " x " << image.getHeight() << ", its reference "
               << reference.getWidth() << " x " << reference.getHeight() << ": " << reviewFile.getFullPathName()
               << " against " << referenceFile.getFullPathName();

    const auto difference = compare(image, reference);
    // The cap itself still passes: 6 differing pixels succeed, 7 fail.
    if (difference.differingPixels <= differingPixelCap)
        return ::testing::AssertionSuccess();

    // For panel.png this is panel-diff.png in the same folder.
    const auto differenceFile = reviewFile.getSiblingFile(reviewFile.getFileNameWithoutExtension() + "-diff.png");
    writePng(differenceImage(image, reference), differenceFile);
    return ::testing::AssertionFailure()
           << name << ": " << difference.differingPixels << " pixels differ from the reference by more than "
           << channelTolerance << " levels (at most " << differingPixelCap << " may), up to "
           << difference.largestChannelDifference << " levels, within " << difference.area.toString()
           << "\n  picture:    " << reviewFile.getFullPathName()
           << "\n  difference: " << differenceFile.getFullPathName()
           << "\n  reference:  " << referenceFile.getFullPathName()
           << "\n  an intended change is recorded with TVG_RECORD_REFERENCES=1 (README.md)";
}
} // namespace reference_image
