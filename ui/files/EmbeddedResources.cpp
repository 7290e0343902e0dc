/*
 * Finds embedded bytes by the end of their file name, searching the resource table linearly; a
 * build without TVG_HAS_RESOURCES finds nothing.
 */
#include "ui/files/EmbeddedResources.h"

#include <juce_core/juce_core.h>

#if TVG_HAS_RESOURCES
#include "TAVOFonts.h"
#endif

const char* findResourceByFilename(const char* filename, int& size)
{
    size = 0;
#if TVG_HAS_RESOURCES
    const auto wanted = juce::String::fromUTF8(filename != nullptr ? filename : "");
    for (int i = 0; i < TAVOFonts::namedResourceListSize; ++i)
    {
        // The table lists variable names, so each is mapped to its file name for the comparison.
        const char* variableName = TAVOFonts::namedResourceList[i];
        const char* original = TAVOFonts::getNamedResourceOriginalFilename(variableName);
        if (original != nullptr && juce::String::fromUTF8(original).endsWithIgnoreCase(wanted))
            return TAVOFonts::getNamedResource(variableName, size);
    }
#else
    juce::ignoreUnused(filename);
#endif
    return nullptr;
}
