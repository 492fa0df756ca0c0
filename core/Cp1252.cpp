/*
 * Converts between QString and Windows-1252 bytes through one table that serves both directions,
 * and builds line and file handling on top. Encoding searches the table, decoding indexes it. The
 * file functions work on a complete buffer, while ReadCp1252Line takes characters one at a time
 * from a device; both apply the same rules for line ends.
 */
#include "core/Cp1252.h"

#include <QFile>
#include <QIODevice>

#include <array>

namespace core {
namespace {

// Bytes 0x80..0x9F; the rest of the code page is Latin-1. The five bytes that the code page leaves undefined
// stand for the C1 control of the same number, so that they survive a read and a write unchanged.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// ASCII and 0xA0 to 0xFF keep their number. Other characters are searched in the table, where the
// index gives the byte: U+20AC at index 0 becomes 0x80, U+0178 at index 31 becomes 0x9F.
char EncodeChar(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<char>(c);
    }
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == c) {
            return static_cast<char>(0x80 + i);
        }
    }
    return '?';
}

char16_t DecodeByte(unsigned char b) {
    return (b >= 0x80 && b < 0xA0) ? kHighControls[b - 0x80] : char16_t{b};
}

} // namespace

// EncodeChar answers "?" both for a real question mark and for a character without a byte, so the
// question mark is tested separately.
bool HasCp1252Byte(QChar c) {
    // Half of a character outside the basic plane has none.
    return !c.isSurrogate() && (c == QLatin1Char('?') || EncodeChar(c.unicode()) != '?');
}

QByteArray ToCp1252(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    // One "?" per character, also for one outside the basic plane that takes two UTF-16 units.
    for (const char32_t c : text.toUcs4()) {
        out.append(EncodeChar(c));
    }
    return out;
}

QString FromCp1252(QByteArrayView bytes) {
    QString out;
    out.reserve(bytes.size());
    for (const char b : bytes) {
        out.append(QChar(DecodeByte(static_cast<unsigned char>(b))));
    }
    return out;
}

QByteArray JoinCp1252Lines(const QStringList& lines) {
    QByteArray out;
    for (const QString& line : lines) {
        out.append(ToCp1252(line));
        out.append("\r\n");
    }
    return out;
}

QStringList SplitCp1252Lines(QByteArrayView bytes) {
    QStringList lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines.append(FromCp1252(bytes.sliced(start, i - start)));
            // CR LF is stepped over as one end, or each would add an empty line: "a\r\n\r\nb"
            // gives "a", "" and "b".
            i += (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < bytes.size()) {
        lines.append(FromCp1252(bytes.sliced(start)));
    }
    return lines;
}

bool WriteCp1252Line(QIODevice& device, const QString& line) {
    const QByteArray bytes = ToCp1252(line) + "\r\n";
    return device.write(bytes) == bytes.size();
}

bool ReadCp1252Line(QIODevice& device, QString& line) {
    QByteArray bytes;
    char c = 0;
    bool any = false;
    while (device.getChar(&c)) {
        // A bare line end counts as data too, so an empty line returns true and differs from the
        // end of the data.
        any = true;
        if (c == '\n') {
            break;
        }
        if (c == '\r') {
            char next = 0;
            // Peeking leaves a character other than LF in the device, where it begins the next
            // line.
            if (device.peek(&next, 1) == 1 && next == '\n') {
                device.skip(1);
            }
            break;
        }
        bytes.append(c);
    }
    if (!any) {
        return false;
    }
    line = FromCp1252(bytes);
    return true;
}

bool ReadCp1252File(const QString& path, QStringList& lines) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    lines = SplitCp1252Lines(file.readAll());
    // readAll has no failure result of its own, so the error is asked here; `lines` may by then
    // hold part of the file.
    return file.error() == QFileDevice::NoError;
}

bool WriteCp1252File(const QString& path, const QStringList& lines) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const QByteArray bytes = JoinCp1252Lines(lines);
    if (file.write(bytes) != bytes.size()) {
        return false;
    }
    // The write may have reached only QFile's buffer; flushing brings a later failure into the
    // result.
    return file.flush();
}

} // namespace core
