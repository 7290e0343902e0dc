/*
 * Turns the JSON text of a drawing into one path per visible element and a box around them.
 * loadVectorLogo finds the bytes and hands them to readVectorLogo, which has each element's
 * contours joined up through addLogoSegment and then measures the finished paths. Nothing is kept
 * between calls, so each load parses again.
 */
#include "ui/about/VectorLogo.h"

#include "ui/files/EmbeddedResources.h"

namespace tg::ui
{
namespace
{
float number(const juce::var& node, const char* key) { return static_cast<float>(static_cast<double>(node[key])); }

// A handle coordinate falls back to the node's own point when the node has no such handle.
float handle(const juce::var& node, const char* key, const char* pointKey)
{
    return node.hasProperty(key) ? number(node, key) : number(node, pointKey);
}

juce::Path contoursToPath(const juce::var& element)
{
    juce::Path path;
    // Only the exact text "evenodd" selects that rule; a missing or different one gives non-zero
    // winding.
    path.setUsingNonZeroWinding(element["fillRule"].toString() != "evenodd");
    if (const auto* contours = element["contours"].getArray())
        for (const auto& contour : *contours)
        {
            const auto* nodes = contour["nodes"].getArray();
            if (nodes == nullptr || nodes->isEmpty())
                continue;
            path.startNewSubPath(number(nodes->getReference(0), "x"), number(nodes->getReference(0), "y"));
            for (int i = 1; i < nodes->size(); ++i)
                addLogoSegment(path, nodes->getReference(i - 1), nodes->getReference(i));
            if (static_cast<bool>(contour["closed"]))
            {
                // The closing side may be curved, and closeSubPath alone would draw it straight.
                // With three nodes the loop adds 0-1 and 1-2, and this adds 2-0.
                addLogoSegment(path, nodes->getLast(), nodes->getReference(0));
                path.closeSubPath(); // adds nothing when the path already ends with a close
            }
        }
    return path;
}
} // namespace

// Only the x keys decide between curve and line. From (0, 0) with outX 4 and no outY to (10, 0)
// without handles, the control points are (4, 0) and (10, 0).
void addLogoSegment(juce::Path& path, const juce::var& previous, const juce::var& current)
{
    if (previous.hasProperty("outX") || current.hasProperty("inX"))
        path.cubicTo(handle(previous, "outX", "x"), handle(previous, "outY", "y"), handle(current, "inX", "x"),
                     handle(current, "inY", "y"), number(current, "x"), number(current, "y"));
    else
        path.lineTo(number(current, "x"), number(current, "y"));
}

void readVectorLogo(VectorLogo& logo, const char* data, int size)
{
    // Cleared before the checks, so a failed read never leaves the previous logo behind.
    logo = {};
    if (data == nullptr || size < 1)
        return;

    const auto document = juce::JSON::parse(juce::String::fromUTF8(data, size));
    if (const auto* elements = document["elements"].getArray())
        for (const auto& element : *elements)
        {
            if (element.hasProperty("visible") && !static_cast<bool>(element["visible"]))
                continue;
            logo.paths.push_back(contoursToPath(element));
        }

    for (const auto& path : logo.paths)
    {
        const auto pathBounds = path.getBounds();
        // The first box replaces the empty one, since a union with it would stretch a box starting
        // at x = 20 back to 0.
        if (pathBounds.getWidth() > 0.0f && pathBounds.getHeight() > 0.0f)
            logo.bounds = logo.bounds.isEmpty() ? pathBounds : logo.bounds.getUnion(pathBounds);
    }
}

void loadVectorLogo(VectorLogo& logo, const char* fileName)
{
    int size = 0;
    const char* data = findResourceByFilename(fileName, size);
    readVectorLogo(logo, data, size);
}
} // namespace tg::ui
