/*
 * Checks the smoothing of count rows, the test whether a path's storage is present, and the
 * bounded copy of text into a character array. The three groups share no state. Smoothing works in
 * place, so its tests go through Smoothed, which hands back a changed copy.
 */
#include "platform/qornfncs/QornFncs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <vector>

using namespace qornfncs;

namespace {
using Row = std::vector<uint32_t>;

// The row is taken by value, so the caller's counts stay as they were and can be smoothed again
// with another kernel.
Row Smoothed(Row row, int16_t points) {
    SmoothSpectrum(row, points);
    return row;
}
} // namespace

TEST(Smoothing, ThreeAndFivePointKernels) {
    struct Case {
        const char* what;
        Row in;
        int16_t points;
        Row out;
    };
    // The weights are 1 2 1 over 4 and 1 4 6 4 1 over 16. At the ends the sum is divided by the
    // weights that still have a channel: for {0, 9} that is 9/3 = 3 and 18/3 = 6.
    const Case cases[] = {
        {"3: spike", {0, 0, 100, 0, 0}, 3, {0, 25, 50, 25, 0}},
        {"5: spike", {0, 0, 0, 0, 160, 0, 0, 0, 0}, 5, {0, 0, 10, 40, 60, 40, 10, 0, 0}},
        {"3: halves to even, cut kernel at the ends", {2, 1, 0, 1, 2}, 3, {2, 1, 0, 1, 2}},
        {"3: 1.5 rounds to 2, 0.5 to 0", {0, 3, 0, 3, 0, 1, 0, 1, 0}, 3, {1, 2, 2, 2, 1, 0, 0, 0, 0}},
        {"5: ends renormalised", {110, 0, 0, 0, 0, 0, 150}, 5, {60, 29, 7, 0, 9, 40, 82}},
        {"3: one channel", {7}, 3, {7}},
        {"3: two channels", {0, 9}, 3, {3, 6}},
        {"5: two channels", {0, 10}, 5, {4, 6}},
        {"5: four channels", {16, 0, 0, 16}, 5, {9, 5, 5, 9}},
        {"flat stays flat", Row(50, 1234), 5, Row(50, 1234)},
        {"full scale does not overflow", Row(9, 0xFFFFFFFF), 3, Row(9, 0xFFFFFFFF)},
        {"other point counts change nothing", {0, 0, 100, 0, 0}, 4, {0, 0, 100, 0, 0}},
        {"zero points change nothing", {0, 0, 100, 0, 0}, 0, {0, 0, 100, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Smoothed(c.in, c.points), c.out) << c.what;
    EXPECT_EQ(Smoothed(Row{}, 5), Row{});
}

TEST(Smoothing, KeepsTheCountsOfAPeakAwayFromTheEnds) {
    // The ends are left empty because the cut kernels there do not keep the sum. Elsewhere only
    // rounding to whole counts changes it, hence the small tolerance.
    Row row(4096, 0);
    for (std::size_t i = 1900; i < 2200; ++i)
        row[i] = 1000 + static_cast<uint32_t>((i * 7919) % 997);
    const uint64_t before = std::accumulate(row.begin(), row.end(), uint64_t{0});
    for (const int16_t points : {int16_t{3}, int16_t{5}}) {
        const Row s = Smoothed(row, points);
        const uint64_t after = std::accumulate(s.begin(), s.end(), uint64_t{0});
        EXPECT_NEAR(static_cast<double>(after), static_cast<double>(before),
                    0.001 * static_cast<double>(before));
        EXPECT_EQ(s[1000], 0u);
    }
}

TEST(DriveCheck, AnswersForTheStorageThatHoldsThePath) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("probe.spe")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(CheckDrive(dir.path()));
    EXPECT_TRUE(CheckDrive(dir.path() + QStringLiteral("/")));
    EXPECT_TRUE(CheckDrive(file.fileName()));
    EXPECT_TRUE(CheckDrive(dir.filePath(QStringLiteral("DATA/not/yet/made")))) << "the drive is there";
    EXPECT_TRUE(CheckDrive(QDir::rootPath()));
    // An empty or relative path names no storage to ask about. A drive letter is no absolute path
    // on a Unix-like system.
    EXPECT_FALSE(CheckDrive(QString()));
    EXPECT_FALSE(CheckDrive(QStringLiteral("C:\\")));
    EXPECT_FALSE(CheckDrive(QStringLiteral("relative/DATA")));
}

TEST(StringCopyTest, CopiesTheTextAndItsNulCutToFit) {
    // The text has 11 characters, so its NUL lands at index 11 and index 12 is the first that must
    // keep its filler.
    std::array<char, 32> face;
    face.fill('x');
    StringCopy(face, "Courier New");
    EXPECT_STREQ(face.data(), "Courier New");
    EXPECT_EQ(face[12], 'x') << "nothing after the NUL is touched";

    std::array<char, 5> small;
    small.fill('x');
    StringCopy(small, "Courier New");
    EXPECT_STREQ(small.data(), "Cour");

    // With room for one character, the NUL takes precedence over the text.
    std::array<char, 1> one{'x'};
    StringCopy(one, "A");
    EXPECT_EQ(one[0], '\0');
    // An empty span has no room even for the NUL, so the call must write nothing.
    StringCopy(std::span<char>(), "A");
}
