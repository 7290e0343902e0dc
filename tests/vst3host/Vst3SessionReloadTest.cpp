// The built VST3 plug-in, loaded through JUCE's VST3 hosting and driven the way a DAW saves and
// reopens a session that started from a factory preset: the host chooses the program again (from
// the preset it remembers) before it hands back the saved state, then plays (Ardour's order);
// other hosts choose it once more after the restore.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int fingeredBass = 6;
constexpr int bridgeFingers = 7;

// Twelve knobs a player turns after choosing the preset.
const char* const editedIds[] = { "brightness", "decay",     "stiffness", "pluckMin", "pluckMax", "pickup",
                                  "pickNoise",  "fretNoise", "muteNoise", "release",  "variation", "outputDb" };

juce::String bundlePath()
{
    const char* path = std::getenv("TVG_VST3_BUNDLE");
    return path != nullptr ? juce::String(path) : juce::String();
}

// The instrument's own state as the plug-in saves it: parameter values by id, and the preset.
struct InstrumentState
{
    std::map<juce::String, double> values;
    int presetIndex = -100;
    juce::MemoryBlock session; // the whole block the host keeps in its session
};

class HostedInstrument
{
public:
    explicit HostedInstrument(juce::VST3PluginFormat& format)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile(found, bundlePath());
        if (found.isEmpty())
            return;
        juce::String error;
        plugin = format.createInstanceFromDescription(*found[0], sampleRate, blockSize, error);
        if (plugin == nullptr)
            return;
        // The host activates the plug-in before it restores anything into it.
        plugin->enableAllBuses();
        plugin->prepareToPlay(sampleRate, blockSize);
        for (auto* parameter : plugin->getParameters())
            if (auto* hosted = dynamic_cast<juce::AudioPluginInstance::HostedParameter*>(parameter))
                byVstId[hosted->getParameterID()] = parameter;
    }

    ~HostedInstrument()
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    HostedInstrument(const HostedInstrument&) = delete;
    HostedInstrument& operator=(const HostedInstrument&) = delete;

    bool loaded() const { return plugin != nullptr; }
    juce::AudioPluginInstance& instance() { return *plugin; }

    // The host's parameter for one of the instrument's ids (the wrapper numbers parameters by the
    // hash of their id, top bit cleared).
    juce::AudioProcessorParameter* parameter(const char* id)
    {
        const auto vstId = juce::String(static_cast<juce::uint32>(juce::String(id).hashCode()) & 0x7fffffffu);
        const auto it = byVstId.find(vstId);
        return it != byVstId.end() ? it->second : nullptr;
    }

    // One audio cycle, then the host's message loop: the plug-in's parameter reports reach the
    // host's edit controller between cycles.
    void play(int cycles)
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        for (int i = 0; i < cycles; ++i)
        {
            buffer.clear();
            midi.clear();
            plugin->processBlock(buffer, midi);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        }
    }

    InstrumentState state()
    {
        InstrumentState result;
        plugin->getStateInformation(result.session);
        const auto head = juce::AudioProcessor::getXmlFromBinary(result.session.getData(),
                                                                 static_cast<int>(result.session.getSize()));
        if (head == nullptr)
            return result;
        juce::MemoryBlock component;
        if (const auto* child = head->getChildByName("IComponent"))
            component.fromBase64Encoding(child->getAllSubText());
        const auto xml =
            juce::AudioProcessor::getXmlFromBinary(component.getData(), static_cast<int>(component.getSize()));
        if (xml == nullptr)
            return result;
        result.presetIndex = xml->getIntAttribute("presetIndex", -100);
        for (const auto* param : xml->getChildWithTagNameIterator("PARAM"))
            result.values[param->getStringAttribute("id")] = param->getDoubleAttribute("value");
        return result;
    }

    // Plays until the instrument reports `wanted` as its preset, for at most about ten seconds:
    // the plug-in applies a host's program on its own message thread.
    InstrumentState playUntilPreset(int wanted)
    {
        auto current = state();
        for (int i = 0; i < 1000 && current.presetIndex != wanted; ++i)
        {
            play(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            current = state();
        }
        return current;
    }

private:
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::map<juce::String, juce::AudioProcessorParameter*> byVstId;
};

class Vst3SessionReload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (bundlePath().isEmpty())
            GTEST_SKIP() << "TVG_VST3_BUNDLE names no VST3 bundle";
    }

    juce::VST3PluginFormat format;
};
} // namespace

TEST_F(Vst3SessionReload, EditsToAFactoryPresetSurviveAndTheNextProgramStillApplies)
{
    // The first session: the player chooses the preset in the host, turns twelve knobs, saves.
    InstrumentState saved;
    std::map<juce::String, float> savedHostValues;
    {
        HostedInstrument first(format);
        ASSERT_TRUE(first.loaded()) << bundlePath();
        first.play(2);
        first.instance().setCurrentProgram(fingeredBass);
        const auto preset = first.playUntilPreset(fingeredBass);
        ASSERT_EQ(preset.presetIndex, fingeredBass);
        first.play(20);

        for (const auto* id : editedIds)
        {
            auto* parameter = first.parameter(id);
            ASSERT_NE(parameter, nullptr) << id;
            const float value = parameter->getValue();
            parameter->setValueNotifyingHost(value < 0.5f ? value + 0.25f : value - 0.25f);
        }
        first.play(20);
        saved = first.state();
        ASSERT_EQ(saved.presetIndex, fingeredBass);
        for (const auto* id : editedIds)
            ASSERT_NE(saved.values[id], preset.values.at(id)) << id << " was not edited";
        for (auto* parameter : first.instance().getParameters())
            if (auto* hosted = dynamic_cast<juce::AudioPluginInstance::HostedParameter*>(parameter))
                savedHostValues[hosted->getParameterID()] = parameter->getValue();
    }

    // The session reopens: a new instance, activated; the host chooses the remembered program,
    // sets every parameter it saved, then restores the saved block and plays.
    HostedInstrument reopened(format);
    ASSERT_TRUE(reopened.loaded());
    reopened.instance().setCurrentProgram(fingeredBass);
    for (auto* parameter : reopened.instance().getParameters())
        if (auto* hosted = dynamic_cast<juce::AudioPluginInstance::HostedParameter*>(parameter))
            if (const auto it = savedHostValues.find(hosted->getParameterID());
                it != savedHostValues.end() && parameter->getName(64) != "Program")
                parameter->setValueNotifyingHost(it->second);
    reopened.instance().setStateInformation(saved.session.getData(), static_cast<int>(saved.session.getSize()));
    reopened.play(30);
    // Some hosts choose the remembered program once more after the restore.
    reopened.instance().setCurrentProgram(fingeredBass);
    reopened.play(30);

    const auto restored = reopened.state();
    EXPECT_EQ(restored.presetIndex, fingeredBass);
    for (const auto* id : editedIds)
        EXPECT_EQ(restored.values.at(id), saved.values.at(id)) << id;
    EXPECT_EQ(restored.values, saved.values);

    // The player's own choice of another program in the host still applies, as on a new instance.
    reopened.instance().setCurrentProgram(bridgeFingers);
    const auto chosen = reopened.playUntilPreset(bridgeFingers);
    EXPECT_EQ(chosen.presetIndex, bridgeFingers);
    HostedInstrument fresh(format);
    ASSERT_TRUE(fresh.loaded());
    fresh.play(2);
    fresh.instance().setCurrentProgram(bridgeFingers);
    EXPECT_EQ(chosen.values, fresh.playUntilPreset(bridgeFingers).values);
}
