/*
 * Tests how an instrument's whole state is saved to bytes and restored, including parameters, key
 * switches, cabinet, preset identity and the baseline that decides the edited mark. Most tests
 * save or build a state from one instance, alter it as a tree, as text or as raw bytes, and give
 * it to another instance that starts out visibly different. A valid state must replace everything
 * and save back to the same bytes; a refused one must change nothing, not even raise a reset
 * request. The tree form goes through applyState, which returns an error message, while the byte
 * form shows its outcome only in the instrument afterwards.
 */
#include "harness/ProcessorHarness.h"
#include "harness/ProcessorProbe.h"
#include "processor/CabinetImpulseResponse.h"
#include "processor/ImpulseResponseFiles.h"
#include "processor/ParameterStateMigration.h"
#include "processor/StateTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace saved_state_test
{
using namespace state_test;

namespace
{
// Packs eight notes at six bits each, slot 0 lowest, in the layout of packedKeySwitches. For { 12,
// 13, ... } slot 0 gives 12 and slot 1 gives 13 << 6 = 832. Notes must lie in 0 to 63: nothing is
// masked, so a larger one would spill into the next slot. The cast comes before the shift because
// slot 7 moves by 42 bits, more than an int holds.
uint64_t packKeySwitches(const std::array<int, 8>& notes)
{
    uint64_t packed = 0;
    for (size_t slot = 0; slot < notes.size(); ++slot)
        packed |= static_cast<uint64_t>(notes[slot]) << (6 * slot);
    return packed;
}

// An instrument far from its defaults: a bass preset, edits, other key switches, its own cabinet.
void makeDistinctState(TavoProcessor& processor)
{
    // The preset goes first because it rewrites the parameters; applied later it would undo the
    // decay and reverb edits. Those edits also leave the preset marked as edited, which the tests
    // of refused states rely on.
    processor.applyFactoryPreset(7);
    ASSERT_TRUE(processor.loadCabinetImpulseResponse(makeWav(0.25f), "Room cab").isEmpty());
    processor.setParameterById("decay", 7.25f);
    processor.setParameterById("reverbEnabled", 1.0f);
    ProcessorProbe::published(processor).packedKeySwitches.store(packKeySwitches({ 12, 13, 14, 15, 16, 17, 18, 19 }));
}

// The state of a fresh instance with a cabinet of its own: valid, and different from the
// distinct state above, so accepting it would show.
juce::ValueTree donorTree()
{
    ProcessorHarness donor(48000.0, 128, false);
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE(donor.processor().loadCabinetImpulseResponse(makeWav(0.5f), "Donor cab").isEmpty());
    return stateTree(donor.processor());
}
} // namespace

TEST(SavedState, RoundTripRestoresEverythingIncludingTheEditedMark)
{
    for (const bool edited : { false, true })
    {
        SCOPED_TRACE(edited ? "edited preset" : "preset as loaded");
        ProcessorHarness source(48000.0, 128, false);
        auto& a = source.processor();
        ASSERT_TRUE(a.loadCabinetImpulseResponse(makeWav(0.25f), "Room cab").isEmpty());
        a.applyFactoryPreset(3);
        ProcessorProbe::published(a).packedKeySwitches.store(packKeySwitches({ 30, 31, 32, 33, 34, 35, 36, 37 }));
        // Makes the settings of this moment the reference for the edited mark. It has to follow
        // the preset and the key switches, and the edited pass then moves away from it.
        a.capturePresetBaseline();
        if (edited)
        {
            a.setParameterById("decay", 7.25f);
            ProcessorProbe::published(a).packedKeySwitches.store(packKeySwitches({ 30, 31, 32, 33, 34, 35, 36, 9 }));
        }
        // Confirms the source before anything is saved; otherwise the comparison with the restored
        // mark could pass with both sides wrong.
        ASSERT_EQ(a.isPresetEdited(), edited);

        ProcessorHarness target;
        auto& b = target.processor();
        restore(b, saveState(a));

        EXPECT_EQ(parameterValues(b), parameterValues(a));
        EXPECT_EQ(b.published().packedKeySwitches.load(), a.published().packedKeySwitches.load());
        EXPECT_EQ(b.getCabinetName(), a.getCabinetName());
        EXPECT_EQ(b.getCurrentProgram(), 3) << "a host repeating the restored program finds it current";
        EXPECT_EQ(b.isPresetEdited(), edited);
        EXPECT_TRUE(stateTree(b).isEquivalentTo(stateTree(a)))
            << "cabinet bytes, hash, preset name and baseline all survive";
        EXPECT_TRUE(ProcessorProbe::resetRequested(b).load());
        // -1 means that no audition is pending.
        EXPECT_EQ(ProcessorProbe::auditionRequest(b).load(), -1) << "a restore stops the editor's sounds";
    }
}

TEST(SavedState, WritesTheCurrentVersionWithTheBaselineLast)
{
    ProcessorHarness harness(48000.0, 128, false);
    const auto tree = stateTree(harness.processor());
    EXPECT_EQ(tree.getType().toString(), "TAVO_STATE");
    EXPECT_EQ(static_cast<int>(tree.getProperty("version")), 11);
    EXPECT_EQ(tree.getProperty("presetName").toString(), "S / Clean Steel");
    EXPECT_EQ(static_cast<int>(tree.getProperty("keySwitch5")), 5);
    // One child for each parameter plus the baseline, which therefore sits at index
    // parameterCount.
    EXPECT_EQ(tree.getNumChildren(), parameterCount + 1);
    EXPECT_EQ(tree.getChild(parameterCount).getType().toString(), "PRESET_BASELINE");

    const auto bytes = saveState(harness.processor());
    // A block starts with JUCE's four-byte marker for XML stored as binary, then the text length
    // as four little-endian bytes. The text follows and ends in a zero byte that the length leaves
    // out, so the block is 8 + 1 = 9 bytes longer than the length says.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes.getData()), 0x21324356u);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(static_cast<const char*>(bytes.getData()) + 4) + 9, bytes.getSize());
}

// Every refused state leaves the instrument exactly as it was: same bytes out, same edited mark.
TEST(SavedState, RefusedStatesChangeNothing)
{
    const auto donor = donorTree();
    const auto valid = blockOf(donor);
    // Builds a row's change function. The value is captured by copy because the returned function
    // runs long after this call; the id is captured as a pointer, so it has to be a string literal
    // or something that lives as long.
    const auto paramValueChange = [](const char* id, const juce::var& value) {
        return [id, value](juce::ValueTree& t) { paramChild(t, id).setProperty("value", value, nullptr); };
    };

    // One way to spoil a copy of the valid donor, and the exact message applyState must give for
    // it. Starting from a valid tree keeps the fault single: "key switch used twice" puts 3 in
    // slot 2 while slot 3 still holds its default 3, and the one-byte-over row declares 8 * 1024 *
    // 1024 + 1 = 8388609 bytes.
    struct TreeRow
    {
        const char* name;
        std::function<void(juce::ValueTree&)> change;
        const char* message;
    };
    // clang-format off
    const TreeRow treeRows[] = {
        { "version 12", [](auto& t) { t.setProperty("version", 12, nullptr); }, "Unsupported state version." },
        { "version -1", [](auto& t) { t.setProperty("version", -1, nullptr); }, "Unsupported state version." },
        { "unknown id", [](auto& t) { paramChild(t, "decay").setProperty("id", "decayTime", nullptr); }, "Missing, unknown or invalid parameter data." },
        { "duplicate id", [](auto& t) { paramChild(t, "brightness").setProperty("id", "decay", nullptr); }, "Missing, unknown or invalid parameter data." },
        { "missing value", [](auto& t) { paramChild(t, "decay").removeProperty("value", nullptr); }, "Missing, unknown or invalid parameter data." },
        { "non-finite value", paramValueChange("decay", "inf"), "Missing, unknown or invalid parameter data." },
        { "value out of range", paramValueChange("stringCount", 9), "Missing, unknown or invalid parameter data." },
        { "key switch out of range", [](auto& t) { t.setProperty("keySwitch2", 40, nullptr); }, "Missing, unknown or invalid parameter data." },
        { "key switch used twice", [](auto& t) { t.setProperty("keySwitch2", 3, nullptr); }, "Missing, unknown or invalid parameter data." },
        { "version 7 without cabinet", [](auto& t) { t.setProperty("version", 7, nullptr).removeProperty("cabinetData", nullptr); }, "Invalid embedded cabinet IR." },
        { "empty cabinet", [](auto& t) { t.setProperty("cabinetData", "0.", nullptr); }, "IR must be a WAV or AIFF file of at most 8 MiB." },
        // The length prefix is checked before JUCE's decoder allocates what it declares.
        { "negative cabinet length", [](auto& t) { t.setProperty("cabinetData", "-1.", nullptr); }, "Invalid embedded cabinet IR." },
        { "huge cabinet length", [](auto& t) { t.setProperty("cabinetData", "2000000000.AAAA", nullptr); }, "Invalid embedded cabinet IR." },
        { "cabinet one byte over 8 MiB", [](auto& t) { t.setProperty("cabinetData", "8388609.", nullptr); }, "Invalid embedded cabinet IR." },
        { "cabinet length not digits", [](auto& t) { t.setProperty("cabinetData", "1e3.AAAA", nullptr); }, "Invalid embedded cabinet IR." },
        { "cabinet text shorter than its length", [](auto& t) { t.setProperty("cabinetData", t.getProperty("cabinetData").toString().dropLastCharacters(1), nullptr); }, "Invalid embedded cabinet IR." },
        { "cabinet text longer than its length", [](auto& t) { t.setProperty("cabinetData", t.getProperty("cabinetData").toString() + "A", nullptr); }, "Invalid embedded cabinet IR." },
        { "cabinet of an AIFF without sound data",
          [](auto& t) {
              // The file is encoded properly, so the length checks pass and the refusal has to
              // come from decoding the audio.
              AiffShape noSound;
              noSound.soundData = false;
              t.setProperty("cabinetData", makeAiff(noSound).toBase64Encoding(), nullptr);
          },
          "Cannot decode the WAV or AIFF impulse response." },
        // A depth JUCE's reader announces and then leaves unwritten.
        { "cabinet of a 12-bit WAV",
          [](auto& t) { t.setProperty("cabinetData", impulse_response_files::Wav::pcm(1, 12, 2).bytes().toBase64Encoding(), nullptr); },
          "Cannot decode the WAV or AIFF impulse response." },
        { "cabinet whose header makes JUCE divide INT_MIN by -1",
          [](auto& t) {
              auto wav = impulse_response_files::Wav::pcm(1, 16, 2);
              wav.bits = 0xffff;
              // Read as signed 32-bit numbers, this rate is -1 and the byte rate below is INT_MIN.
              // Their quotient, 2147483648, does not fit an int, and dividing them is undefined
              // behaviour in C++.
              wav.rateHz = 0xffffffffu;
              wav.bytesPerSecond = 0x80000000u;
              t.setProperty("cabinetData", wav.bytes().toBase64Encoding(), nullptr);
          },
          "Cannot decode the WAV or AIFF impulse response." },
    };
    // clang-format on

    ProcessorHarness harness(48000.0, 128, false);
    auto& processor = harness.processor();
    makeDistinctState(processor);
    // The reference for the rows below. They share this one processor, so a state wrongly let in
    // would also show up in the rows after it.
    const auto before = saveState(processor);
    // The mark has to be set beforehand, or a refused state that cleared it would go unnoticed.
    ASSERT_TRUE(processor.isPresetEdited());

    for (const auto& row : treeRows)
    {
        SCOPED_TRACE(row.name);
        // A ValueTree is a handle to shared data, so without a real copy each change would pile up
        // in the donor and spoil the later rows.
        auto tree = donor.createCopy();
        row.change(tree);
        // Setting up the instrument may itself have asked for a reset. Clearing the flag here
        // means that one seen below was raised by this row.
        ProcessorProbe::resetRequested(processor).store(false);
        EXPECT_EQ(processor.applyState(tree).getErrorMessage(), row.message);
        // The same fault again as bytes, the way a host delivers it. No message comes back here,
        // so the proof is that the instrument still saves the bytes it saved before.
        restore(processor, blockOf(tree));
        EXPECT_EQ(saveState(processor), before);
        EXPECT_TRUE(processor.isPresetEdited());
        EXPECT_FALSE(ProcessorProbe::resetRequested(processor).load());
    }

    juce::MemoryBlock oversized(valid);
    // 16777217 is 16 * 1024 * 1024 + 1. Passing true fills the added bytes with zeros, so the
    // block is a valid state followed by padding and only its size is at fault.
    oversized.setSize(16777217, true);
    // The type of a ValueTree is fixed when it is made, so a different tag needs a new tree that
    // takes over the donor's content.
    juce::ValueTree otherTag("OTHER_STATE");
    otherTag.copyPropertiesAndChildrenFrom(donor, nullptr);
    juce::ValueTree lowerCaseTag("tavo_state");
    lowerCaseTag.copyPropertiesAndChildrenFrom(donor, nullptr);
    constexpr int deepLevels = 100000;
    std::string deep = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TAVO_STATE version=\"0\">";
    // Seven characters for each level, three for "<A>" and four for "</A>", plus room for the
    // closing tag.
    deep.reserve(deep.size() + 7 * deepLevels + 16);
    for (int i = 0; i < deepLevels; ++i)
        deep += "<A>";
    for (int i = 0; i < deepLevels; ++i)
        deep += "</A>";
    deep += "</TAVO_STATE>";

    // JUCE reads a block cut just after its tag as an empty state element, which would restore
    // as version 0 and reset everything.
    const std::string validText(static_cast<const char*>(valid.getData()), valid.getSize());
    // "<TAVO_STATE" is 11 characters long, so this is the offset just past the tag name, counted
    // from the start of the block with its header. The cut below keeps one byte more.
    const auto tagEnd = validText.find("<TAVO_STATE") + 11;
    const juce::MemoryBlock cutAfterTag(valid.getData(), tagEnd + 1);
    const auto parsedCut =
        juce::AudioProcessor::getXmlFromBinary(cutAfterTag.getData(), static_cast<int>(cutAfterTag.getSize()));
    // Shows that JUCE itself accepts the cut block and returns a usable element, so the refusal
    // expected below has to come from the processor's own check.
    ASSERT_NE(parsedCut, nullptr);
    EXPECT_EQ(parsedCut->getTagName(), "TAVO_STATE");

    struct BlockRow
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    // Size minus 2 drops the closing zero and the last character of the XML, which is one byte
    // more than a block may lose and still restore. Nine bytes are the 8-byte header and a single
    // character of text.
    const BlockRow blockRows[] = {
        { "one byte over 16 MiB", oversized },
        { "another tag", blockOf(otherTag) },
        { "the tag in lower case", blockOf(lowerCaseTag) },
        { "not a state block", juce::MemoryBlock("garbage!garbage!", 16) },
        { "cut just after its tag", cutAfterTag },
        { "truncated to half", juce::MemoryBlock(valid.getData(), valid.getSize() / 2) },
        { "missing its last XML byte", juce::MemoryBlock(valid.getData(), valid.getSize() - 2) },
        { "header only", juce::MemoryBlock(valid.getData(), 9) },
        { "nested far deeper than a state", blockOfText(deep) },
    };
    for (const auto& row : blockRows)
    {
        SCOPED_TRACE(row.name);
        restore(processor, row.bytes);
        EXPECT_EQ(saveState(processor), before);
    }

    // A size of zero with a good pointer and a null pointer with a positive size must both be
    // ignored.
    processor.setStateInformation(valid.getData(), 0);
    processor.setStateInformation(nullptr, 100);
    EXPECT_EQ(saveState(processor), before);

    // The donor itself is accepted, so the rows above were refused for their own fault.
    restore(processor, valid);
    EXPECT_NE(saveState(processor), before);
}

TEST(SavedState, ABlockWithoutItsFinalZeroByteStillRestores)
{
    const auto donor = donorTree();
    const auto valid = blockOf(donor);
    ProcessorHarness harness(48000.0, 128, false);
    auto& processor = harness.processor();
    makeDistinctState(processor);

    // Drops only the closing zero, which the stored length does not count, so the XML text is
    // still complete.
    restore(processor, juce::MemoryBlock(valid.getData(), valid.getSize() - 1));
    EXPECT_EQ(processor.getCabinetName(), "Donor cab");
    // 4.8 is the donor's untouched decay; the distinct state had 7.25, so this value can only have
    // come from the restore.
    EXPECT_FLOAT_EQ(processor.getParameterValue("decay"), 4.8f);
}

TEST(SavedState, PresetIdentityAndVersionTextAreRead)
{
    const auto donor = donorTree();
    struct Row
    {
        const char* name;
        // A void var here or in the name means that the attribute is left out of the tree
        // altogether.
        juce::var presetIndex;
        juce::var presetName;
        int expectedIndex;
        juce::String expectedName;
    };
    const juce::String longName = juce::String::repeatedString("x", 300);
    // The index is limited to the range -1 to 18, so 40 becomes 18 and -5 becomes -1. Index and
    // name are treated separately: an empty name gets the fallback text while its index 4 stays. A
    // name of 300 characters is cut to 256.
    const Row rows[] = {
        { "index above the presets", 40, "Mine", 18, "Mine" },
        { "index below -1", -5, "Mine", -1, "Mine" },
        { "missing identity", juce::var(), juce::var(), -1, "Custom / Restored" },
        { "empty name", 4, "", 4, "Custom / Restored" },
        { "long name", 2, longName, 2, longName.substring(0, 256) },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto tree = donor.createCopy();
        tree.setProperty("version", "11", nullptr); // every restored attribute arrives as text
        tree.removeProperty("presetIndex", nullptr);
        tree.removeProperty("presetName", nullptr);
        if (!row.presetIndex.isVoid())
            tree.setProperty("presetIndex", row.presetIndex, nullptr);
        if (!row.presetName.isVoid())
            tree.setProperty("presetName", row.presetName, nullptr);

        ProcessorHarness harness(48000.0, 128, false);
        auto& processor = harness.processor();
        ASSERT_TRUE(processor.applyState(tree).wasOk());
        const auto saved = stateTree(processor);
        EXPECT_EQ(static_cast<int>(saved.getProperty("presetIndex")), row.expectedIndex);
        EXPECT_EQ(saved.getProperty("presetName").toString(), row.expectedName);
        EXPECT_EQ(processor.published().presetIndex.load(), row.expectedIndex);
    }
}

TEST(SavedState, AStateWithoutVersionLoadsTheBuiltInCabinet)
{
    ProcessorHarness harness(48000.0, 128, false);
    auto& processor = harness.processor();
    const auto builtInName = processor.getCabinetName();
    if (builtInName.isEmpty())
        GTEST_SKIP() << "no built-in cabinet in this build";

    // Another cabinet goes in first, so that finding the built-in one afterwards proves the
    // restore put it there.
    ASSERT_TRUE(processor.loadCabinetImpulseResponse(makeWav(0.25f), "Room cab").isEmpty());
    // A state with neither version nor parameters is still accepted: it is read as version 0, and
    // what it lacks is filled in.
    juce::ValueTree bare("TAVO_STATE");
    bare.setProperty("cabinetName", "ignored before version 7", nullptr);
    ASSERT_TRUE(processor.applyState(bare).wasOk());
    EXPECT_EQ(processor.getCabinetName(), builtInName);
    EXPECT_FLOAT_EQ(processor.getParameterValue("pickupBlend"), 0.0f);
    // A state this old gets key switches that start at note 24, whereas a new instance starts them
    // at 0.
    EXPECT_EQ(processor.published().keySwitchNote(0), 24);
}

// Baseline values are saved as JUCE number text, which does not give every float back exactly:
// a value at a range end can read back a hair outside the range. It must still count.
TEST(SavedState, BaselineValuesAtRangeEndsSurviveTheirText)
{
    ProcessorHarness source(48000.0, 128, false);
    auto& a = source.processor();
    ASSERT_TRUE(a.loadCabinetImpulseResponse(makeWav(0.25f), "Room cab").isEmpty());
    a.setParameterById("pickup", 0.24f);
    a.setParameterById("pickupNeck", 0.02f);
    a.setParameterById("stiffness", 0.02f);
    a.setParameterById("pluckMin", 0.24f);
    a.setParameterById("brightness", 0.1f);
    a.capturePresetBaseline();
    // Changed after the baseline was captured, so decay is the one setting that differs from it.
    a.setParameterById("decay", 9.0f);
    ASSERT_TRUE(a.isPresetEdited());

    const auto saved = stateTree(a);
    const auto baseline = saved.getChildWithName("PRESET_BASELINE");
    // Tells whether the fixture still produces text that reads back outside its range. One of the
    // two ids is enough; if neither did, the test would pass without touching the case it exists
    // for.
    bool someTextLeavesItsRange = false;
    for (const auto* id : { "pickup", "pickupNeck" })
    {
        double value = 0.0;
        ASSERT_TRUE(readFiniteNumber(baseline.getProperty(id), value));
        const auto range = a.valueTreeState.getParameter(id)->getNormalisableRange();
        someTextLeavesItsRange |= value < static_cast<double>(range.start) || value > static_cast<double>(range.end);
    }
    EXPECT_TRUE(someTextLeavesItsRange) << "the fixture no longer shows the rounding it guards";

    ProcessorHarness target(48000.0, 128, false);
    auto& b = target.processor();
    restore(b, blockOf(saved));
    EXPECT_TRUE(b.isPresetEdited()) << "the saved baseline was thrown away";
    // Moving decay back to its baseline value has to clear the mark. That works only if the other
    // baseline values, including those at range ends, came through and still match.
    b.setParameterById("decay", 4.8f);
    EXPECT_FALSE(b.isPresetEdited());
}

TEST(SavedState, AnInstanceWithoutCabinetStillSavesAStateThatRestores)
{
    ProcessorHarness source;
    source.set("decay", 7.5f);
    // Leaves the source with no cabinet at all, so the saved state has none to embed.
    ProcessorProbe::dropCabinet(source.processor());
    ASSERT_TRUE(source.processor().getCabinetName().isEmpty());

    juce::MemoryBlock saved;
    source.processor().getStateInformation(saved);

    ProcessorHarness target;
    // Set away from both the default and the saved 7.5, so the value checked below has to come
    // from the restore.
    target.set("decay", 1.0f);
    target.processor().setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    EXPECT_FLOAT_EQ(target.get("decay"), 7.5f);
    // With no cabinet in the state, the restore ends on the built-in one.
    EXPECT_EQ(target.processor().getCabinetName(), juce::String(builtInCabinetName));
}

// Hosts compare state bytes to decide whether a project changed, so a restored state must save
// back byte for byte, whether it came from another instance or from this one.
TEST(SavedState, RestoringThenSavingGivesBackTheSameBytes)
{
    ProcessorHarness source(48000.0, 128, false);
    makeDistinctState(source.processor());
    const auto saved = saveState(source.processor());

    ProcessorHarness target(48000.0, 128, false);
    restore(target.processor(), saved);
    EXPECT_EQ(saveState(target.processor()), saved) << "restored into another instance";

    // Going back into its own writer covers an instance that already holds these values, where a
    // step skipped as unchanged could alter the next save.
    restore(source.processor(), saved);
    EXPECT_EQ(saveState(source.processor()), saved) << "restored into the instance that wrote it";
}

// Content the state does not know is ignored however it is written: an element with children
// of its own restores like the same element written self-closing. Only nesting no state comes
// near is refused, before JUCE's recursive parser could run out of stack.
TEST(SavedState, UnknownNestedElementsAreIgnored)
{
    const auto donor = donorTree();
    const auto donorBlock = blockOf(donor);
    // The XML text between the block's 8-byte header and its final zero byte.
    const std::string donorText(static_cast<const char*>(donorBlock.getData()) + 8, donorBlock.getSize() - 9);
    // Puts extra XML between the parameters and the baseline. It edits a copy of the donor's text,
    // so the rows do not affect one another.
    const auto withExtra = [&](const std::string& extra) {
        auto text = donorText;
        text.insert(text.find("<PRESET_BASELINE"), extra);
        return blockOfText(text);
    };
    const auto insideFirstParameter = [&](const std::string& extra) {
        auto text = donorText;
        // Finds the end of the first parameter element, which is written self-closing, and opens
        // it up: <PARAM .../> becomes <PARAM ...><X></X></PARAM>.
        const auto close = text.find("/>", text.find("<PARAM "));
        text.replace(close, 2, ">" + extra + "</PARAM>");
        return blockOfText(text);
    };
    // Writes the opening tags first and then as many closing ones, so nested(2) is two EXTRA
    // elements, one inside the other.
    const auto nested = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += "<EXTRA note=\"ignored\">";
        for (int i = 0; i < levels; ++i)
            text += "</EXTRA>";
        return text;
    };

    struct Row
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool restores;
    };
    const Row rows[] = {
        { "self-closing extra element", withExtra("<EXTRA/>"), true },
        { "extra element with a child", withExtra("<EXTRA><CHILD></CHILD></EXTRA>"), true },
        { "element inside a parameter", insideFirstParameter("<X></X>"), true },
        { "extra elements 40 deep", withExtra(nested(40)), true },
        { "extra elements 100,000 deep", withExtra(nested(100000)), false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A new instance for each row, so the starting cabinet is "Room cab" whatever the row
        // before it restored.
        ProcessorHarness harness(48000.0, 128, false);
        auto& processor = harness.processor();
        makeDistinctState(processor);
        restore(processor, row.bytes);
        // The cabinet name alone tells the outcomes apart: the donor's after a restore, the
        // instance's own after a refusal.
        EXPECT_EQ(processor.getCabinetName(), juce::String(row.restores ? "Donor cab" : "Room cab"));
    }
}

// A host may leave a parameter at any normalised value, off its grid (a switch at 0.41 reads as
// off). After a restore, every value the host reads back is the restored one.
TEST(SavedState, HostVisibleValuesEqualTheRestoredOnes)
{
    ProcessorHarness source(48000.0, 128, false);
    makeDistinctState(source.processor());
    const auto saved = saveState(source.processor());

    ProcessorHarness target(48000.0, 128, false);
    auto& processor = target.processor();
    // Puts the parameters at a value that for many lies between two steps. A switch left at 0.41
    // already reads as off, so a restore that compared only the value in use could leave 0.41
    // where the host should now see 0.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost(0.41f);
    restore(processor, saved);

    for (const auto* id : parameterIds)
    {
        SCOPED_TRACE(id);
        const auto* parameter = processor.valueTreeState.getParameter(id);
        // Compares the raw normalised value, which is what the host sees, and does so exactly.
        // Reading it in the parameter's own units could hide a remainder that is off the grid.
        EXPECT_EQ(parameter->getValue(), parameter->convertTo0to1(source.processor().getParameterValue(id)));
    }
}
} // namespace saved_state_test
