// Save as: the file dialog it sets up, the checks of the chosen file, the written spectrum file, and the
// recently used files, title and caption that follow a save.
#include "main_window/SaveCommands.h"
#include "tests/support/Fixtures.h"
#include "tests/support/QtPrinting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

namespace {

using main_window::SaveChosenFile;

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteOld(const QString& path) {
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the old file\r\n");
}

// Runs `write` with written files limited to a few kilobytes: the disk fills up while the file is written.
template <class F> auto WithFullDiskWhileWriting(F write) {
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    const auto result = write();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    return result;
}

class SaveStepsTest : public testing_support::VeltraTest {
protected:
    void SetUp() override {
        S().main.bUnsavedSpectrum = true;
        S().main.tSpectrum.lData[main_window::row::Mcs][7] = 1234;
    }
    QString PathOf(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QStringList Files() const {
        QStringList files = QDir(dir.path()).entryList(QDir::Files);
        files.sort();
        return files;
    }

    QTemporaryDir dir;
};

TEST_F(SaveStepsTest, DialogProposesTheFacilityCodeOnlyWhileInspectionIsPrompted) {
    S().main.sCurrentSpectrumFile = QStringLiteral("/data/A001");
    S().core.sFavoriteDataDirectory = QStringLiteral("/data/fav");
    struct Case {
        const char* facilityCode;
        bool promptInspection;
        const char* proposed;
    };
    for (const Case c :
         {Case{"FAC-7", true, "FAC-7"}, Case{"FAC-7", false, "/data/A001"}, Case{"", true, "/data/A001"}}) {
        S().main.tSpectrum.Inspection.sFacilityCode = QString::fromLatin1(c.facilityCode);
        S().core.bPromptInspectionInfo = c.promptInspection;
        const core::FileDialogRequest r = main_window::SaveDialogRequest();
        EXPECT_EQ(r.fileName, c.proposed) << c.facilityCode << " " << c.promptInspection;
        EXPECT_EQ(r.title, "Save spectrum as");
        EXPECT_EQ(r.initialDirectory, "/data/fav");
        EXPECT_EQ(r.filter, "Spectrum-File (*.spe)");
        EXPECT_EQ(r.defaultSuffix, "spe");
        EXPECT_TRUE(r.confirmOverwrite);
        EXPECT_FALSE(r.mustExist);
        EXPECT_FALSE(r.multiSelect);
    }
}

TEST_F(SaveStepsTest, SpectrumFileIsWrittenWhateverTheLetterCaseOfItsEnding) {
    for (const char* name : {"a.spe", "B.SPE", "c.Spe"}) {
        S().main.bUnsavedSpectrum = true;
        ASSERT_TRUE(SaveChosenFile(PathOf(name))) << name;
        EXPECT_TRUE(ReadAll(PathOf(name)).startsWith("$APPLICATION_ID:\r\n")) << name;
        EXPECT_FALSE(S().main.bUnsavedSpectrum);
        EXPECT_EQ(S().main.sCurrentSpectrumFile, PathOf(name).chopped(4));
    }
    EXPECT_EQ(Files(), (QStringList{"B.SPE", "a.spe", "c.Spe"}));
    EXPECT_TRUE(seams.messages.empty());
}

TEST_F(SaveStepsTest, ReadOnlyTargetIsRefusedAndKept) {
    const QString path = PathOf("old.spe");
    WriteOld(path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    S().main.sCurrentSpectrumFile = QStringLiteral("before");
    seams.ExpectMessage(QStringLiteral("Cannot save the file!\r\rThe file is read only."));
    EXPECT_FALSE(SaveChosenFile(path));
    EXPECT_EQ(seams.messages.back().icon, core::Icon::Exclamation);
    EXPECT_EQ(seams.messages.back().helpContext, 0);
    EXPECT_EQ(seams.WarningSounds(), 0);
    EXPECT_EQ(ReadAll(path), "the old file\r\n");
    EXPECT_EQ(S().main.sCurrentSpectrumFile, "before") << "a refused name is not proposed again";
    EXPECT_TRUE(S().main.bUnsavedSpectrum);
    EXPECT_EQ(Files(), QStringList{"old.spe"});
}

TEST_F(SaveStepsTest, FullDiskIsRefusedBeforeWriting) {
    // The process file system never has room: the free-space check refuses it before anything is written.
    const QString path = QStringLiteral("/proc/veltra-save-test.spe");
    seams.ExpectMessage(QStringLiteral("Cannot save the spectrum.\r\rThe disk is full!"));
    EXPECT_FALSE(SaveChosenFile(path));
    EXPECT_EQ(seams.messages.back().icon, core::Icon::Exclamation);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(S().main.sCurrentSpectrumFile, "/proc/veltra-save-test") << "the name is proposed again";
    EXPECT_TRUE(S().main.bUnsavedSpectrum);
}

TEST_F(SaveStepsTest, DiskFillingUpWhileWritingKeepsTheOldFileAndSaysSo) {
    S().main.tSpectrum.tMcaState.nMcsChannels = 16384;
    const QString path = PathOf("old.spe");
    WriteOld(path);
    seams.ExpectMessage(QStringLiteral("Cannot save the spectrum.\r\rThe file could not be written."));
    EXPECT_FALSE(WithFullDiskWhileWriting([&] { return SaveChosenFile(path); }));
    EXPECT_EQ(ReadAll(path), "the old file\r\n");
    EXPECT_EQ(Files(), QStringList{"old.spe"});
    EXPECT_TRUE(S().main.bUnsavedSpectrum);
}

TEST_F(SaveStepsTest, NameWithAnotherEndingWritesNothingAndSaysWhy) {
    seams.ExpectMessage(QStringLiteral("Cannot save the file!\r\rA spectrum file name ends in \".spe\"."));
    EXPECT_FALSE(SaveChosenFile(PathOf("notes.txt")));
    EXPECT_TRUE(Files().isEmpty());
    EXPECT_EQ(S().main.sCurrentSpectrumFile, PathOf("notes"));
    EXPECT_TRUE(S().main.bUnsavedSpectrum);
}

TEST_F(SaveStepsTest, RemarksArePromptedUnlessSwitchedOffOrAskedAlready) {
    struct Case {
        bool prompt;
        bool skip;
        bool due;
        const char* remark2After;
    };
    for (const Case c : {Case{true, false, true, "last"}, Case{true, true, false, "last"},
                         Case{false, false, false, ""}, Case{false, true, false, ""}}) {
        S().core.bPromptForRemarks = c.prompt;
        S().main.bSkipRemarksPrompt = c.skip;
        S().main.tSpectrum.sRemark1 = QStringLiteral("main");
        S().main.tSpectrum.sRemark2 = QStringLiteral("last");
        EXPECT_EQ(main_window::RemarksPromptDue(), c.due) << c.prompt << c.skip;
        EXPECT_FALSE(S().main.bSkipRemarksPrompt);
        EXPECT_EQ(S().main.tSpectrum.sRemark1, "main");
        EXPECT_EQ(S().main.tSpectrum.sRemark2, c.remark2After) << c.prompt << c.skip;
    }
}

TEST(RecentFiles, SavedOrOpenedFileGoesOnTop) {
    using Files = std::array<QString, 4>;
    struct Case {
        Files before;
        QString path;
        bool changed;
        Files after;
    };
    const Case cases[] = {
        {{"a", "b", "c", "d"}, "a", false, {"a", "b", "c", "d"}},
        {{"a", "b", "c", "d"}, "b", true, {"b", "a", "c", "d"}},
        {{"a", "b", "c", "d"}, "c", true, {"c", "a", "b", "d"}},
        {{"a", "b", "c", "d"}, "d", true, {"d", "a", "b", "c"}},
        {{"a", "b", "c", "d"}, "e", true, {"e", "a", "b", "c"}},
        {{"a", "b", "c", "d"}, "A", true, {"A", "a", "b", "c"}},
        {{"", "", "", ""}, "a", true, {"a", "", "", ""}},
        {{"a", "", "", ""}, "b", true, {"b", "a", "", ""}},
        {{"a", "", "c", ""}, "b", true, {"b", "a", "", "c"}},
    };
    for (const Case& c : cases) {
        Files files = c.before;
        EXPECT_EQ(main_window::PutOnTopOfRecentFiles(files, c.path), c.changed) << c.path.toStdString();
        EXPECT_EQ(files, c.after) << c.path.toStdString();
    }
}

TEST(SaveCaption, FollowsTheScreenAndStaysOnTheLiveScreen) {
    EXPECT_EQ(main_window::SpectrumTitleOfFile("/home/ins/Veltra/DATA/A001.spe"), " [/.../DATA/A001.spe]");
    EXPECT_EQ(main_window::CaptionAfterSave(" [t]", " (Rejected spectrum)", true, true),
              "Veltra (I) [t] - Evaluation screen (Rejected spectrum)");
    EXPECT_EQ(main_window::CaptionAfterSave(" [t]", "", false, false), "Veltra (I) [t] - Acquire screen");
    EXPECT_EQ(main_window::CaptionAfterSave(" [t]", "", false, true), std::nullopt);
}

} // namespace
