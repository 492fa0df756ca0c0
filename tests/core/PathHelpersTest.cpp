/*
 * Checks the helpers that shorten, split and create paths, and those that work out how many files
 * fit on a drive. The string and arithmetic rules are pinned by fixed tables, while directory
 * creation, free space and drive lookup run against real temporary directories. Those results
 * depend on the machine, so the tests compare with what QStorageInfo reports, allow a tolerance or
 * skip. Tests built on VeltraTest also use its home directory and the program state reached
 * through S(), which the helpers read without being passed it.
 */
#include "core/PathHelpers.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ParamNames.h"
#include "tests/support/QtPrinting.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>

using testing_support::VeltraTest;

namespace {

struct PathCase {
    const char* path;
    const char* expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of PathCase. Without it a failing case would be shown as raw bytes instead of its path.
void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.path;
}

class AbbreviatePathTable : public ::testing::TestWithParam<PathCase> {};

TEST_P(AbbreviatePathTable, KeepsTheFirstLevelAndTheFileName) {
    EXPECT_EQ(core::AbbreviatePath(GetParam().path), GetParam().expected) << GetParam().path;
}

// What lies between the root and the last separator becomes "...", even a single short level, so
// "/DATA/A001.spe" gives "/.../A001.spe". In "/DATA/" the file name is empty and DATA itself is
// replaced, whereas in "/DATA" it is the file name and stays. A relative path keeps its first
// level instead of a root, and "DATA/" merely loses its separator.
INSTANTIATE_TEST_SUITE_P(Paths, AbbreviatePathTable,
                         ::testing::Values(PathCase{"/DATA/SPECTRA/A001.spe", "/.../A001.spe"},
                                           PathCase{"/DATA/A001.spe", "/.../A001.spe"},
                                           PathCase{"/A001.spe", "/A001.spe"}, PathCase{"/", "/"},
                                           PathCase{"//server/share/dir/A001.spe", "//server/.../A001.spe"},
                                           PathCase{"A001.spe", "A001.spe"}, PathCase{"/DATA/", "/.../"},
                                           PathCase{"/DATA", "/DATA"}, PathCase{"DATA/", "DATA"},
                                           PathCase{"home/u/x.spe", "home/.../x.spe"}),
                         testing_support::PrintedName());

// Under the home directory "~" stands where the drive stood; elsewhere the mount point that holds the path.
TEST_F(VeltraTest, AbbreviatedPathsKeepTheHomeDirectoryOrTheMountPoint) {
    // Cleaning drops a trailing separator, so that appending "/..." below gives exactly one.
    const QString h = QDir::cleanPath(home.path());
    const struct {
        QString path;
        QString expected;
    } cases[] = {
        {h + "/Veltra/DATA", "~/.../DATA"},
        {h + "/Veltra/DATA/A1.spe", "~/.../A1.spe"},
        {h + "/DATA", "~/DATA"},
        {h + "/Veltra/DATA/", "~/.../"},
        {h, "~"},
        {h + "/", "~"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::AbbreviatePath(c.path), c.expected) << c.path.toStdString();
    // A directory beside the home directory whose name begins like it is not in it.
    EXPECT_FALSE(core::AbbreviatePath(h + "x/DATA/A1.spe").startsWith("~"));

    // A caption as the save command and the recent files build it.
    const QString file = h + "/Veltra/DATA/A1.spe";
    // Abbreviating the directory alone and then adding the name keeps the last directory visible.
    // Passing the whole file path would give "~/.../A1.spe", without DATA.
    EXPECT_EQ(core::AbbreviatePath(core::GetDirectoryPart(file)) + "/" + core::GetFileNamePart(file),
              "~/.../DATA/A1.spe");

    // Any mounted file system other than the root (and not holding the home directory) shows its mount point.
    QString mount;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString root = QDir::cleanPath(volume.rootPath());
        // A mount point that holds the home directory is passed over because "~" could take its
        // place in the result. The last condition makes sure the path still resolves to this
        // volume, which fails if another file system is mounted over it.
        if (root != "/" && !h.startsWith(root + "/") && QDir(root).exists() &&
            QStorageInfo(root).rootPath() == volume.rootPath()) {
            mount = root;
            break;
        }
    }
    // The skip leaves the test here, so the home directory checks above have run in either case.
    if (mount.isEmpty())
        GTEST_SKIP() << "no file system is mounted beside the root";
    EXPECT_EQ(core::AbbreviatePath(mount + "/DATA/SPECTRA/A1.spe"), mount + "/.../A1.spe");
    EXPECT_EQ(core::AbbreviatePath(mount + "/DATA"), mount + "/DATA");
    EXPECT_EQ(core::AbbreviatePath(mount), mount);
}

TEST(PathParts, SplitAtTheLastSeparator) {
    EXPECT_EQ(core::GetDirectoryPart("/home/u/DATA/A001.spe"), "/home/u/DATA");
    EXPECT_EQ(core::GetFileNamePart("/home/u/DATA/A001.spe"), "A001.spe");
    // A file in the root and a bare name both give an empty directory part, so that part alone
    // can't tell them apart.
    EXPECT_EQ(core::GetDirectoryPart("/A001.spe"), "");
    EXPECT_EQ(core::GetFileNamePart("/A001.spe"), "A001.spe");
    EXPECT_EQ(core::GetFileNamePart("A001.spe"), "A001.spe");
    EXPECT_EQ(core::GetDirectoryPart("A001.spe"), "");
    EXPECT_EQ(core::GetFileNamePart("/home/u/DATA/"), "");
}

TEST_F(VeltraTest, DefaultDirectoriesLieInTheHomeDirectory) {
    EXPECT_EQ(core::DefaultDataDirectory(), home.path() + "/Veltra/DATA");
    EXPECT_EQ(core::DefaultSetupDirectory(), home.path() + "/Veltra/SETUP");
}

TEST(CreateDirectoryPath, CreatesEveryMissingLevel) {
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/DATA/2024/JAN";
    ASSERT_TRUE(core::CreateDirectoryPath(path));
    EXPECT_TRUE(QFileInfo(path).isDir());
    // Existing levels are fine, also with a trailing separator.
    EXPECT_TRUE(core::CreateDirectoryPath(path + "/"));
    EXPECT_TRUE(core::CreateDirectoryPath(tmp.path()));
}

TEST(CreateDirectoryPath, StopsAtALevelThatCannotBeCreated) {
    QTemporaryDir tmp;
    QFile blocker(tmp.path() + "/FILE");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A file counts as present, so the whole path counts as there when it is that file.
    EXPECT_TRUE(core::CreateDirectoryPath(tmp.path() + "/FILE"));
    // Below the file nothing can be created, and nothing further is tried.
    EXPECT_FALSE(core::CreateDirectoryPath(tmp.path() + "/FILE/SUB/DEEP"));
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/FILE/SUB"));
}

// The current directory belongs to the whole process, so it is put back before the temporary
// directory is removed. The order of the calls matters too: SINGLE must exist before "SINGLE/A/B"
// can succeed, while REL is missing and makes its path fail.
TEST(CreateDirectoryPath, NeverCreatesTheFirstLevel) {
    QTemporaryDir tmp;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(tmp.path()));
    EXPECT_TRUE(core::CreateDirectoryPath("SINGLE")); // a name alone is created
    EXPECT_FALSE(core::CreateDirectoryPath("REL/A/B"));
    EXPECT_TRUE(core::CreateDirectoryPath("SINGLE/A/B"));
    QDir::setCurrent(previous);
    // These checks use absolute paths because the current directory has already been restored.
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/REL"));
    EXPECT_TRUE(QFileInfo(tmp.path() + "/SINGLE/A/B").isDir());
}

struct FitCase {
    int64_t freeUnits;
    int64_t unitSize;
    int32_t bytesPerFile;
    int32_t expected;
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.bytesPerFile << " bytes into " << c.freeUnits << " units of " << c.unitSize;
}

class CountFilesFittingTable : public ::testing::TestWithParam<FitCase> {};

TEST_P(CountFilesFittingTable, EachFileTakesWholeUnits) {
    const FitCase& c = GetParam();
    EXPECT_EQ(core::CountFilesFitting({c.freeUnits, c.unitSize}, c.bytesPerFile), c.expected);
}

// The count is the free units divided by the units per file, both in whole numbers: 43008 bytes
// take 11 units, and 1000 / 11 gives 90. A unit size of zero yields 0 rather than a division by
// zero, and 2^40 free units are capped at the largest int32_t.
INSTANTIATE_TEST_SUITE_P(Space, CountFilesFittingTable,
                         ::testing::Values(FitCase{1000, 4096, 43008, 90},  // 10.5 units round up to 11
                                           FitCase{1000, 4096, 4096, 1000}, // exactly one unit
                                           FitCase{1000, 4096, 4097, 500},  // just above one unit
                                           FitCase{1000, 4096, 16384, 250}, FitCase{1000, 0, 16384, 0},
                                           FitCase{0, 4096, 16384, 0}, FitCase{1000, 4096, 1, 1000},
                                           FitCase{int64_t(1) << 40, 4096, 4096, 2147483647}),
                         testing_support::PrintedName());

TEST(CountFilesThatFit, ZeroBytesPerFileFitOnceWithoutAskingTheDrive) {
    EXPECT_EQ(core::CountFilesThatFit("/no/such/drive/at/all", 0), 1);
}

// Each file is sized at exactly four blocks, so the expected count is the number of free blocks
// divided by four, with no rounding up to consider.
TEST(CountFilesThatFit, MeasuresTheFreeSpaceOfTheDirectorysDrive) {
    QTemporaryDir tmp;
    const QStorageInfo storage(tmp.path());
    ASSERT_TRUE(storage.isValid());
    const int64_t unit = storage.blockSize();
    const int64_t before = storage.bytesAvailable() / unit / 4;
    // A file name in a directory that does not exist yet still lies on that drive.
    const int32_t fit = core::CountFilesThatFit(tmp.path() + "/NEW/A001.spe", int32_t(unit * 4));
    QStorageInfo after(tmp.path());
    const int64_t later = after.bytesAvailable() / unit / 4;
    // Other programs may write meanwhile: the answer lies between the two readings, give or take a little.
    const int64_t lo = std::min(before, later);
    const int64_t hi = std::max(before, later);
    // The slack is one percent in whole numbers, so a reading of 50000 accepts 49500 and one below
    // 100 allows none. Both bounds are capped because the answer is an int32_t.
    EXPECT_GE(fit, std::min<int64_t>(lo - lo / 100, 2147483647));
    EXPECT_LE(fit, std::min<int64_t>(hi + hi / 100, 2147483647));
    EXPECT_GT(fit, 0);
}

// The expected sizes are 2048 bytes plus 10 per channel, and the flag doubles the channel part.
// External TTL input counts the 4096 MCS channels alone (40960), window input adds the 1024 ADC
// channels (51200), and MCA mode counts just the ADC channels (10240).
TEST(EstimateSpectrumFileSize, CountsTheChannelsOfTheSpectraTheFileWillHold) {
    devlink::McaState s{};
    s.nMode = devlink::mode::Mcs;
    s.nMcsChannels = 4096;
    s.nAdcChannels = 1024;
    s.nMcsInputType = devlink::mcsinput::ExternalTtl;
    EXPECT_EQ(core::EstimateSpectrumFileSize(s, false), 2048 + 40960);
    s.nMcsInputType = devlink::mcsinput::Window;
    EXPECT_EQ(core::EstimateSpectrumFileSize(s, false), 2048 + 51200);
    EXPECT_EQ(core::EstimateSpectrumFileSize(s, true), 2048 + 102400);
    s.nMode = devlink::mode::Mca;
    EXPECT_EQ(core::EstimateSpectrumFileSize(s, false), 2048 + 10240);
    s.nMode = devlink::mode::Mcs;
    s.nMcsChannels = 16384;
    s.nAdcChannels = 16384;
    // The largest case here: (16384 + 16384) * 10 * 2 = 655360.
    EXPECT_EQ(core::EstimateSpectrumFileSize(s, true), 2048 + 655360);
}

TEST_F(VeltraTest, SpectrumFilesThatFitFollowTheLiveSetup) {
    QTemporaryDir tmp;
    // This is a reference, so the assignments change the live setup that CountSpectrumFilesThatFit
    // reads for itself.
    auto& spectrum = S().main.tSpectrum;
    spectrum.tMcaState.nMode = devlink::mode::Mcs;
    spectrum.tMcaState.nMcsInputType = devlink::mcsinput::InputRate;
    const int32_t withoutRejected = core::CountSpectrumFilesThatFit(tmp.path() + "/A.spe");
    spectrum.bRejectedSpectrumOn = true;
    const int32_t withRejected = core::CountSpectrumFilesThatFit(tmp.path() + "/A.spe");
    // Stops before the division below could divide by zero. The ratio is only near 2 because the
    // fixed 2048 bytes don't double and sizes round up to whole units.
    ASSERT_GT(withRejected, 0);
    // Twice the bytes per channel: about half as many files.
    EXPECT_NEAR(double(withoutRejected) / withRejected, 2.0, 0.1);
}

TEST(Drives, TheDriveOfAPathIsItsMountPoint) {
    QTemporaryDir tmp;
    // The path doesn't exist, so the drive has to be found from the part that does.
    const QString root = core::DriveRoot(tmp.path() + "/not/yet/there");
    EXPECT_FALSE(root.isEmpty());
    // A prefix check holds whether the temporary directory lies on the root file system or on a
    // mount of its own.
    EXPECT_TRUE(tmp.path().startsWith(root));
    EXPECT_TRUE(core::IsDriveReady(tmp.path()));
    const core::DriveType type = core::GetDriveType(tmp.path());
    EXPECT_TRUE(type == core::DriveType::Fixed || type == core::DriveType::Removable ||
                type == core::DriveType::Remote)
        << int(type);
}

} // namespace
