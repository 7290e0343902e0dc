#pragma once

#include <juce_core/juce_core.h>

#include <unistd.h>

// A fresh temporary folder for one test, removed with it.
struct ScopedFolder
{
    ScopedFolder()
        : root(juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getNonexistentChildFile("tvg-test-files-" + juce::String(getpid()), {}, false))
    {
        root.createDirectory();
    }
    ~ScopedFolder() { root.deleteRecursively(); }
    ScopedFolder(const ScopedFolder&) = delete;
    ScopedFolder& operator=(const ScopedFolder&) = delete;

    juce::File file(const juce::String& name) const { return root.getChildFile(name); }

    // A file of these bytes in the folder.
    juce::File write(const juce::String& name, const juce::MemoryBlock& bytes) const
    {
        const auto written = file(name);
        written.replaceWithData(bytes.getData(), bytes.getSize());
        return written;
    }

    const juce::File root;
};
