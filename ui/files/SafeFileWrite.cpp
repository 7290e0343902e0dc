#include "ui/files/SafeFileWrite.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

namespace tg::ui
{
namespace
{
// Temporary files are ".tvg-", lower-case hex digits, ".tmp".
constexpr const char* temporaryPrefix = ".tvg-";
constexpr const char* temporarySuffix = ".tmp";

// A save renames its temporary file moments after its last write; one untouched for this long
// belongs to a save that never finished.
constexpr time_t leftoverAgeSeconds = 60;

bool isTemporaryName(const juce::String& name)
{
    if (!name.startsWith(temporaryPrefix) || !name.endsWith(temporarySuffix))
        return false;
    const auto digits =
        name.fromFirstOccurrenceOf(temporaryPrefix, false, false).upToLastOccurrenceOf(temporarySuffix, false, false);
    return digits.isNotEmpty() && digits.containsOnly("0123456789abcdef");
}

// A save killed between its write and its rename leaves its temporary file behind, hidden, with
// nothing else to remove it: the next save into the folder does. Only regular files of our own
// name pattern go, and only old ones, since a young one may be a save another instance is making
// right now.
void removeLeftoverTemporaries(const juce::File& folder)
{
    const auto now = std::time(nullptr);
    for (const auto& entry :
         juce::RangedDirectoryIterator(folder, false, juce::String(temporaryPrefix) + "*" + temporarySuffix,
                                       juce::File::findFiles, juce::File::FollowSymlinks::no))
    {
        const auto& file = entry.getFile();
        struct stat status
        {
        };
        const auto* path = file.getFullPathName().toRawUTF8();
        if (isTemporaryName(file.getFileName()) && lstat(path, &status) == 0 && S_ISREG(status.st_mode)
            && status.st_mtime < now - leftoverAgeSeconds)
            unlink(path);
    }
}
} // namespace

bool writeFileSafely(const juce::File& target, const void* data, size_t size)
{
    if (data == nullptr && size > 0)
        return false;

    removeLeftoverTemporaries(target.getParentDirectory());

    // The temporary file's name is short and not made from the target's: any name the file system
    // accepts for the target must save, and JUCE's own temporary name adds 14 bytes to it.
    const auto hiddenName = temporaryPrefix + juce::String::toHexString(juce::Random().nextInt64());
    juce::TemporaryFile temporary(
        target, target.getParentDirectory().getNonexistentChildFile(hiddenName, temporarySuffix, false));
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
