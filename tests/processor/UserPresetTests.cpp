/*
 * Tests user presets from the name a player types to the file and back into a processor. The
 * fixture points the folder lookup at a temporary directory through an environment variable, so
 * saving, listing, finding, loading, renaming and removing meet in one place without being handed
 * a path. Operations that can fail return a message that is empty on success, so the tests compare
 * with an empty string or look for a fragment of the reason. Most cases change a processor, write
 * or load a file, and then check the values, the current preset's name and mark, and the files
 * left in the folder.
 */
#include <gtest/gtest.h>

#include "processor/BrakkorProcessor.h"
#include "support/ParameterTable.h"
#include "processor/FactoryPresets.h"
#include "processor/PresetFile.h"
#include "processor/PresetFolder.h"
#include "processor/PresetNames.h"
#include "processor/UserPresets.h"
#include "support/ProcessorTestSupport.h"
#include "support/TempFolder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

using testsupport::sameSamples;
using testsupport::setParameter;
using testsupport::renderPluck;

namespace
{
// Plain values in the processor's own parameter order, so the lists of two processors can be
// compared entry by entry. The cast relies on every parameter being a RangedAudioParameter.
std::vector<float> rawValues (BrakkorProcessor& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back (p.parameters.getRawParameterValue (static_cast<juce::RangedAudioParameter*> (param)->paramID)->load());
    return v;
}

// Stricter than comparing floats: 0.0 and -0.0 count as different, and a NaN equals the same NaN.
// The sizes are compared first, so memcmp never reads past the shorter list.
bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

// Every parameter moved by a host to a value off its grid.
void setEverythingOffTheGrid (BrakkorProcessor& p)
{
    // Steps of about 0.618, wrapped to stay below 1, spread the values over the range: 0.1237,
    // 0.7417, 0.3598 and so on. Neighbouring parameters get different values, so a mix-up between
    // two of them would show.
    int i = 0;
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (std::fmod (0.1237f + 0.6180339f * (float) i++, 1.0f));
}

float plain (BrakkorProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

// A preset file with the given children. Pass an empty string for the attributes to leave the
// product out; the name is X whatever the file is called.
juce::String presetXml (const juce::String& children, const juce::String& attributes = "product=\"Brakkor\"")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BRAKKORPRESET name=\"X\" " + attributes + ">" + children
           + "</BRAKKORPRESET>\n";
}

// A temporary preset folder that every deliverable's code finds through the environment.
struct UserPresets : ::testing::Test
{
    testsupport::TempFolder folder { "brakkor-presets" };

    // The environment belongs to the whole process, so TearDown has to remove the variable again
    // or later tests would look in a folder that belongs to this one.
    void SetUp() override { setenv (presetfolder::overrideVariable, folder.dir.getFullPathName().toRawUTF8(), 1); }
    void TearDown() override { unsetenv (presetfolder::overrideVariable); }

    // Writes the text as it is, without checking it, so that damaged presets and other files can
    // be put in the folder too.
    juce::File write (const juce::String& path, const juce::String& text)
    {
        auto file = presetfolder::fileFor (path, folder.dir);
        // A path such as live/Solo.brakkorpreset needs its sub-folder before the file can be
        // written.
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }
};
} // namespace

TEST (PresetNames, RefusesWhatAFileSystemCannotHoldWithAReason)
{
    // CONSOLE and Com10 only begin like the reserved names CON and COM1, so they must pass.
    // Accents, symbols and a dot in the middle are allowed as well.
    for (const auto* name : { "Solo", "Dirty Bass 2", "Tëst – ✓", "a.b", "CONSOLE", "Com10" })
        EXPECT_EQ (presetnames::whyInvalid (juce::String::fromUTF8 (name)), "") << name;

    // Each bad name with a fragment of the reason expected for it. A reserved name is refused in
    // lower case and with an extension too, as nul.txt shows.
    const std::pair<juce::String, const char*> bad[] = {
        { "", "needs a name" },          { "   ", "needs a name" },       { "a/b", "cannot hold" },
        { "a\\b", "cannot hold" },       { "a:b", "cannot hold" },        { "a?", "cannot hold" },
        { "tab\there", "control" },      { juce::String::charToString (0x7f), "control" },
        { ".hidden", "start with a dot" }, { "end.", "end with" },        { "end ", "end with" },
        { "CON", "Windows keeps" },      { "nul.txt", "Windows keeps" },  { "lpt9", "Windows keeps" },
        { juce::String::repeatedString ("x", 101), "at most 100" },
    };
    for (const auto& [name, reason] : bad)
    {
        const auto why = presetnames::whyInvalid (name);
        EXPECT_TRUE (why.contains (reason)) << name << ": " << why;
        EXPECT_FALSE (why.containsAnyOf ("\r\n")) << "one line";
    }
    // The limit itself is allowed: 100 characters pass, and the 101 in the table above do not.
    EXPECT_EQ (presetnames::whyInvalid (juce::String::repeatedString ("x", 100)), "");

    EXPECT_TRUE (presetnames::isValidRelativePath ("Live/Solo.brakkorpreset"));
    // Refused are paths that climb out with .., start at the root, have an empty part or lack the
    // preset extension. Live/../../Solo goes one level down and two up, so it would end outside
    // the folder.
    for (const auto* path : { "../Solo.brakkorpreset", "Live/../../Solo.brakkorpreset", "/Solo.brakkorpreset",
                              "Live//Solo.brakkorpreset", "Solo.txt", "" })
        EXPECT_FALSE (presetnames::isValidRelativePath (path)) << path;
}

TEST (PresetFolder, FollowsTheOverrideThenXdgDataHomeThenTheHome)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto tail = juce::String ("Tandrel Audio/Brakkor/Presets");
    // A null pointer means the variable is not set at all, which differs from setting it to an
    // empty text.
    struct Case
    {
        const char* override;
        const char* xdg;
        juce::File expected;
    };
    const Case cases[] = {
        { "/tmp/mine", "/data", juce::File ("/tmp/mine") },
        { nullptr, "/data", juce::File ("/data/" + tail) },
        { nullptr, "relative/data", home.getChildFile (".local/share/" + tail) }, // ignored, as the XDG rules say
        { nullptr, nullptr, home.getChildFile (".local/share/" + tail) },
        { "relative", nullptr, home.getChildFile (".local/share/" + tail) },
    };
    // Kept to be put back at the end, since the loop changes the variable for the whole process.
    // An empty value reads the same as a missing one here, and both end up unset.
    const auto oldXdg = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    for (const auto& c : cases)
    {
        // Both variables are set or removed in every round, so nothing from the round before can
        // decide the result.
        c.override != nullptr ? setenv (presetfolder::overrideVariable, c.override, 1) : unsetenv (presetfolder::overrideVariable);
        c.xdg != nullptr ? setenv ("XDG_DATA_HOME", c.xdg, 1) : unsetenv ("XDG_DATA_HOME");
        EXPECT_EQ (presetfolder::getFolder(), c.expected) << (c.override ? c.override : "-") << " " << (c.xdg ? c.xdg : "-");
    }
    unsetenv (presetfolder::overrideVariable);
    oldXdg.isEmpty() ? unsetenv ("XDG_DATA_HOME") : setenv ("XDG_DATA_HOME", oldXdg.toRawUTF8(), 1);
}

TEST_F (UserPresets, ListsPresetsAndSubFoldersSortedWithoutRegardToCase)
{
    // An empty folder gives an empty listing, not an error.
    EXPECT_TRUE (presetfolder::list().isEmpty());

    // Written out of order and in mixed case, with three files that must not be listed: a text
    // file, a hidden preset and a folder holding only a text file.
    for (const auto* path : { "zeta.brakkorpreset", "Alpha.brakkorpreset", "beta.brakkorpreset", "Take 10.brakkorpreset",
                              "Take 2.brakkorpreset", "live/Solo.brakkorpreset", "Band/Verse.brakkorpreset",
                              "notes.txt", ".hidden.brakkorpreset", "Empty/readme.txt" })
        write (path, presetXml ("<PARAM id=\"dirt\" value=\"1\"/>"));

    const auto listing = presetfolder::list();
    ASSERT_EQ (listing.folders.size(), 2u); // "Empty" holds no preset
    EXPECT_EQ (listing.folders[0].name, "Band");
    EXPECT_EQ (listing.folders[1].name, "live");
    juce::StringArray names;
    for (const auto& entry : listing.presets)
        names.add (entry.name);
    // Numbers inside names sort by value: Take 2 comes before Take 10, where a plain text order
    // would put 10 first.
    EXPECT_EQ (names.joinIntoString ("|"), "Alpha|beta|Take 2|Take 10|zeta");
    EXPECT_EQ (listing.folders[1].presets.at (0).relativePath, "live/Solo.brakkorpreset");

    ASSERT_TRUE (presetfolder::find ("live/solo"));
    EXPECT_EQ (presetfolder::find ("live/solo")->name, "Solo");
    // A bare name is also looked up in the sub-folders, and case does not matter in either form.
    EXPECT_EQ (presetfolder::find ("VERSE")->relativePath, "Band/Verse.brakkorpreset");
    EXPECT_FALSE (presetfolder::find ("notes"));
}

TEST_F (UserPresets, SaveThenLoadGivesBackEveryValueAndTheSameRender)
{
    BrakkorProcessor source;
    // Values between the grid points show rounding: a file that kept only the displayed digits
    // would fail the bit comparison below.
    setEverythingOffTheGrid (source);
    ASSERT_EQ (userpresets::saveAs (source, "Mine"), "");
    EXPECT_EQ (source.getCurrentPreset().getName(), "Mine");
    EXPECT_FALSE (source.getCurrentPreset().isModified());
    EXPECT_EQ (folder.listing().joinIntoString ("|"), "Mine.brakkorpreset"); // no temporary file left

    // Readable: the name, the product, its version and every setting in plain values.
    auto xml = juce::parseXML (folder.file ("Mine.brakkorpreset"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "BRAKKORPRESET");
    EXPECT_EQ (xml->getStringAttribute ("name"), "Mine");
    EXPECT_EQ (xml->getStringAttribute ("product"), "Brakkor");
    EXPECT_EQ (xml->getStringAttribute ("version"), "1.0.0");
    // One element for each parameter and no others, so a new kind of child in the file has to
    // change this check.
    EXPECT_EQ (xml->getNumChildElements(), brakkor::testing::numParameters);
    EXPECT_TRUE (folder.file ("Mine.brakkorpreset").loadFileAsString().contains ("\n  <PARAM id=\"dirt\" value="));

    BrakkorProcessor loaded;
    const auto entry = presetfolder::find ("Mine");
    ASSERT_TRUE (entry);
    ASSERT_EQ (userpresets::load (loaded, *entry), "");
    // Bit for bit, so the decimal text in the file must carry enough digits to give back the same
    // float.
    EXPECT_TRUE (sameBits (rawValues (loaded), rawValues (source)));
    EXPECT_TRUE (loaded.getCurrentPreset().isUser());
    EXPECT_EQ (loaded.getCurrentPreset().getRelativePath(), "Mine.brakkorpreset");
    EXPECT_TRUE (sameSamples (renderPluck (loaded), renderPluck (source)));
}

TEST_F (UserPresets, AMissingSettingTakesItsDefaultAndOthersGoAsInAState)
{
    // One file holds each odd case: a value out of range, an unknown id, a value that is not a
    // number and an id given twice.
    write ("Part.brakkorpreset", presetXml ("<PARAM id=\"dirt\" value=\"12.5\"/><PARAM id=\"cross\" value=\"1000\"/>"
                                            "<PARAM id=\"nosuch\" value=\"3\"/><PARAM id=\"bite\" value=\"nan\"/>"
                                            "<PARAM id=\"sub\" value=\"5\"/><PARAM id=\"sub\" value=\"6\"/>"));
    BrakkorProcessor p;
    // Moved away from their defaults first, so the checks below prove that the load resets them
    // and does not just leave them alone.
    setParameter (p, "gtrfuzz", 3.0f);
    setParameter (p, "bite", 3.0f);
    ASSERT_EQ (userpresets::load (p, *presetfolder::find ("Part")), "");
    EXPECT_EQ (plain (p, "dirt"), 12.5f);
    EXPECT_EQ (plain (p, "cross"), 500.0f); // clamped to its range
    EXPECT_EQ (plain (p, "sub"), 6.0f);     // the last one counts
    EXPECT_EQ (plain (p, "gtrfuzz"), 60.0f); // not named: default
    EXPECT_EQ (plain (p, "bite"), 50.0f);    // not a number: default
}

// A preset file an earlier build saved ("Royal", its first 43 settings) loads as it was saved, the
// settings added since at their defaults however they stood: it sounds as it did, the factory
// preset's sound.
TEST_F (UserPresets, AFileSavedByAnEarlierBuildLoadsWithTheLaterSettingsAtTheirDefaults)
{
    const juce::File fixture (BRAKKOR_SOURCE_DIR "/tests/processor/user-presets/royal-earlier-build.brakkorpreset");
    // Copied into the preset folder so that it is found and loaded like a player's own file.
    ASSERT_TRUE (fixture.copyFileTo (folder.file ("Royal Then.brakkorpreset")));
    BrakkorProcessor p;
    // These three are not in the old file. Setting them away from their defaults shows that the
    // load puts them back.
    setParameter (p, "input", -9.0f);
    setParameter (p, "gatethr", -35.0f);
    setParameter (p, "gaterel", 600.0f);
    ASSERT_EQ (userpresets::load (p, *presetfolder::find ("Royal Then")), "");
    EXPECT_EQ (plain (p, "octup"), 55.0f);
    EXPECT_EQ (plain (p, "input"), 0.0f);
    EXPECT_EQ (plain (p, "gatethr"), -80.0f);
    EXPECT_EQ (plain (p, "gaterel"), 100.0f);

    BrakkorProcessor factory;
    // Index 4 is the factory preset called Royal, which the old file was saved from.
    applyFactoryPreset (factory, 4);
    EXPECT_TRUE (sameSamples (renderPluck (p), renderPluck (factory)));
}

TEST_F (UserPresets, RefusesABadFileWithAMessageAndChangesNothing)
{
    juce::String deep;
    // 3000 opened tags and none closed, so the parser meets deep nesting as well as a missing end.
    for (int i = 0; i < 3000; ++i)
        deep << "<a>";
    const juce::String good = presetXml ("<PARAM id=\"dirt\" value=\"1\"/>");
    // Each broken text with a fragment of the message it must give. Files that do not parse are
    // called damaged; those that parse but belong to something else, or name no known setting, get
    // their own reason.
    const std::pair<juce::String, const char*> cases[] = {
        { "", "is empty" },
        { good.substring (0, good.length() / 2), "damaged" },
        { good.upToLastOccurrenceOf ("</", false, false), "damaged" },
        { "not xml at all", "damaged" },
        { juce::String::fromUTF8 ("\xff\xfe\x00garbage", 10), "damaged" },
        { presetXml (deep), "damaged" },
        { presetXml ("<PARAM id=\"dirt\" value=\"1\"/>", "product=\"Other\""), "not a Brakkor preset" },
        { presetXml ("<PARAM id=\"dirt\" value=\"1\"/>", ""), "not a Brakkor preset" },
        { "<?xml version=\"1.0\"?><PARAMS><PARAM id=\"dirt\" value=\"1\"/></PARAMS>", "not a Brakkor preset" },
        { presetXml ("<PARAM id=\"nosuch\" value=\"1\"/><OTHER/>"), "names no Brakkor setting" },
        { presetXml ("<!DOCTYPE a [<!ENTITY x \"y\">]><PARAM id=\"dirt\" value=\"1\"/>"), "damaged" },
    };
    BrakkorProcessor p;
    setEverythingOffTheGrid (p);
    // A known name and values off the grid are in place first, so a load that gave up halfway
    // would show in either.
    p.getCurrentPreset().setFactory ("Royal");
    const auto before = rawValues (p);
    for (const auto& [text, message] : cases)
    {
        SCOPED_TRACE (text.substring (0, 60));
        const auto file = write ("Bad.brakkorpreset", text);
        // The entry is built by hand instead of found, so load gets this file whatever the folder
        // listing would say about it.
        const auto error = userpresets::load (p, { "Bad", "Bad.brakkorpreset", file });
        EXPECT_TRUE (error.contains (message)) << error << " for " << text;
        EXPECT_TRUE (error.contains ("Bad.brakkorpreset")) << error;
        EXPECT_TRUE (sameBits (rawValues (p), before));
        EXPECT_EQ (p.getCurrentPreset().getName(), "Royal");
    }

    // Too large to be a preset: not even read.
    juce::MemoryBlock huge (presetfile::maxFileBytes + 1, true);
    const auto file = folder.file ("Huge.brakkorpreset");
    file.replaceWithData (huge.getData(), huge.getSize());
    EXPECT_TRUE (userpresets::load (p, { "Huge", "Huge.brakkorpreset", file }).contains ("too large"));
    // The entry can outlive its file, for example when it is deleted after listing. That is
    // reported like the other failures.
    EXPECT_TRUE (userpresets::load (p, { "Gone", "Gone.brakkorpreset", folder.file ("Gone.brakkorpreset") }).contains ("does not exist"));
    EXPECT_TRUE (sameBits (rawValues (p), before));
}

TEST_F (UserPresets, SaveOverRenameAndDeleteKeepTheCurrentPresetInStep)
{
    BrakkorProcessor p;
    setParameter (p, "dirt", 11.0f);
    ASSERT_EQ (userpresets::saveAs (p, "Solo"), "");
    EXPECT_EQ (userpresets::findExisting ("SOLO"), folder.file ("Solo.brakkorpreset"));
    // An empty File means that no preset has the name.
    EXPECT_EQ (userpresets::findExisting ("Other"), juce::File());

    // Save: the changed settings go into the same file and the mark goes.
    setParameter (p, "dirt", 22.0f);
    EXPECT_TRUE (p.getCurrentPreset().isModified());
    ASSERT_EQ (userpresets::save (p), "");
    EXPECT_FALSE (p.getCurrentPreset().isModified());
    // A second processor reads the file back, so the check is on what was written and not on what
    // p still holds in memory.
    BrakkorProcessor check;
    ASSERT_EQ (userpresets::load (check, *presetfolder::find ("Solo")), "");
    EXPECT_EQ (plain (check, "dirt"), 22.0f);

    // Saving over a name that differs in case leaves one preset of that name.
    setParameter (p, "dirt", 33.0f);
    ASSERT_EQ (userpresets::saveAs (p, "solo"), "");
    EXPECT_EQ (folder.listing().joinIntoString ("|"), "solo.brakkorpreset");

    // A bad name is refused with its reason and nothing is written.
    EXPECT_TRUE (userpresets::saveAs (p, "a/b").contains ("cannot hold"));
    EXPECT_EQ (folder.listing().joinIntoString ("|"), "solo.brakkorpreset");

    // Rename keeps the modified mark and refuses another preset's name.
    ASSERT_EQ (userpresets::saveAs (p, "Other"), "");
    // The file solo holds 33 while p goes on to 44. The difference is what later shows whether
    // renaming wrote the settings.
    ASSERT_EQ (userpresets::load (p, *presetfolder::find ("solo")), "");
    setParameter (p, "dirt", 44.0f);
    // The file is called Other: names that differ only in case count as the same preset.
    EXPECT_TRUE (userpresets::rename (p, "other").contains ("already exists"));
    EXPECT_TRUE (userpresets::rename (p, "CON").contains ("Windows keeps"));
    ASSERT_EQ (userpresets::rename (p, "Lead"), "");
    EXPECT_EQ (folder.listing().joinIntoString ("|"), "Lead.brakkorpreset|Other.brakkorpreset");
    EXPECT_EQ (p.getCurrentPreset().getName(), "Lead");
    EXPECT_TRUE (p.getCurrentPreset().isModified());
    // The name is stored inside the file as well, so renaming has to rewrite the attribute and not
    // just the file name.
    EXPECT_EQ (juce::parseXML (folder.file ("Lead.brakkorpreset"))->getStringAttribute ("name"), "Lead");
    ASSERT_EQ (userpresets::load (check, *presetfolder::find ("Lead")), "");
    EXPECT_EQ (plain (check, "dirt"), 33.0f); // renaming saves nothing

    ASSERT_EQ (userpresets::remove (p), "");
    EXPECT_EQ (folder.listing().joinIntoString ("|"), "Other.brakkorpreset");
    // Removing deletes the file and forgets the current preset, but the sound stays: dirt is still
    // the 44 that was never saved.
    EXPECT_FALSE (p.getCurrentPreset().isSet());
    EXPECT_EQ (plain (p, "dirt"), 44.0f);

    // With no user preset current, the operations that need one refuse.
    userpresets::loadFactory (p, 4);
    EXPECT_EQ (p.getCurrentPreset().getName(), "Royal");
    // Any text at all means a refusal. The listing check after the three calls shows that none of
    // them touched the folder.
    EXPECT_NE (userpresets::save (p), "");
    EXPECT_NE (userpresets::rename (p, "X"), "");
    EXPECT_NE (userpresets::remove (p), "");
    EXPECT_EQ (folder.listing().joinIntoString ("|"), "Other.brakkorpreset");
}

TEST_F (UserPresets, AFailedSaveLeavesTheOldFileAndNoTemporaryFile)
{
    BrakkorProcessor p;
    ASSERT_EQ (userpresets::saveAs (p, "Keep"), "");
    const auto before = folder.file ("Keep.brakkorpreset").loadFileAsString();

    // A folder in the way of the file: the write cannot land, and says so.
    folder.file ("Blocked.brakkorpreset").createDirectory();
    setParameter (p, "dirt", 1.0f);
    EXPECT_TRUE (userpresets::saveAs (p, "Blocked").contains ("folder"));
    // The failed save left the folder in place and nothing beside it.
    EXPECT_EQ (folder.listing().joinIntoString ("|"), "Blocked.brakkorpreset|Keep.brakkorpreset");

    // The write goes to a hidden file that is renamed over the old one only when complete.
    EXPECT_EQ (presetfile::writeFileSafely (folder.file ("Keep.brakkorpreset"), "new"), "");
    EXPECT_EQ (folder.file ("Keep.brakkorpreset").loadFileAsString(), "new");
    EXPECT_EQ (folder.listing().joinIntoString ("|"), "Blocked.brakkorpreset|Keep.brakkorpreset");
    juce::ignoreUnused (before);
}

// Hosts that group the changes inside gestures undo a loaded preset in one step: every gesture
// opens before the first value moves and closes after the last.
TEST_F (UserPresets, LoadingIsOneGestureAroundEveryChange)
{
    BrakkorProcessor source;
    setEverythingOffTheGrid (source);
    ASSERT_EQ (userpresets::saveAs (source, "Mine"), "");

    // Writes down the order of the callbacks as one letter each, so the whole load can be checked
    // as a string.
    struct Recorder : juce::AudioProcessorListener
    {
        std::vector<char> events; // 'b'egin, 'v'alue, 'e'nd
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { events.push_back ('v'); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { events.push_back ('b'); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { events.push_back ('e'); }
    } recorder;

    // A fresh processor stands at its defaults, and the listener is added before the load so that
    // it sees the first gesture open.
    BrakkorProcessor p;
    p.addListener (&recorder);
    ASSERT_EQ (userpresets::load (p, *presetfolder::find ("Mine")), "");
    p.removeListener (&recorder);

    const std::string events (recorder.events.begin(), recorder.events.end());
    // With three parameters the string would be bbbvvveee: the first letter that is not b is at 3,
    // and the last that is not e is at 9 - 1 - 3 = 5.
    EXPECT_EQ (events.find_first_not_of ('b'), (size_t) brakkor::testing::numParameters);
    EXPECT_EQ (events.find_last_not_of ('e'), events.size() - 1 - (size_t) brakkor::testing::numParameters);
    // As many changes as parameters, so a load that sent a value twice or skipped one would
    // miscount.
    EXPECT_EQ (std::count (events.begin(), events.end(), 'v'), brakkor::testing::numParameters);
}
