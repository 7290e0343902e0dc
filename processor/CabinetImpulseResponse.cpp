/*
 * Supplies the embedded cabinet file as bytes and decodes cabinet text into a local block that is
 * swapped out only on success.
 */
#include "processor/CabinetImpulseResponse.h"

#if TVG_HAS_RESOURCES
#include "TAVOFonts.h"
#endif

#include <cstdint>

juce::MemoryBlock builtInCabinetBytes()
{
#if TVG_HAS_RESOURCES
    return { TAVOFonts::TestCabinetIR_wav, static_cast<size_t>(TAVOFonts::TestCabinetIR_wavSize) };
#else
    return {};
#endif
}

bool decodeCabinetData(const juce::String& text, juce::MemoryBlock& bytes)
{
    const int dot = text.indexOfChar('.');
    if (dot < 1)
        return false;

    uint64_t declaredBytes = 0;
    // The limit is tested after each digit, so the count stays within 8 MiB before the next
    // multiplication by ten and cannot overflow.
    for (int i = 0; i < dot; ++i)
    {
        const auto c = text[i];
        if (c < '0' || c > '9')
            return false;
        declaredBytes = declaredBytes * 10 + static_cast<uint64_t>(c - '0');
        if (declaredBytes > maxCabinetFileBytes)
            return false;
    }

    // Six bits per character, rounded up without padding: 1 byte needs 2 characters, 3 bytes need
    // 4.
    const auto expectedCharacters = (declaredBytes * 8 + 5) / 6;
    if (static_cast<uint64_t>(text.length() - dot - 1) != expectedCharacters)
        return false;

    juce::MemoryBlock decoded;
    if (!decoded.fromBase64Encoding(text) || decoded.getSize() != declaredBytes)
        return false;
    bytes.swapWith(decoded);
    return true;
}
