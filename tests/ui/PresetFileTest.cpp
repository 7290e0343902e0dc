/*
 * Writes and reads .tvg presets through real processors and checks both the bytes on disk and the
 * processor state afterwards. A processor is set up, writePresetFile saves it, the JSON is parsed,
 * edited or padded, and readPresetFile loads the result, often into another processor. Both calls
 * report through a message that is empty on success. Tests of refused input and failed saves
 * compare saveState before and after, so a partly applied preset or a moved baseline shows. Much
 * of the editing relies on the saved text ending in its closing brace and on juce::var sharing
 * objects, so the order of copies and snapshots matters.
 */
#include "harness/ProcessorHarness.h"
#include "harness/ProcessorProbe.h"
#include "harness/ScopedFifo.h"
#include "harness/ScopedFolder.h"
#include "processor/CabinetImpulseResponse.h"
#include "processor/ParameterLayout.h"
#include "processor/StateTestSupport.h"
#include "harness/ScopedSettingsHome.h"
#include "ui/language/UiSettings.h"
#include "ui/presets/PresetFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>

using namespace state_test;

namespace
{
juce::String readText(const juce::File& file)
{
    // The raw bytes are decoded as they stand, so line breaks and padding reach the checks
    // unchanged. The load result is ignored: an unreadable file yields an empty text, which then
    // fails the caller's comparison.
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    return juce::String::fromUTF8(static_cast<const char*>(bytes.getData()), static_cast<int>(bytes.getSize()));
}

// Saving has side effects on the processor: it takes the name "Saved" and its current values
// become the baseline. EXPECT is used because the ASSERT macros return without a value and so
// cannot stand in a function that returns one.
juce::var savedPreset(TavoProcessor& processor, const ScopedFolder& folder)
{
    const auto file = folder.file("Saved.tvg");
    EXPECT_EQ(tg::ui::writePresetFile(processor, file), "");
    return juce::JSON::parse(readText(file));
}

juce::String presetName(TavoProcessor& processor) { return stateTree(processor).getProperty("presetName").toString(); }

// A version-`version` file made from a saved one: its first N parameters and 6 or 8 key switches.
juce::var presetOfVersion(const juce::var& saved, int version)
{
    // A juce::var holding an object shares it by reference, so a plain copy would let the removals
    // below reach `saved` and spoil it for the next version. The trip through text makes a
    // separate tree.
    auto copy = juce::JSON::parse(juce::JSON::toString(saved, true));
    auto* object = copy.getDynamicObject();
    object->setProperty("version", version);
    auto* parameters = object->getProperty("parameters").getDynamicObject();
    // State versions run four ahead of file versions: file version 1 takes the parameter count of
    // state version 5, and version 7 that of state version 11. Cutting from that count onward
    // works as long as later parameters are appended to parameterIds and older ones keep their
    // places.
    for (int i = tg::ui::parameterCountForStateVersion(version + 4); i < parameterCount; ++i)
        parameters->removeProperty(parameterIds[static_cast<size_t>(i)]);
    // Indices 6 and 7 go, which leaves slots 0 to 5.
    if (version == 1)
        object->getProperty("keySwitches").getArray()->removeRange(6, 2);
    return copy;
}

// A failed ASSERT leaves just this helper, not the calling test, which then goes on with whatever
// the file held before.
void writeJson(const juce::File& file, const juce::var& preset)
{
    ASSERT_TRUE(file.replaceWithText(juce::JSON::toString(preset, true)));
}
} // namespace

TEST(PresetFile, SavedFileIsOneLineInMemberOrderAndOpensUnedited)
{
    // The setup moves each part of the state away from a plain factory preset: an index, an edited
    // parameter, a loaded cabinet and a changed key switch. Without that, a member lost on the way
    // could pass unnoticed.
    ScopedFolder folder;
    ProcessorHarness harness(48000.0, 128, false);
    auto& processor = harness.processor();
    processor.applyFactoryPreset(7);
    ASSERT_EQ(processor.loadCabinetImpulseResponse(makeWav(0.25f), "Room cab"), "");
    harness.set("decay", 7.25f);
    // The word holds six bits per slot, slot 0 lowest. The low byte 0x48 masked with 63 gives 8,
    // and the next groups give 1, 2 and so on up to 7, the array expected in the file below.
    ProcessorProbe::published(processor).packedKeySwitches.store(0x1C61440C2048ull); // slot 0 plays note 8
    // The edited flag must be set here, or finding it cleared after the save would prove nothing.
    ASSERT_TRUE(processor.isPresetEdited());

    const auto file = folder.file("Song.tvg");
    ASSERT_EQ(tg::ui::writePresetFile(processor, file), "");
    const auto text = readText(file);
    EXPECT_TRUE(text.startsWith("{\"format\": \"TVGuitar\", \"version\": 7, \"name\": \"Song\", \"parameters\": {"))
        << text.substring(0, 120);
    EXPECT_FALSE(text.containsAnyOf("\r\n"));
    // The last member is a text and nothing follows the closing brace, not even a line break.
    // Other tests insert members just before the final character and depend on this.
    EXPECT_TRUE(text.endsWith("\"}"));

    const auto parsed = juce::JSON::parse(text);
    auto* object = parsed.getDynamicObject();
    ASSERT_NE(object, nullptr);
    // The parser keeps members in the order it meets them, so the joined names show the order in
    // the file and not a sorted one.
    juce::StringArray members;
    for (const auto& member : object->getProperties())
        members.add(member.name.toString());
    EXPECT_EQ(members.joinIntoString(","), "format,version,name,parameters,keySwitches,cabinetName,cabinetData");
    // The parameters in the order the saved state keeps them.
    juce::StringArray stateOrder;
    for (const auto& child : stateTree(processor))
        if (child.hasType("PARAM"))
            stateOrder.add(child.getProperty("id").toString());
    // The count guards the comparison below: if the state held too few PARAM children, two equally
    // short lists could otherwise agree.
    ASSERT_EQ(stateOrder.size(), parameterCount);
    juce::StringArray fileOrder;
    for (const auto& parameter : object->getProperty("parameters").getDynamicObject()->getProperties())
        fileOrder.add(parameter.name.toString());
    EXPECT_EQ(fileOrder, stateOrder);
    // The parameter is a float while the JSON number is read as a double, hence the small
    // tolerance.
    EXPECT_NEAR(static_cast<double>(object->getProperty("parameters")["decay"]), 7.25, 1.0e-5);
    EXPECT_EQ(juce::JSON::toString(object->getProperty("keySwitches"), true), "[8, 1, 2, 3, 4, 5, 6, 7]");
    EXPECT_EQ(object->getProperty("cabinetName").toString(), "Room cab");

    // The save names the preset after the file, detaches it from the factory index, and the
    // saved values become the baseline.
    EXPECT_FALSE(processor.isPresetEdited());
    EXPECT_EQ(processor.published().presetIndex.load(), -1);
    EXPECT_EQ(presetName(processor), "Song");

    // Opening it in a fresh instrument restores the parameters, key switches and cabinet, unedited.
    ProcessorHarness other(48000.0, 128, false);
    ASSERT_EQ(tg::ui::readPresetFile(other.processor(), file), "");
    EXPECT_FLOAT_EQ(other.get("decay"), 7.25f);
    // This comparison has no tolerance: the number text has to carry enough digits to give back
    // the identical float for each parameter.
    for (const auto* id : parameterIds)
        EXPECT_EQ(other.get(id), harness.get(id)) << id;
    // Comparing the packed words covers all eight slots at once.
    EXPECT_EQ(other.processor().published().packedKeySwitches.load(), processor.published().packedKeySwitches.load());
    EXPECT_EQ(other.processor().getCabinetName(), "Room cab");
    EXPECT_EQ(other.processor().published().presetIndex.load(), -1);
    EXPECT_EQ(presetName(other.processor()), "Song");
    EXPECT_FALSE(other.processor().isPresetEdited());
}

TEST(PresetFile, EveryVersionOpensWithItsFills)
{
    ScopedFolder folder;
    ProcessorHarness source(48000.0, 128, false);
    // The versions all carry this parameter, so each row below expects 2.0 back. It tells a real
    // load from one that merely filled in defaults.
    source.set("guitarModel", 2.0f);
    // Slots 6 and 7 on notes 20 and 21, so the two that version 1 lacks show their fill.
    ProcessorProbe::published(source.processor())
        .packedKeySwitches.store((TavoProcessor::defaultKeySwitches & ((1ull << 36) - 1)) | (20ull << 36)
                                 | (21ull << 42));
    ASSERT_EQ(source.processor().loadCabinetImpulseResponse(makeWav(0.25f), "Room cab"), "");
    const auto saved = savedPreset(source.processor(), folder);

    // One row per file version, with the cabinet expected after the open and one parameter whose
    // fill is checked.
    struct Row
    {
        int version;
        const char* cabinet;
        const char* filledId; // a parameter this version does not carry, or null
        float fill;
        float before; // its value before the open, so a fill shows
    };
    // In the version 2 row, for example, polyphony stands at 2 before the open, the file has no
    // such member, and 4 must be there afterwards. Version 7 lacks nothing, so its filledId is
    // null and both numbers are unused.
    const Row rows[] = {
        { 1, builtInCabinetName, "techniqueEnabled", 0.0f, 1.0f },
        { 2, builtInCabinetName, "polyphony", 4.0f, 2.0f },
        { 3, "Room cab", "polyphony", 4.0f, 2.0f },
        { 4, "Room cab", "pickupTypeBridge", 2.0f, 5.0f },
        { 5, "Room cab", "stringCharacter", 0.0f, 1.0f },
        { 6, "Room cab", "strumDynamics", 0.5f, 0.9f },
        { 7, "Room cab", nullptr, 0.0f, 0.0f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE("version " + std::to_string(row.version));
        auto preset = presetOfVersion(saved, row.version);
        // Versions 1 and 2 carry no cabinet of their own, whatever their members say.
        if (row.version <= 2)
            preset.getDynamicObject()->setProperty("cabinetData", "-1.");
        const auto file = folder.file("Old.tvg");
        writeJson(file, preset);

        // A new processor per row keeps the cabinet and key switches of the previous version from
        // passing for this one's.
        ProcessorHarness target(48000.0, 128, false);
        if (row.filledId != nullptr)
            target.set(row.filledId, row.before);
        ASSERT_EQ(tg::ui::readPresetFile(target.processor(), file), "");
        // The files of versions 1 and 2 still name "Room cab" and hold cabinet data that a version
        // 7 file would be refused for, so getting the built-in name without an error shows that
        // neither member is used.
        EXPECT_EQ(target.processor().getCabinetName(), row.cabinet);
        EXPECT_EQ(target.get("guitarModel"), 2.0f);
        if (row.filledId != nullptr)
        {
            EXPECT_EQ(target.get(row.filledId), row.fill) << row.filledId;
        }
        // Filled values belong to the baseline too; a fill applied after the baseline was taken
        // would leave the preset marked as edited.
        EXPECT_FALSE(target.processor().isPresetEdited());
        // Version 1 carries six key switches; the other two are filled with free notes.
        EXPECT_EQ(target.processor().published().keySwitchNote(6), row.version == 1 ? 6 : 20);
        // From version 2 on the file's own notes 20 and 21 must come through. For version 1 they
        // are absent, and the fill gives notes 6 and 7.
        EXPECT_EQ(target.processor().published().keySwitchNote(7), row.version == 1 ? 7 : 21);
    }
}

TEST(PresetFile, DamagedFilesGiveTheirMessageAndChangeNothing)
{
    ScopedFolder folder;
    ProcessorHarness source(48000.0, 128, false);
    const auto saved = savedPreset(source.processor(), folder);
    const auto savedText = juce::JSON::toString(saved, true).toStdString();

    // The messages tell the stages of reading apart: the file itself, then its JSON text with
    // format and version, then the shape of parameters and key switches, then the types of the
    // values, then their ranges, and the cabinet. A row that fails at another stage than intended
    // shows a different message.
    const std::string notValid = "This is not a valid .tvg preset file.";
    const std::string damaged = "Unsupported or damaged .tvg preset file.";
    const std::string missing = "The preset is missing its parameter data.";
    const std::string invalidValues = "The preset contains invalid parameter values.";
    const std::string invalidState = "Missing, unknown or invalid parameter data.";
    const std::string invalidCabinet = "Invalid embedded cabinet IR.";

    using Edit = std::function<void(juce::DynamicObject&)>;
    // The returned edit runs long after this helper has returned, so it captures its arguments by
    // value. The member name is captured as a pointer, which holds because the callers pass string
    // literals.
    const auto set = [](const char* member, juce::var value) -> Edit {
        return [=](juce::DynamicObject& o) { o.setProperty(member, value); };
    };
    const auto setParameter = [](const char* id, juce::var value) -> Edit {
        // getProperty hands back a var that refers to the same nested object, so setting a
        // property through it changes the preset being edited.
        return [=](juce::DynamicObject& o) { o.getProperty("parameters").getDynamicObject()->setProperty(id, value); };
    };
    const auto setKeySwitch = [](int slot, juce::var value) -> Edit {
        return [=](juce::DynamicObject& o) { o.getProperty("keySwitches").getArray()->set(slot, value); };
    };
    // The number is replaced in the text because a parsed value could not keep spellings such as
    // 7e0. The 12 characters are the quoted name, colon, space and the digit 7.
    // 18446744073709551623 is 2 to the 64th plus 7 and 4294967303 is 2 to the 32nd plus 7, so a
    // reader that let either wrap would see a valid 7.
    const auto withVersionText = [&](const std::string& versionText) {
        auto text = savedText;
        text.replace(text.find("\"version\": 7"), 12, "\"version\": " + versionText);
        return text;
    };
    // Members beyond what any preset holds: all at the top, or in an array of objects of
    // `perObject` members each.
    const auto withMembers = [&](int count, int perObject) {
        // With 5,000 members and 100 per object, member 0 opens the first object and members 100,
        // 200 and so on close one and open the next, giving 50 objects. No single object is large
        // then, so the refusal has to come from a count over the whole file. With perObject 0 the
        // members go straight into the top object.
        std::string members;
        for (int i = 0; i < count; ++i)
        {
            const bool first = perObject > 0 ? i % perObject == 0 : i == 0;
            if (perObject > 0 && first)
                members += i == 0 ? "{" : "}, {";
            else if (!first)
                members += ", ";
            members += "\"m" + std::to_string(i) + "\": 0";
        }
        auto text = savedText;
        // The insertion point is before the last character, the closing brace of the preset.
        text.insert(text.size() - 1, perObject > 0 ? ", \"extra\": [" + members + "}]" : ", " + members);
        return text;
    };
    AiffShape noSound;
    noSound.soundData = false;
    // Trailing spaces leave the JSON valid, so the size is the one thing wrong with this text. The
    // subtraction is unsigned and needs a saved preset no larger than the limit.
    const std::string overCap =
        savedText + std::string(static_cast<size_t>(tg::ui::maxPresetFileBytes) + 1 - savedText.size(), ' ');

    // A row supplies its file in one of three ways: literal bytes, an edit of the saved preset, or
    // neither, which selects the oversized decay number built in the loop.
    struct Row
    {
        const char* name;
        std::optional<std::string> text; // the file's bytes, else `edit` applied to the saved preset
        Edit edit;
        std::string message;
    };
    // clang-format off
    const Row rows[] = {
        { "empty file", std::string(), {}, notValid },
        { "one byte over the size limit", overCap, {}, notValid },
        { "not JSON", std::string("TVGuitar 7"), {}, damaged },
        { "an array", std::string("[\"TVGuitar\", 7]"), {}, damaged },
        { "format in other case", std::nullopt, set("format", "tvguitar"), damaged },
        { "version 0", std::nullopt, set("version", 0), damaged },
        { "version 8", std::nullopt, set("version", 8), damaged },
        { "version as text", std::nullopt, set("version", "7"), damaged },
        { "version 7.0", withVersionText("7.0"), {}, damaged },
        { "version 7e0", withVersionText("7e0"), {}, damaged },
        { "version that wraps to 7 in 64 bits", withVersionText("18446744073709551623"), {}, damaged },
        { "version beyond an int", withVersionText("4294967303"), {}, damaged },
        { "a sign without a number", withVersionText("-x"), {}, damaged },
        { "200,000 nested brackets", "{\"format\": " + std::string(200000, '['), {}, damaged },
        { "brackets hidden behind a quote in a single-quoted text",
          "{'a': '\"', 'b': " + std::string(200000, '[') + "}", {}, damaged },
        { "5,000 members", withMembers(5000, 0), {}, damaged },
        { "5,000 members in objects of 100", withMembers(5000, 100), {}, damaged },
        { "parameters not an object", std::nullopt, set("parameters", juce::Array<juce::var> { 1, 2 }), missing },
        { "one parameter too many", std::nullopt, setParameter("extra", 1.0), missing },
        { "one parameter missing",  std::nullopt,
          [](juce::DynamicObject& o) { o.getProperty("parameters").getDynamicObject()->removeProperty("strumDynamics"); }, missing },
        { "six key switches in version 7", std::nullopt,
          [](juce::DynamicObject& o) { o.getProperty("keySwitches").getArray()->removeRange(6, 2); }, missing },
        { "eight key switches in version 1", std::nullopt,
          [](juce::DynamicObject& o) {
              // Version 1 takes 23 parameters. Without trimming to them the row would get the same
              // message for its parameter count, and the key switches would not be what is tested.
              o.setProperty("version", 1);
              auto& p = o.getProperty("parameters").getDynamicObject()->getProperties();
              while (p.size() > 23)
                  p.remove(p.getName(p.size() - 1));
          }, missing },
        { "key switches not an array", std::nullopt, set("keySwitches", "0,1,2,3,4,5,6,7"), missing },
        { "a parameter true", std::nullopt, setParameter("decay", true), invalidValues },
        { "a parameter as text", std::nullopt, setParameter("decay", "2.5"), invalidValues },
        { "a parameter null", std::nullopt, setParameter("decay", juce::var()), invalidValues },
        { "a parameter out of range", std::nullopt, setParameter("decay", 1.0e6), invalidState },
        { "a parameter's digits beyond 64 bits", std::nullopt, {}, damaged },
        { "key switch 40", std::nullopt, setKeySwitch(3, 40), invalidState },
        { "the same key switch twice", std::nullopt, setKeySwitch(1, 0), invalidState },
        { "key switch 2.5", std::nullopt, setKeySwitch(1, 2.5), invalidState },
        { "cabinet data with a negative size", std::nullopt, set("cabinetData", "-1.AAAA"), invalidCabinet },
        { "cabinet data claiming 4 GiB", std::nullopt, set("cabinetData", "4294967295.A"), invalidCabinet },
        { "cabinet data missing", std::nullopt, [](juce::DynamicObject& o) { o.removeProperty("cabinetData"); }, invalidCabinet },
        { "cabinet name not text", std::nullopt, set("cabinetName", 3), invalidCabinet },
        { "an empty cabinet", std::nullopt, set("cabinetData", "0."), "IR must be a WAV or AIFF file of at most 8 MiB." },
        { "a cabinet of an AIFF without sound data", std::nullopt, set("cabinetData", makeAiff(noSound).toBase64Encoding()),
          "Cannot decode the WAV or AIFF impulse response." },
    };
    // clang-format on

    ProcessorHarness harness(48000.0, 128, false);
    auto& processor = harness.processor();
    // A factory preset with an unsaved edit gives the state an index, a name and an edited flag
    // that a half-finished open could disturb. The snapshot is taken once because no row may
    // change the processor.
    processor.applyFactoryPreset(5);
    harness.set("decay", 3.5f);
    const auto before = saveState(processor);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto file = folder.file("Damaged.tvg");
        // This asks whether a text was given, not whether it has characters, so an empty string
        // still takes this branch.
        if (row.text)
        {
            ASSERT_TRUE(file.replaceWithData(row.text->data(), row.text->size()));
        }
        else if (row.edit)
        {
            // Each edit gets a freshly parsed tree; on a shared one the damage of earlier rows
            // would pile up.
            auto copy = juce::JSON::parse(savedText);
            row.edit(*copy.getDynamicObject());
            writeJson(file, copy);
        }
        else
        {
            auto text = savedText;
            // The nine characters replaced are the quoted name, colon and space, so the new digits
            // run into the old value: 2.5 would become 1234567890123456789012.5. Even the 21
            // digits alone exceed an unsigned 64-bit integer. The edit is made in the text because
            // a parsed number would be a double and lose them.
            text.replace(text.find("\"decay\": "), 9, "\"decay\": 123456789012345678901");
            ASSERT_TRUE(file.replaceWithText(text));
        }
        EXPECT_EQ(tg::ui::readPresetFile(processor, file).toStdString(), row.message);
        EXPECT_TRUE(saveState(processor) == before);
    }

    // A folder and a missing path get the same message as a file of the wrong size.
    EXPECT_EQ(tg::ui::readPresetFile(processor, folder.root).toStdString(), notValid);
    EXPECT_EQ(tg::ui::readPresetFile(processor, folder.file("Missing.tvg")).toStdString(), notValid);
    // A FIFO is refused before it is opened: opening it would wait for a writer that never comes.
    ScopedFifo fifo(folder.file("Blocked.tvg"));
    ASSERT_TRUE(fifo.made);
    // The helper gives an empty optional if the read got stuck in the open, so a regression fails
    // the next check instead of hanging the test run.
    const auto fifoMessage = fifo.readWithoutAWriter([&] { return tg::ui::readPresetFile(processor, fifo.file); });
    ASSERT_TRUE(fifoMessage.has_value()) << "the open waited for a writer";
    EXPECT_EQ(fifoMessage->toStdString(), notValid);
    EXPECT_TRUE(saveState(processor) == before);

    // A file of exactly the limit still opens.
    const auto atCap = folder.file("Padded.tvg");
    // One space fewer than the oversized row above, which together pin the limit as inclusive.
    const auto padded =
        savedText + std::string(static_cast<size_t>(tg::ui::maxPresetFileBytes) - savedText.size(), ' ');
    ASSERT_TRUE(atCap.replaceWithData(padded.data(), padded.size()));
    EXPECT_EQ(tg::ui::readPresetFile(processor, atCap), "");
}

namespace
{
// The values and the object members a parsed value holds, itself included.
struct JsonCounts
{
    // Starts at one for the value itself, so a number, a text or an empty array counts as 1.
    int values = 1;
    int members = 0;
};

// Walks the tree and adds up the counts of the children. For {"a": [0, 0]} it gives 4 values,
// namely the object, the array and two zeros, and 1 member. Names are not counted as values.
JsonCounts countJson(const juce::var& value)
{
    JsonCounts counts;
    const auto add = [&counts](const juce::var& child) {
        const auto inner = countJson(child);
        counts.values += inner.values;
        counts.members += inner.members;
    };
    if (const auto* array = value.getArray())
        for (const auto& element : *array)
            add(element);
    if (auto* object = value.getDynamicObject())
        for (const auto& member : object->getProperties())
        {
            // Counts the member itself; members nested inside its value are added by the call
            // below.
            ++counts.members;
            add(member.value);
        }
    return counts;
}
} // namespace

// A preset holds about a hundred values and members. A file of up to 16,384 values and 4,096
// members opens (a member a later version adds is ignored); one more is damaged, refused before the
// parser, whatever the values are: runs of 62 nested empty arrays, zeros, empty texts, empty
// objects, words.
TEST(PresetFile, ValuesAndMembersUpToTheLimitsOpenAndOneMoreIsDamaged)
{
    ScopedFolder folder;
    ProcessorHarness source(48000.0, 128, false);
    const auto saved = savedPreset(source.processor(), folder);
    const auto savedText = juce::JSON::toString(saved, true).toStdString();
    // The preset's own counts are measured, not written down, so the totals stay exact when a
    // parameter is added.
    const auto base = countJson(saved);

    // The saved preset with a member "extra" that brings the file to `total`: values in an array,
    // `item` (of `itemValues` values) as often as it fits, then zeros; or members of an object.
    using Extra = std::function<std::string(int total)>;
    const auto valuesOf = [&](std::string item, int itemValues) -> Extra {
        return [=](int total) {
            std::string text = "[";
            // The extra 1 taken off is the array itself. With 130 values left and items of 62, two
            // items fit and leave 6, which become six zeros, so the total is met exactly.
            for (int left = total - base.values - 1; left > 0;)
            {
                const bool whole = left >= itemValues;
                text += (text.size() > 1 ? ", " : "") + (whole ? item : std::string("0"));
                left -= whole ? itemValues : 1;
            }
            return text + "]";
        };
    };
    const Extra members = [&](int total) {
        std::string text = "{";
        // The 1 taken off is the member "extra" itself. Each added member also brings one value,
        // but about 4,100 values stay far below the value limit, so these rows test the member
        // limit alone.
        for (int i = 0; i < total - base.members - 1; ++i)
            text += (i == 0 ? "\"m" : ", \"m") + std::to_string(i) + "\": 0";
        return text + "}";
    };

    struct Row
    {
        const char* name;
        int limit;
        Extra extra;
    };
    // The value rows add a single member each, "extra", so they cannot run into the member limit.
    const Row rows[] = {
        { "runs of 62 nested empty arrays", 16384, valuesOf(std::string(62, '[') + std::string(62, ']'), 62) },
        { "zeros", 16384, valuesOf("0", 1) },
        { "empty texts", 16384, valuesOf("\"\"", 1) },
        { "empty objects", 16384, valuesOf("{}", 1) },
        { "true", 16384, valuesOf("true", 1) },
        { "null", 16384, valuesOf("null", 1) },
        { "members", 4096, members },
    };
    ProcessorHarness harness(48000.0, 128, false);
    auto& processor = harness.processor();
    // One below, exactly at and one above the limit: 16,383, 16,384 and 16,385 for the value rows.
    for (const auto& row : rows)
        for (const int beyond : { -1, 0, 1 })
        {
            SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(row.limit + beyond));
            auto text = savedText;
            text.insert(text.size() - 1, ", \"extra\": " + row.extra(row.limit + beyond));
            const auto file = folder.file("Many.tvg");
            ASSERT_TRUE(file.replaceWithData(text.data(), text.size()));
            // Taken anew for each file, since the files within the limit do open and change the
            // processor.
            const auto before = saveState(processor);
            EXPECT_EQ(tg::ui::readPresetFile(processor, file).toStdString(),
                      beyond > 0 ? "Unsupported or damaged .tvg preset file." : "");
            if (beyond > 0)
                EXPECT_TRUE(saveState(processor) == before);
        }
}

TEST(PresetFile, FailedSaveKeepsTheOldFileNameAndBaseline)
{
    ScopedFolder folder;
    ProcessorHarness harness(48000.0, 128, false);
    auto& processor = harness.processor();
    processor.applyFactoryPreset(3);
    harness.set("decay", 3.5f);
    const auto before = saveState(processor);

    // A target below a path that cannot be created.
    const auto blocker = folder.file("not a folder");
    // A regular file stands where the save would need a folder, so creating the path fails
    // whatever rights the test runs with.
    ASSERT_TRUE(blocker.replaceWithText("a file"));
    EXPECT_EQ(tg::ui::writePresetFile(processor, blocker.getChildFile("Song.tvg")),
              "Could not save the preset file. Check the location and write permission.");
    // The state still has its old name, factory index and edited value; they may move only once
    // the file is in place.
    EXPECT_TRUE(saveState(processor) == before);

    // An existing target when the disk refuses the new bytes (a file size limit stands in for a
    // full disk; it holds for root as well).
    const auto target = folder.file("Song.tvg");
    const juce::String oldBytes = "{\"old\": 1}";
    ASSERT_TRUE(target.replaceWithText(oldBytes));
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit tiny = old;
    // Only the soft limit is lowered, so it can be raised again without privileges. The text up to
    // the opening brace of the parameters is already 68 bytes for the name "Song", so no preset
    // fits in 64.
    tiny.rlim_cur = 64;
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
    // the write fail with an error that the save can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &tiny);
    const auto message = tg::ui::writePresetFile(processor, target);
    // The limit covers the whole process, including any log the test runner writes, so it is
    // lifted before the first check and before the signal handler returns.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(message, "Could not save the preset file. Check the location and write permission.");
    EXPECT_EQ(readText(target), oldBytes);
    // The two visible entries are the blocking file and Song.tvg.
    EXPECT_EQ(
        folder.root.getNumberOfChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 2);
    // The pattern matches names that start with a dot, which the count above leaves out.
    EXPECT_EQ(folder.root.getNumberOfChildFiles(juce::File::findFilesAndDirectories, ".*"), 0)
        << "no temporary file left behind";
    EXPECT_TRUE(saveState(processor) == before);
    EXPECT_TRUE(processor.isPresetEdited());
}

// A save killed between its write and its rename leaves its hidden temporary file behind; the next
// save into that folder, of a preset or of the language, removes it. Only old regular files of
// that very name pattern go: a young one may be another instance's save in progress, and nothing
// else in the folder is touched.
TEST(PresetFile, SavesRemoveTheTemporaryFilesOfKilledSaves)
{
    ScopedFolder presets;
    ScopedSettingsHome home;
    home.write("{\"language\": \"en\"}");
    ProcessorHarness harness(48000.0, 128, false);

    // Pairs a folder with the save that has to clean it, so both kinds of save face the same set
    // of files.
    struct Row
    {
        const char* name;
        juce::File folder;
        std::function<void()> save;
    };
    const Row rows[] = {
        { "preset save", presets.root,
          [&] { EXPECT_EQ(tg::ui::writePresetFile(harness.processor(), presets.file("Song.tvg")), ""); } },
        { "language save", home.settingsFolder(),
          [] {
              auto language = tg::ui::UiLanguage::English;
              tg::ui::saveUiLanguage(tg::ui::UiLanguage::Japanese, language);
          } },
    };
    const auto anHourAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours(1);
    // Sixteen hex digits and two: the number of digits does not decide whether a file is removed.
    const juce::StringArray leftovers { ".tvg-3f9a0c2b7d1e4856.tmp", ".tvg-1a.tmp" };
    // Each name misses the pattern in one way: letters that are not hex, upper-case digits, no
    // digits, a further suffix, no leading dot, a prefix, and an upper-case extension. They are as
    // old as the leftovers, so the name alone must spare them.
    const juce::StringArray others { ".tvg-notes.tmp", ".tvg-3F9A.tmp",  ".tvg-.tmp",    ".tvg-3f9a.tmp.bak",
                                     "tvg-3f9a.tmp",   "x.tvg-3f9a.tmp", ".tvg-3f9a.TMP" };
    const juce::String young = ".tvg-77aa00ff11223344.tmp";
    // The folder and the link below carry matching names and old times, so nothing but their file
    // type keeps them.
    const juce::String folderOfTheName = ".tvg-abcdef.tmp";
    const juce::String linkOfTheName = ".tvg-abcdef0.tmp";
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto make = [&](const juce::String& name, juce::Time modified) {
            const auto file = row.folder.getChildFile(name);
            EXPECT_TRUE(file.replaceWithText("{\"format\": \"TVGuitar\", \"vers")); // cut off mid-write
            // Set after the write, which would otherwise stamp the file with the current time.
            EXPECT_TRUE(file.setLastModificationTime(modified));
        };
        for (const auto& name : leftovers)
            make(name, anHourAgo);
        for (const auto& name : others)
            make(name, anHourAgo);
        make(young, juce::Time::getCurrentTime());
        const auto folder = row.folder.getChildFile(folderOfTheName);
        ASSERT_TRUE(folder.createDirectory());
        ASSERT_TRUE(folder.setLastModificationTime(anHourAgo));
        const auto link = row.folder.getChildFile(linkOfTheName);
        // The link points at an old regular file that has to stay. A check that followed the link
        // would take it for a leftover and remove it.
        ASSERT_TRUE(row.folder.getChildFile(others[0]).createSymbolicLink(link, false));
        // The two entries are the access and modification times, in whole seconds.
        // AT_SYMLINK_NOFOLLOW sets them on the link itself; without it the target would be changed
        // and the link would stay young.
        const timespec linkTimes[2] = { { anHourAgo.toMilliseconds() / 1000, 0 },
                                        { anHourAgo.toMilliseconds() / 1000, 0 } };
        ASSERT_EQ(utimensat(AT_FDCWD, link.getFullPathName().toRawUTF8(), linkTimes, AT_SYMLINK_NOFOLLOW), 0);

        row.save();

        for (const auto& name : leftovers)
            EXPECT_FALSE(row.folder.getChildFile(name).exists()) << name;
        for (const auto& name : others)
            EXPECT_TRUE(row.folder.getChildFile(name).existsAsFile()) << name;
        EXPECT_TRUE(row.folder.getChildFile(young).existsAsFile());
        EXPECT_TRUE(folder.isDirectory());
        // Asks about the link itself, since a plain existence check would follow it to its target.
        EXPECT_TRUE(link.isSymbolicLink());
    }
}

TEST(PresetFile, EveryNameTheFileSystemTakesSaves)
{
    ScopedFolder folder;
    ProcessorHarness harness(48000.0, 128, false);
    // 255 bytes is the longest name the usual file systems take.
    for (const size_t nameBytes : { 242u, 255u })
    {
        SCOPED_TRACE(nameBytes);
        // Four bytes go to the extension, so 255 means 251 letters. A temporary name made by
        // adding to such a target name would be too long for the file system.
        const auto file = folder.root.getChildFile(std::string(nameBytes - 4, 'n') + ".tvg");
        EXPECT_EQ(tg::ui::handleChosenPresetFile(harness.processor(), file, true).message, "");
        EXPECT_TRUE(readText(file).startsWith("{\"format\": \"TVGuitar\""));
        // The whole stem becomes the preset name, without being shortened.
        EXPECT_EQ(presetName(harness.processor()), file.getFileNameWithoutExtension());
    }
    EXPECT_EQ(folder.root.getNumberOfChildFiles(juce::File::findFilesAndDirectories, ".*"), 0)
        << "no temporary file left behind";
}

TEST(PresetFile, ChosenSavePathTakesTheExtensionAndNeverReplacesAnotherFile)
{
    ScopedFolder folder;
    ProcessorHarness harness(48000.0, 128, false);
    auto& processor = harness.processor();
    const juce::String existing = "existing bytes";
    ASSERT_TRUE(folder.file("Song.tvg").replaceWithText(existing));
    const std::string exists = "The .tvg target already exists. Select that exact file to confirm replacement.";

    // `chosen` is the path as the dialog returns it, before the extension is put right.
    struct Row
    {
        const char* chosen;
        std::string message;
        const char* written; // the file that holds the preset afterwards, or null
    };
    // "Song.tvg" has to come last: it replaces the existing bytes that the refused rows before it
    // compare against.
    const Row rows[] = {
        // The file system tells case apart: "Song.TVG" is not "Song.tvg", so it is not replaced.
        { "Song.TVG", exists, nullptr },  { "Song", exists, nullptr },
        { "Song.txt", exists, nullptr },  { "Other.TVG", "", "Other.tvg" },
        { "Notes.txt", "", "Notes.tvg" }, { "Song.tvg", "", "Song.tvg" }, // the dialog asked about this very file
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.chosen);
        // The last argument selects the direction: true saves to the chosen file, false opens it.
        const auto result = tg::ui::handleChosenPresetFile(processor, folder.file(row.chosen), true);
        EXPECT_FALSE(result.cancelled);
        EXPECT_EQ(result.message.toStdString(), row.message);
        if (row.written != nullptr)
            EXPECT_TRUE(readText(folder.file(row.written)).startsWith("{\"format\": \"TVGuitar\""));
        else
            EXPECT_EQ(readText(folder.file("Song.tvg")), existing);
        // The chosen path must not exist when the preset went elsewhere, so "Notes.txt" leaves
        // just "Notes.tvg" behind. A null `written` becomes an empty string, which differs from
        // any chosen name, so a refused path must not exist either.
        EXPECT_FALSE(folder.file(row.chosen).existsAsFile() && juce::String(row.chosen) != juce::String(row.written));
    }

    // An empty File is what a dismissed dialog gives. The result is neither a success nor an error
    // to report.
    const auto cancelled = tg::ui::handleChosenPresetFile(processor, juce::File(), true);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_FALSE(cancelled.succeeded());
    // Opening works here because the last row above left a real preset in Song.tvg.
    EXPECT_TRUE(tg::ui::handleChosenPresetFile(processor, folder.file("Song.tvg"), false).succeeded());
    EXPECT_EQ(tg::ui::handleChosenPresetFile(processor, folder.file("Missing.tvg"), false).message,
              "This is not a valid .tvg preset file.");
}
