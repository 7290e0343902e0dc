#pragma once

#include <juce_core/juce_core.h>

namespace tg::ui
{
// Replaces `target` with `size` bytes without ever leaving it half written: the bytes go to a
// hidden temporary file of a short name beside it, which is flushed to disk and checked (stream
// status and size) before it is renamed over the target. On any failure (read-only folder, full disk, short write)
// the target keeps its old bytes, the temporary file is removed and the result is false.
// File::replaceWithText is no substitute: it reports success after a short write.
// Temporary files that earlier saves into the folder left behind, killed before their rename, are
// removed first.
bool writeFileSafely(const juce::File& target, const void* data, size_t size);

// The text as UTF-8 without byte-order mark, its line ends as they stand.
bool writeFileSafely(const juce::File& target, const juce::String& text);
} // namespace tg::ui
