#pragma once

#include "ui/files/GuardedJson.h"

#include <juce_core/juce_core.h>

class InstrumentServices;

namespace tg::ui
{
// ".tvg" preset files: one line of UTF-8 JSON holding the parameters, the key switches and the
// cabinet, written from the processor's saved state and read back through its restore.
inline constexpr const char* presetFileFormat = "TVGuitar";
inline constexpr int presetFileVersion = 7;
inline constexpr const char* presetFileExtension = ".tvg";
inline constexpr const char* presetFilePattern = "*.tvg";
inline constexpr const char* suggestedPresetFileName = "Torvale Guitar.tvg";
inline constexpr juce::int64 maxPresetFileBytes = maxJsonFileBytes;

// The number of leading parameters a state of `stateVersion` carries when it comes from a
// ".tvg" file (file version v restores as state version v + 4); 0 for other versions.
int parameterCountForStateVersion(int stateVersion);

// Saves the instrument as a ".tvg" file. Empty when saved, else the message; a failed save
// leaves the file, the preset's name and its baseline as they were.
juce::String writePresetFile(InstrumentServices& processor, const juce::File& file);

// Opens a ".tvg" file into the instrument. Empty when applied, else the message; a failed open
// leaves the instrument as it was.
juce::String readPresetFile(InstrumentServices& processor, const juce::File& file);

// What the file chooser's answer came to.
struct ChosenPresetFile
{
    bool cancelled = false;
    juce::String message; // empty on success; English, translated when shown

    bool succeeded() const { return !cancelled && message.isEmpty(); }
};

// Handles the file the save or open chooser returned. Saving writes to the chosen path with its
// extension replaced by ".tvg"; when that differs from the chosen path (by the file system's own
// rule, so "Song.TVG" and "Song.tvg" differ where case counts) and already exists, nothing is
// written: the dialog only confirmed replacing the path the user picked.
ChosenPresetFile handleChosenPresetFile(InstrumentServices& processor, const juce::File& chosen, bool save);
} // namespace tg::ui
