#include "ui/files/SafeFileWrite.h"

namespace tg::ui
{
bool writeFileSafely(const juce::File& target, const void* data, size_t size)
{
    if (data == nullptr && size > 0)
        return false;

    // The temporary file's name is short and not made from the target's: any name the file system
    // accepts for the target must save, and JUCE's own temporary name adds 14 bytes to it.
    const auto hiddenName = ".tvg-" + juce::String::toHexString(juce::Random().nextInt64());
    juce::TemporaryFile temporary(target,
                                  target.getParentDirectory().getNonexistentChildFile(hiddenName, ".tmp", false));
    {
        juce::FileOutputStream stream(temporary.getFile());
        if (stream.failedToOpen())
            return false;
        if (size > 0 && !stream.write(data, size))
            return false;
        // flush() writes the buffer and syncs it to disk; a write error lands in the status, but a
        // short write does not, hence the size check below.
        stream.flush();
        if (stream.getStatus().failed())
            return false;
    }
    if (temporary.getFile().getSize() != static_cast<juce::int64>(size))
        return false;
    return temporary.overwriteTargetFileWithTemporary();
}

bool writeFileSafely(const juce::File& target, const juce::String& text)
{
    return writeFileSafely(target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace tg::ui
