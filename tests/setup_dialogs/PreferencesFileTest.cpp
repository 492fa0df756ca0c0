// Preferences files: what the writer puts into each of the 23 lines, and which files the reader accepts.
#include "setup_dialogs/PreferencesFile.h"

#include "core/Cp1252.h"
#include "core/ProgramState.h"
#include "core/ToolbarLayout.h"
#include "tests/support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

using setup_dialogs::ComposePreferencesFile;
using setup_dialogs::LayoutLine;
using setup_dialogs::ParsePreferencesFile;
using setup_dialogs::PreferenceEntries;

// With its closing blank this text is 50 characters long. The version follows it, so "3" makes a
// line of 51 and "03" one of 52; both are accepted below, while 50 and 53 characters are refused.
const QString kHeader = QStringLiteral("Customized preferences for Veltra(I) file version ");

// A valid version-3 file, line by line (index 0 is line 1).
QStringList ValidLines() {
    // Position alone gives a line its meaning, so an entry inserted or dropped here shifts the
    // ones after it. The list has to stay acceptable as it stands: a refusing row below proves its
    // point only if its one change is the sole fault.
    return {kHeader + "3",
            "1",            // autosave on
            "0",            // numbering
            "/data/auto",   // autosave directory
            "XY",           // file-name begin
            "00042",        // file number
            "1",            // grayscale
            "2",            // pixels
            "1",            // toolbar visible
            "64  0  0 FF ", // layout 100, 0, 0, 255
            "/data/fav",    // data
            "/setup/fav",   // setup
            "/data/rep",    // repeat
            "0",            // guided mode
            "1",            // inspection prompt
            "5",            // 5 points
            "1",
            "0",
            "1",
            "1", // open options
            "0",
            "1",
            "1"}; // save options
}

QByteArray FileOf(const QStringList& lines) {
    return core::JoinCp1252Lines(lines);
}

TEST(PreferencesFile, LineTenHoldsEachByteInTwoHexPlacesAndABlank) {
    // The length 4 must be given because the bytes hold zeros; taken from the pointer alone, the
    // array would end after 0x64.
    EXPECT_EQ(LayoutLine(QByteArray("\x64\x00\x00\xFF", 4)), "64  0  0 FF ");
    // A value below 16 is padded with a blank, not a zero: 0x0A becomes " A " and 0x10 becomes "10
    // ".
    EXPECT_EQ(LayoutLine(QByteArray("\x0A\x10", 2)), " A 10 ");
    EXPECT_EQ(LayoutLine(QByteArray()), "");
}

TEST(PreferencesFile, EveryLineIsWrittenFromItsEntry) {
    PreferenceEntries e;
    e.autosaveOn = true;
    e.createMode = 1;
    e.autosaveDirectory = "/a, b/auto";
    e.filenameBegin = "Q1";
    e.filenameCount = "00007";
    e.colorOption = 1;
    e.graphType = 1;
    e.toolbarVisible = false;
    e.toolbarLayout = QByteArray("\x01\xFE", 2);
    e.dataDirectory = "/d";
    e.setupDirectory = "/s";
    e.repeatDirectory = "/r";
    e.guidedMode = true;
    e.inspectionInfo = false;
    e.smoothPoints = 3;
    e.openOptions = {true, false, false, true};
    e.saveOptions = {false, true, false};
    const QByteArray bytes = ComposePreferencesFile(e);
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    // The last line is ended like the others, so 23 lines carry 23 line ends, and splitting them
    // gives no empty 24th entry.
    EXPECT_EQ(bytes.count("\r\n"), 23);
    EXPECT_EQ(core::SplitCp1252Lines(bytes),
              (QStringList{"Customized preferences for Veltra(I) file version 3",
                           "1",
                           "1",
                           "/a, b/auto",
                           "Q1",
                           "00007",
                           "1",
                           "1",
                           "0",
                           " 1 FE ",
                           "/d",
                           "/s",
                           "/r",
                           "1",
                           "0",
                           "3",
                           "1",
                           "0",
                           "0",
                           "1",
                           "0",
                           "1",
                           "0"}));
}

// The dialog's defaults with the default layout of 32 items.
TEST(PreferencesFile, TheDefaultEntriesGiveTwentyThreeLinesWithALayoutLineOf384Characters) {
    core::ScopedProgramState state;
    // This fills the default layout and its length in the program state, so it has to run before
    // the two are read below.
    core::SetDefaultToolbarLayout();
    const auto& layout = core::State().core.byDefaultToolbarLayout;
    PreferenceEntries e;
    e.autosaveDirectory = "/home/x/Veltra/DATA";
    e.filenameBegin = "ABC";
    e.filenameCount = "00000";
    e.toolbarLayout = QByteArray(reinterpret_cast<const char*>(layout.data()),
                                 core::State().core.lDefaultToolbarLayoutLength);
    e.guidedMode = e.inspectionInfo = true;
    e.openOptions = {true, true, true, true};
    e.saveOptions = {true, true, false};
    const QStringList lines = core::SplitCp1252Lines(ComposePreferencesFile(e));
    ASSERT_EQ(lines.size(), 23);
    // The 32 items take 4 bytes each, which makes 128 bytes, and at three characters a byte 384
    // characters.
    EXPECT_EQ(lines[9].size(), 384);
    EXPECT_TRUE(lines[9].startsWith("64  0  0  0 65  0  0  0 ")) << "100 for the first button, little-endian";
    // A separator is the entry -1, whose four bytes are all FF.
    EXPECT_TRUE(lines[9].contains("FF FF FF FF ")) << "a separator";
}

TEST(PreferencesFile, WhatIsWrittenIsReadBack) {
    PreferenceEntries e;
    e.autosaveOn = true;
    e.createMode = 1;
    e.autosaveDirectory = "/mnt/a,b,c/Auto Save";
    e.filenameBegin = "R2D";
    e.filenameCount = "99999";
    e.colorOption = 1;
    e.graphType = 2;
    e.toolbarVisible = true;
    // The layout is filled to its limit. Since 37 is odd, the values repeat only after 256 steps:
    // 0, 37, 74, 111, 148 and so on, with 259 wrapping to 3 at b = 7. One-digit bytes and bytes
    // above 0x7F both occur, and a lost or shifted byte would show.
    for (int b = 0; b < setup_dialogs::kPreferencesLayoutMax; ++b)
        e.toolbarLayout.append(static_cast<char>((b * 37) & 0xFF));
    e.dataDirectory = "/data, one";
    e.setupDirectory = "/setup;two";
    e.repeatDirectory = "/r\u00e9p\u00e9t"; // Windows-1252 letters
    e.guidedMode = false;
    e.inspectionInfo = true;
    e.smoothPoints = 5;
    e.openOptions = {false, true, false, true};
    e.saveOptions = {true, false, true};
    const std::optional<setup_dialogs::PreferencesFileContent> read =
        ParsePreferencesFile(ComposePreferencesFile(e));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->version, 3);
    EXPECT_TRUE(read->HasLayout());
    // The entries are compared as a whole. A field added to them is proved here only if it is set
    // above to a value other than its default.
    EXPECT_EQ(read->entries, e);
}

// Each row changes the valid file in one place. Faulty files give nothing; accepted ones are checked by
// `check`.
TEST(PreferencesFile, TheReaderAcceptsOrRefusesAWholeFile) {
    struct Row {
        const char* what;
        std::function<void(QStringList&)> change;
        bool accepted;
        // Refusing rows leave this out. An empty std::function tests as false, which the loop uses
        // to skip the call.
        std::function<void(const setup_dialogs::PreferencesFileContent&)> check = {};
    };
    const auto line = [](int number, QString text) {
        // The inner lambda holds number and text by value because it is kept in the table and runs
        // after `line` has returned. Rows count lines from 1, the list from 0.
        return [number, text](QStringList& l) { l[number - 1] = text; };
    };
    const auto groups = [](int n) {
        QString text;
        for (int i = 0; i < n; ++i)
            text += "7F ";
        return text;
    };
    // Limits stand in pairs, one value inside and one outside: 1.4 counts as 1 and is accepted,
    // 1.5 rounds to 2 and is refused; 200 groups pass, 201 do not. 65537 would turn into 1 if cut
    // to 16 bits, so its refusal shows that the whole number is judged.
    const std::vector<Row> rows = {
        {"header of 50 characters", line(1, kHeader), false},
        {"header of 53 characters", line(1, kHeader + "003"), false},
        {"version 4", line(1, kHeader + "4"), false},
        {"header in other letters", line(1, "customized preferences for Veltra(I) file version 3"), false},
        {"2 in line 2", line(2, "2"), false},
        {"1.5 in line 2 rounds to 2", line(2, "1.5"), false},
        {"3 in line 3", line(3, "3"), false},
        {"100000 in line 6", line(6, "100000"), false},
        {"-1 in line 6", line(6, "-1"), false},
        {"2 in line 7", line(7, "2"), false},
        {"3 in line 8", line(8, "3"), false},
        {"beyond 16 bits in line 9", line(9, "65537"), false},
        {"4 in line 16", line(16, "4"), false},
        {"2 in line 23", line(23, "2"), false},
        {"22 lines", [](QStringList& l) { l.removeLast(); }, false},
        {"201 groups", line(10, groups(201)), false},
        {"a / in line 5", line(5, "A/B"), false},
        {"a \\ in line 5", line(5, "\\"), false},
        {"a blank in line 5", line(5, "A B"), false},
        {"a header ending in 03", line(1, kHeader + "03"), true,
         [](const auto& c) {
             EXPECT_EQ(c.version, 3);
             EXPECT_EQ(c.entries.toolbarLayout, QByteArray("\x64\x00\x00\xFF", 4));
         }},
        {"version 2: line 10 is not looked at",
         [](QStringList& l) {
             l[0] = kHeader + "2";
             // This is longer than the 600 characters of 200 groups and holds no hex pairs at its
             // start, so a version 3 file would fail on it.
             l[9] = "not a layout at all, and far too long " + QString(700, 'x');
         },
         true,
         [](const auto& c) {
             EXPECT_EQ(c.version, 2);
             EXPECT_FALSE(c.HasLayout());
             EXPECT_EQ(c.entries.dataDirectory, "/data/fav");
         }},
        {"1.4 in line 2 counts as 1", line(2, "1.4"), true,
         [](const auto& c) { EXPECT_TRUE(c.entries.autosaveOn); }},
        {"an empty line 2 counts as 0", line(2, ""), true,
         [](const auto& c) { EXPECT_FALSE(c.entries.autosaveOn); }},
        {"blanks inside a number are skipped", line(6, " 4 2"), true,
         [](const auto& c) { EXPECT_EQ(c.entries.filenameCount, "00042"); }},
        {"200 groups", line(10, groups(200)), true,
         [](const auto& c) { EXPECT_EQ(c.entries.toolbarLayout, QByteArray(200, '\x7F')); }},
        {"a last group of two characters, blanks and small letters", line(10, "ff  a 1b"), true,
         [](const auto& c) { EXPECT_EQ(c.entries.toolbarLayout, QByteArray("\xFF\x0A\x1B", 3)); }},
        {"a lone last character is no group", line(10, "ff 1"), true,
         [](const auto& c) { EXPECT_EQ(c.entries.toolbarLayout, QByteArray("\xFF", 1)); }},
        {"an empty layout", line(10, ""), true,
         [](const auto& c) { EXPECT_TRUE(c.entries.toolbarLayout.isEmpty()); }},
        {"a 24th line", [](QStringList& l) { l << "anything"; }, true,
         [](const auto& c) {
             EXPECT_EQ(c.entries.saveOptions, (std::array<bool, 3>{false, true, true}));
         }},
        {"four characters in line 5", line(5, "ABCD"), true,
         [](const auto& c) { EXPECT_EQ(c.entries.filenameBegin, "ABCD"); }},
        {"texts with commas", line(11, "/a,b, c"), true,
         [](const auto& c) { EXPECT_EQ(c.entries.dataDirectory, "/a,b, c"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts from a fresh copy, so changes do not add up from row to row.
        QStringList lines = ValidLines();
        row.change(lines);
        const auto content = ParsePreferencesFile(FileOf(lines));
        // A wrong verdict ends the whole test here, and the rows after it are not run.
        ASSERT_EQ(content.has_value(), row.accepted);
        if (content && row.check)
            row.check(*content);
    }
}

TEST(PreferencesFile, TheValidFileGivesItsEntries) {
    const auto content = ParsePreferencesFile(FileOf(ValidLines()));
    ASSERT_TRUE(content);
    // The layout, the data directory and the save options are left out here because rows of the
    // table above check them.
    const PreferenceEntries& e = content->entries;
    EXPECT_TRUE(e.autosaveOn);
    EXPECT_EQ(e.createMode, 0);
    EXPECT_EQ(e.autosaveDirectory, "/data/auto");
    EXPECT_EQ(e.filenameBegin, "XY");
    EXPECT_EQ(e.filenameCount, "00042");
    EXPECT_EQ(e.colorOption, 1);
    EXPECT_EQ(e.graphType, 2);
    EXPECT_TRUE(e.toolbarVisible);
    EXPECT_EQ(e.setupDirectory, "/setup/fav");
    EXPECT_EQ(e.repeatDirectory, "/data/rep");
    EXPECT_FALSE(e.guidedMode);
    EXPECT_TRUE(e.inspectionInfo);
    EXPECT_EQ(e.smoothPoints, 5);
    EXPECT_EQ(e.openOptions, (std::array<bool, 4>{true, false, true, true}));
}

// Nothing is added to the base fixture; the class gives the test below its suite name.
class PreferencesFileOnDisk : public testing_support::VeltraTest {};

// Saving over an existing file replaces it whole, or, when it cannot be written, leaves it as it was.
TEST_F(PreferencesFileOnDisk, SavingReplacesAFileWholeOrNotAtAll) {
    QTemporaryDir dir;
    const QString path = dir.filePath("set.p07");
    PreferenceEntries e;
    e.filenameCount = "00001";
    ASSERT_TRUE(setup_dialogs::SavePreferencesFile(path, e));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), ComposePreferencesFile(e));
    file.close();
    // The result is tested first because the next line loads again and dereferences without a
    // check.
    ASSERT_TRUE(setup_dialogs::LoadPreferencesFile(path));
    EXPECT_EQ(setup_dialogs::LoadPreferencesFile(path)->entries.filenameCount, "00001");

    // The parent directory does not exist, so there is nowhere to write. Saving reports this by
    // its result and leaves no file that could be loaded.
    EXPECT_FALSE(setup_dialogs::SavePreferencesFile(dir.filePath("missing/set.p07"), e));
    EXPECT_FALSE(setup_dialogs::LoadPreferencesFile(dir.filePath("missing/set.p07")));
}

} // namespace
