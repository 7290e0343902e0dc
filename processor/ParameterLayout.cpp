#include "processor/ParameterLayout.h"

#include "engine/EngineSettings.h"


namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

const juce::StringArray pickupTypeItems { "S / Single coil", "T / Single coil", "Humbucker",
                                          "P / Split coil", "J / Single coil", "MM / Humbucker", "Off" };

void addChoice(Layout& layout, const char* id, const char* name, const juce::StringArray& items, int defaultIndex)
{
    layout.add(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID { id, 1 }, name, items, defaultIndex));
}

void addInt(Layout& layout, const char* id, const char* name, int minimum, int maximum, int defaultValue)
{
    layout.add(std::make_unique<juce::AudioParameterInt>(juce::ParameterID { id, 1 }, name, minimum, maximum, defaultValue));
}

void addBool(Layout& layout, const char* id, const char* name, bool defaultValue)
{
    layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID { id, 1 }, name, defaultValue));
}

void addRangedFloat(Layout& layout, const char* id, const char* name, float minimum, float maximum,
                    float interval, float skew, float defaultValue)
{
    layout.add(std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID { id, 1 }, name, juce::NormalisableRange<float> { minimum, maximum, interval, skew }, defaultValue));
}
} // namespace

void addFloatParameter(Layout& layout, const char* id, const char* name, float minimum, float maximum,
                       float defaultValue, float skew)
{
    addRangedFloat(layout, id, name, minimum, maximum, 0.001f, skew, defaultValue);
}

Layout createParameterLayout()
{
    const EngineSettings s;
    Layout layout;

    addFloatParameter(layout, "decay", "Decay T60", 0.15f, 20.0f, s.decay, 0.4f);
    addFloatParameter(layout, "release", "Release damping", 0.03f, 5.0f, s.release, 0.45f);
    addFloatParameter(layout, "brightness", "Brightness", 0.0f, 1.0f, s.brightness);
    addFloatParameter(layout, "stiffness", "String stiffness", 0.0f, 1.0f, s.stiffness);
    addFloatParameter(layout, "pluckMin", "Pluck lower bound", 0.02f, 0.98f, s.pluckMin);
    addFloatParameter(layout, "pluckMax", "Pluck upper bound", 0.02f, 0.98f, s.pluckMax);
    addFloatParameter(layout, "pickup", "Pickup position", 0.02f, 0.24f, s.pickup);
    addFloatParameter(layout, "variation", "Random variation", 0.0f, 1.0f, s.variation);
    addFloatParameter(layout, "bodyMix", "Legacy acoustic body (inactive)", 0.0f, 1.0f, s.bodyMix);
    addChoice(layout, "material", "Legacy material (inactive)", { "Direct", "Spruce", "Maple", "Metal" }, s.material);
    addInt(layout, "seed", "Random seed", 1, 999999, s.seed);
    addBool(layout, "seedLock", "Lock random seed", s.seedLock);
    addFloatParameter(layout, "outputDb", "Output level", -36.0f, 6.0f, s.outputDb);
    addChoice(layout, "guitarModel", "Instrument profile",
              { "S / Single Coil", "T / Single Coil", "LP / Humbucker", "P / Split Coil", "J / Dual Single Coil",
                "MM / Humbucker Bass" },
              s.guitarModel);
    addChoice(layout, "gaugeSet", "String gauge", { "09 - 42", "10 - 46", "11 - 49", "12 - 54" }, s.gaugeSet);
    addChoice(layout, "allocationMode", "String allocation", { "Auto / strings", "Manual / Next note", "Free / voices" },
              s.allocationMode);
    addBool(layout, "legato", "Legato", s.legato);
    addFloatParameter(layout, "prePickMs", "Pre-pick lead (ms)", 0.0f, 80.0f, s.prePickMs);
    addFloatParameter(layout, "pickNoise", "Pick contact", 0.0f, 1.0f, s.pickNoise);
    addFloatParameter(layout, "fretNoise", "Fret contact", 0.0f, 1.0f, s.fretNoise);
    addFloatParameter(layout, "muteNoise", "Mute contact", 0.0f, 1.0f, s.muteNoise);
    addFloatParameter(layout, "pickupNeck", "Neck pickup position", 0.02f, 0.24f, s.pickupNeck);
    addFloatParameter(layout, "pickupBlend", "Bridge / neck pickup blend", 0.0f, 1.0f, s.pickupBlend);
    addChoice(layout, "guitarRange", "Guitar type", { "Standard", "Baritone", "Bass" }, s.guitarRange);
    addInt(layout, "stringCount", "String count", 1, 8, s.stringCount);
    addBool(layout, "fretless", "Fretless", s.fretless);

    addRangedFloat(layout, "gaugeLow", "Thickest string (in)", 0.006f, 0.16f, 0.0001f, 0.7f, s.gaugeLow);
    addRangedFloat(layout, "gaugeHigh", "Thinnest string (in)", 0.006f, 0.16f, 0.0001f, 0.7f, s.gaugeHigh);

    for (int slot = 0; slot < 8; ++slot)
        addBool(layout, ("wound" + juce::String(slot)).toRawUTF8(), ("Wound string slot " + juce::String(slot + 1)).toRawUTF8(),
                slot < 3);

    addFloatParameter(layout, "scaleLength", "Scale length (in)", 20.0f, 38.0f, s.scaleLength);
    addBool(layout, "articulationEnabled", "Auto Slap / Pop", s.articulationEnabled);
    addChoice(layout, "articulationMode", "Slap / Pop mode", { "Velocity", "Key split" }, s.articulationMode);
    addInt(layout, "articulationSplit", "Slap / Pop split note", 0, 127, s.articulationSplit);
    addInt(layout, "slapVelocity", "Slap velocity (128 off)", 1, 128, s.slapVelocity);
    addInt(layout, "popVelocity", "Pop velocity (128 off)", 1, 128, s.popVelocity);
    addBool(layout, "techniqueEnabled", "Technique keys", true);
    addBool(layout, "driveEnabled", "Drive enabled", false);
    addChoice(layout, "driveType", "Drive type", { "Overdrive", "Distortion", "Fuzz" }, 0);
    addFloatParameter(layout, "driveDb", "Drive", 0.0f, 36.0f, 18.0f);
    addFloatParameter(layout, "driveMix", "Drive mix", 0.0f, 1.0f, 1.0f);
    addBool(layout, "modEnabled", "Modulation enabled", false);
    addChoice(layout, "modType", "Modulation type", { "Chorus", "Flanger", "Phaser", "Tremolo" }, 0);
    addFloatParameter(layout, "modRate", "Modulation rate", 0.05f, 10.0f, 0.8f, 0.4f);
    addFloatParameter(layout, "modDepth", "Modulation depth", 0.0f, 1.0f, 0.5f);
    addFloatParameter(layout, "modMix", "Modulation mix", 0.0f, 1.0f, 0.35f);
    addBool(layout, "delayEnabled", "Delay enabled", false);
    addFloatParameter(layout, "delayMs", "Delay time (ms)", 1.0f, 2000.0f, 320.0f, 0.4f);
    addFloatParameter(layout, "delayFeedback", "Delay feedback", 0.0f, 0.92f, 0.3f);
    addFloatParameter(layout, "delayMix", "Delay mix", 0.0f, 1.0f, 0.2f);
    addBool(layout, "reverbEnabled", "Reverb enabled", false);
    addFloatParameter(layout, "reverbSize", "Reverb size", 0.0f, 1.0f, 0.5f);
    addFloatParameter(layout, "reverbDamping", "Reverb damping", 0.0f, 1.0f, 0.5f);
    addFloatParameter(layout, "reverbMix", "Reverb mix", 0.0f, 1.0f, 0.15f);
    addBool(layout, "cabEnabled", "Cabinet enabled", false);
    addFloatParameter(layout, "cabMix", "Cabinet mix", 0.0f, 1.0f, 1.0f);
    addFloatParameter(layout, "cabLowCut", "Cabinet low cut", 20.0f, 400.0f, 30.0f, 0.4f);
    addFloatParameter(layout, "cabHighCut", "Cabinet high cut", 1000.0f, 20000.0f, 12000.0f, 0.5f);
    addChoice(layout, "polyphony", "Polyphony", { "1", "2", "4", "8", "16", "32", "64", "128" }, 4);
    addChoice(layout, "pickupTypeBridge", "Bridge pickup type", pickupTypeItems, s.pickupTypeBridge);
    addChoice(layout, "pickupTypeNeck", "Neck pickup type", pickupTypeItems, s.pickupTypeNeck);
    addBool(layout, "strumMode", "Strum mode", false);
    addFloatParameter(layout, "strumTime", "Strum time (ms)", 8.0f, 160.0f, 40.0f);

    for (const auto& spec : advancedParameterSpecs)
        addRangedFloat(layout, spec.id, spec.displayName, spec.minimum, spec.maximum, spec.interval, 1.0f, spec.defaultValue);

    addBool(layout, "ordinaryPassiveContact", "Compliant ordinary fret contact", s.ordinaryPassiveContact);
    addChoice(layout, "stringCharacter", "String character", { "Bright strings", "Vintage strings" }, s.stringCharacter);
    addFloatParameter(layout, "strumDynamics", "Strum velocity speed", 0.0f, 1.0f, 0.5f);
    return layout;
}
