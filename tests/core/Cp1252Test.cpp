/*
 * Checks the conversion between Unicode text and Windows-1252 bytes, first on whole byte arrays,
 * then on lines, devices and files. Decoding must lose no byte, while encoding may replace a
 * character that has no byte with a question mark. Writers end each line with CR LF, and readers
 * accept CR, LF or both. The file test compares the raw bytes on disk before reading the lines
 * back, so matching errors in writer and reader can't cancel out.
 */
#include "core/Cp1252.h"
#include "tests/support/QtPrinting.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Windows-1252 leaves a few bytes such as 0x81 undefined; they too must decode to one character
// each and come back unchanged.
TEST(Cp1252, EveryByteSurvivesADecodeAndEncode) {
    QByteArray all;
    for (int b = 0; b < 256; ++b) {
        all.append(static_cast<char>(b));
    }
    const QString text = core::FromCp1252(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(core::ToCp1252(text), all);
}

TEST(Cp1252, MapsTheHighRangeToItsCharacters) {
    EXPECT_EQ(core::FromCp1252("\x80"), QString(QChar(0x20AC)));
    EXPECT_EQ(core::FromCp1252("\x93\x94"), QString::fromUtf8("\u201C\u201D"));
    EXPECT_EQ(core::FromCp1252("\x9F"), QString(QChar(0x0178)));
    EXPECT_EQ(core::FromCp1252("\xB5\xE4\xFF"), QString::fromUtf8("µäÿ"));
    EXPECT_EQ(core::ToCp1252(QString::fromUtf8("€ 5 µs – Ä")), QByteArray("\x80 5 \xB5s \x96 \xC4"));
}

TEST(Cp1252, CharactersWithoutAByteBecomeQuestionMarks) {
    EXPECT_EQ(core::ToCp1252(QString::fromUtf8("a\u4E2Db")), "a?b");
    EXPECT_EQ(core::ToCp1252(QString(QChar(0x0080))), "?"); // 0x80 is the euro sign, not this control
    // One character outside the basic plane is one "?", not two.
    EXPECT_EQ(core::ToCp1252(QString::fromUtf8("x\U0001F600y")), "x?y");
}

TEST(Cp1252, LinesAreWrittenWithCrLfAndReadWithAnyLineEnd) {
    EXPECT_EQ(core::JoinCp1252Lines({"$DATA:", QString::fromUtf8("0 4095 µ"), ""}),
              QByteArray("$DATA:\r\n0 4095 \xB5\r\n\r\n"));
    EXPECT_EQ(core::SplitCp1252Lines("a\r\nb\nc\rd"), QStringList({"a", "b", "c", "d"}));
    // A line end closes a line and opens no new one, so two line ends give two lines, not three.
    EXPECT_EQ(core::SplitCp1252Lines("a\r\n\r\n"), QStringList({"a", ""}));
    EXPECT_EQ(core::SplitCp1252Lines(""), QStringList());
    EXPECT_EQ(core::SplitCp1252Lines("\xE4"), QStringList({QString::fromUtf8("ä")}));
}

TEST(Cp1252, ReadsLineByLineFromADevice) {
    // After "third" the lone CR ends that line, and the CR LF behind it ends an empty one.
    QByteArray data("first\r\nsecond\nthird\r\r\nlast");
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    QStringList lines;
    QString line;
    while (core::ReadCp1252Line(buffer, line)) {
        lines.append(line);
    }
    EXPECT_EQ(lines, QStringList({"first", "second", "third", "", "last"}));
}

TEST(Cp1252, FilesRoundTripWithCrLfOnDisk) {
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/t.spe";
    const QStringList lines = {"$SPEC_REM:", QString::fromUtf8("Prüfung € 5"), "0 1"};
    ASSERT_TRUE(core::WriteCp1252File(path, lines));
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // The literal is split because a hex escape takes in every hex digit after it and would
    // swallow the f.
    EXPECT_EQ(raw.readAll(), QByteArray("$SPEC_REM:\r\nPr\xFC"
                                        "fung \x80 5\r\n0 1\r\n"));
    QStringList back;
    ASSERT_TRUE(core::ReadCp1252File(path, back));
    EXPECT_EQ(back, lines);

    QBuffer out;
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_TRUE(core::WriteCp1252Line(out, QString::fromUtf8("ä")));
    EXPECT_EQ(out.data(), QByteArray("\xE4\r\n"));

    QStringList none;
    EXPECT_FALSE(core::ReadCp1252File(tmp.path() + "/missing.spe", none));
    EXPECT_FALSE(core::WriteCp1252File(tmp.path() + "/no/such/dir/x.spe", lines));
}

} // namespace
