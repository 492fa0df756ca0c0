/*
 * Converts the preference entries to the bytes of a preferences file and back, and checks the
 * directories typed for them. Saving goes from ComposePreferencesFile through a QSaveFile; loading
 * reads all bytes first and hands them to ParsePreferencesFile. The two sides agree only by line
 * position, so the order of the composed list and the line numbers in the parser must change
 * together. Numeric lines all pass through LeadingNumber and WholeNumber, which read leniently,
 * and Choice or a range check then refuses values that do not belong. Directories are loaded
 * unchecked; CheckDirectoryBox is a separate step.
 */
#include "setup_dialogs/PreferencesFile.h"

#include "core/Cp1252.h"
#include "core/PathHelpers.h"
#include "core/Rounding.h"
#include "core/TextHelpers.h"
#include "setup_dialogs/CharacterRules.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <cmath>
#include <limits>
#include <utility>

namespace setup_dialogs {

namespace {

// Ends in a blank, so the version number can be appended directly and the parser can cut it off by
// length.
const QString kHeader = QStringLiteral("Customized preferences for Veltra(I) file version ");

QString Flag(bool checked) {
    return checked ? QStringLiteral("1") : QStringLiteral("0");
}

bool IsBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool IsDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The decimal number a line starts with, blanks anywhere skipped: a sign, digits, a "." and digits, an
// exponent "E" or "D" with its sign and digits. 0 when the line starts with none.
double LeadingNumber(const QString& line) {
    QString text;
    for (const QChar c : line)
        if (!IsBlank(c))
            text.append(c);
    qsizetype i = 0;
    // Moves i past a run of digits and returns how many there were, so the caller can tell "no
    // digits" from "some".
    const auto digits = [&] {
        const qsizetype start = i;
        while (i < text.size() && IsDigit(text[i]))
            ++i;
        return i - start;
    };
    QString number;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    qsizetype mantissa = digits();
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        ++i;
        mantissa += digits();
    }
    // Text without digits, such as an empty line, "+" or ".", counts as 0 and not as a fault. An
    // empty flag line therefore reads as false.
    if (mantissa == 0)
        return 0;
    qsizetype end = i;
    if (i < text.size() && QStringLiteral("EeDd").contains(text[i])) {
        ++i;
        if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
            ++i;
        // The exponent is taken only when digits follow it: "3E" reads as 3, "1D2" as 100.
        if (digits() > 0)
            end = i;
    }
    QString taken = text.left(end);
    taken.replace(QLatin1Char('D'), QLatin1Char('E')).replace(QLatin1Char('d'), QLatin1Char('E'));
    bool ok = false;
    const double value = taken.toDouble(&ok);
    // A number too large for a double becomes infinity, which WholeNumber refuses as not finite.
    return ok ? value : std::numeric_limits<double>::infinity();
}

// The whole number of a numeric line; nullopt beyond the range of the variable that takes it.
std::optional<int64_t> WholeNumber(const QString& line, int64_t min, int64_t max) {
    const double value = LeadingNumber(line);
    // Checked before rounding, so that a huge value never reaches the conversion to int64_t. The
    // half on each side leaves room for values that still round into the range.
    if (!std::isfinite(value) || value < double(min) - 0.5 || value > double(max) + 0.5)
        return std::nullopt;
    const int64_t rounded = core::RoundHalfEven(value);
    // Needed as well: with a maximum of 32767, the value 32767.5 passes the first check but rounds
    // to the even 32768.
    if (rounded < min || rounded > max)
        return std::nullopt;
    return rounded;
}

// A 16-bit line that must hold one of the accepted values.
std::optional<int16_t> Choice(const QString& line, std::initializer_list<int16_t> accepted) {
    // The line is rounded before it is compared, so with 0, 3 and 5 accepted "2.6" counts as 3,
    // while "4" is refused.
    const std::optional<int64_t> n =
        WholeNumber(line, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max());
    if (!n)
        return std::nullopt;
    for (const int16_t value : accepted)
        if (*n == value)
            return value;
    return std::nullopt;
}

std::optional<bool> FlagLine(const QString& line) {
    const std::optional<int16_t> n = Choice(line, {0, 1});
    return n ? std::optional<bool>(*n == 1) : std::nullopt;
}

int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// Line 10 of version 3: groups of three characters, each group's first two (blanks ignored) one byte in
// hexadecimal; a group counts while its first character stands before the line's last one.
std::optional<QByteArray> LayoutOfLine(const QString& line) {
    QByteArray layout;
    // The signed size makes an empty line end the loop at once, giving an empty layout. "64  0  0
    // FF " has 12 characters, so groups start at 0, 3, 6 and 9 and give 100, 0, 0, 255; the result
    // is the same if the final blank is missing.
    for (qsizetype start = 0; start < line.size() - 1; start += 3) {
        // Refuses the line only when another group follows a full layout; exactly
        // kPreferencesLayoutMax bytes are accepted.
        if (layout.size() == kPreferencesLayoutMax)
            return std::nullopt;
        int value = 0;
        for (const QChar c : line.mid(start, 2)) {
            if (IsBlank(c))
                continue;
            const int digit = HexDigit(c);
            // A character that is no hexadecimal digit ends its group and keeps what was read so
            // far: "1G" gives 1, "G1" gives 0.
            if (digit < 0)
                break;
            value = value * 16 + digit;
        }
        layout.append(static_cast<char>(value));
    }
    return layout;
}

} // namespace

QString LayoutLine(const QByteArray& layout) {
    QString line;
    // The cast to uint8_t matters where char is signed: byte 255 would otherwise be formatted as
    // -1 instead of FF.
    for (const char byte : layout)
        line += QStringLiteral("%1 ").arg(int(static_cast<uint8_t>(byte)), 2, 16, QLatin1Char(' ')).toUpper();
    return line;
}

QByteArray ComposePreferencesFile(const PreferenceEntries& e) {
    // The place in this list is the line number the parser reads, so a new entry also means
    // changing kPreferencesFileLines and the numbers in ParsePreferencesFile. The current version
    // is written whatever version the entries were loaded from.
    const QStringList lines = {
        kHeader + QString::number(kPreferencesFileVersion),
        Flag(e.autosaveOn),
        QString::number(e.createMode),
        e.autosaveDirectory,
        e.filenameBegin,
        e.filenameCount,
        QString::number(e.colorOption),
        QString::number(e.graphType),
        Flag(e.toolbarVisible),
        LayoutLine(e.toolbarLayout),
        e.dataDirectory,
        e.setupDirectory,
        e.repeatDirectory,
        Flag(e.guidedMode),
        Flag(e.inspectionInfo),
        QString::number(e.smoothPoints),
        Flag(e.openOptions[0]),
        Flag(e.openOptions[1]),
        Flag(e.openOptions[2]),
        Flag(e.openOptions[3]),
        Flag(e.saveOptions[0]),
        Flag(e.saveOptions[1]),
        Flag(e.saveOptions[2]),
    };
    return core::JoinCp1252Lines(lines);
}

std::optional<PreferencesFileContent> ParsePreferencesFile(QByteArrayView bytes) {
    const QStringList lines = core::SplitCp1252Lines(bytes);
    // Makes every line(n) below a valid index. Lines beyond the 23rd are ignored.
    if (lines.size() < kPreferencesFileLines)
        return std::nullopt;
    // Counts from 1, as the file format does.
    const auto line = [&lines](int number) -> const QString& { return lines[number - 1]; };

    PreferencesFileContent content;
    PreferenceEntries& e = content.entries;
    const QString& header = line(1);
    // One or two characters may follow the header text. A version such as "12" passes here and is
    // refused as too new just below.
    if (!header.startsWith(kHeader) ||
        (header.size() != kHeader.size() + 1 && header.size() != kHeader.size() + 2))
        return std::nullopt;
    const double version = LeadingNumber(header.mid(kHeader.size()));
    if (!(version <= kPreferencesFileVersion))
        return std::nullopt;
    content.version = static_cast<int>(std::floor(version));

    const std::optional<bool> autosave = FlagLine(line(2));
    const std::optional<int16_t> createMode = Choice(line(3), {0, 1});
    if (!autosave || !createMode)
        return std::nullopt;
    e.autosaveOn = *autosave;
    e.createMode = *createMode;
    e.autosaveDirectory = line(4);
    e.filenameBegin = line(5);
    for (const QChar c : e.filenameBegin)
        if (!FileNameBeginAllowed(c))
            return std::nullopt;
    const std::optional<int64_t> number =
        WholeNumber(line(6), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    // The number must fit five digits: 99999 is accepted, 100000 is not.
    if (!number || *number < 0 || *number > 99999)
        return std::nullopt;
    // Brings the number to five digits, so "42" in the file becomes "00042" in the entry.
    e.filenameCount = core::FormatWithPoint(*number, QStringLiteral("00000"));
    const std::optional<int16_t> color = Choice(line(7), {0, 1});
    const std::optional<int16_t> graphType = Choice(line(8), {0, 1, 2});
    const std::optional<bool> toolbar = FlagLine(line(9));
    if (!color || !graphType || !toolbar)
        return std::nullopt;
    e.colorOption = *color;
    e.graphType = *graphType;
    e.toolbarVisible = *toolbar;
    if (content.HasLayout()) {
        const std::optional<QByteArray> layout = LayoutOfLine(line(10));
        if (!layout)
            return std::nullopt;
        e.toolbarLayout = *layout;
    }
    // Directories are taken as they stand, so a file naming one that does not exist on this
    // machine still loads.
    e.dataDirectory = line(11);
    e.setupDirectory = line(12);
    e.repeatDirectory = line(13);
    const std::optional<bool> guided = FlagLine(line(14));
    const std::optional<bool> inspection = FlagLine(line(15));
    const std::optional<int16_t> smooth = Choice(line(16), {0, 3, 5});
    if (!guided || !inspection || !smooth)
        return std::nullopt;
    e.guidedMode = *guided;
    e.inspectionInfo = *inspection;
    e.smoothPoints = *smooth;
    for (size_t k = 0; k < e.openOptions.size(); ++k) {
        const std::optional<bool> option = FlagLine(line(17 + int(k)));
        if (!option)
            return std::nullopt;
        e.openOptions[k] = *option;
    }
    for (size_t k = 0; k < e.saveOptions.size(); ++k) {
        const std::optional<bool> option = FlagLine(line(21 + int(k)));
        if (!option)
            return std::nullopt;
        e.saveOptions[k] = *option;
    }
    return content;
}

QString EntryOutsideCharset(const PreferenceEntries& entries) {
    // The order decides which entry is named when several are affected.
    const std::pair<const char*, const QString*> texts[] = {
        {"autosave directory", &entries.autosaveDirectory},
        {"file name beginning", &entries.filenameBegin},
        {"favorite data directory", &entries.dataDirectory},
        {"favorite setup directory", &entries.setupDirectory},
        {"favorite repeat directory", &entries.repeatDirectory},
    };
    for (const auto& [name, text] : texts) {
        // A character without a Windows-1252 byte does not survive the way there and back, so the
        // texts differ.
        if (core::FromCp1252(core::ToCp1252(*text)) != *text)
            return QString::fromLatin1(name);
    }
    return {};
}

bool SavePreferencesFile(const QString& path, const PreferenceEntries& entries) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = ComposePreferencesFile(entries);
    if (file.write(bytes) != bytes.size()) {
        // After a short write the temporary file is discarded and the target is left untouched.
        file.cancelWriting();
        return false;
    }
    // The target is replaced only here, so a failure to finish or rename the temporary file also
    // returns false.
    return file.commit();
}

std::optional<PreferencesFileContent> LoadPreferencesFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll cannot report a failure itself. Without this check, a read that broke off would be
    // parsed as if it were the whole file.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return ParsePreferencesFile(bytes);
}

// The text is not trimmed, so a blank before the "/" gives NoFullPath. The drive is tested before
// existence, so a path on a disk that is not ready is reported as DriveNotUsable and not as
// Missing.
DirectoryProblem CheckDirectoryBox(const QString& text) {
    if (text.isEmpty())
        return DirectoryProblem::Empty;
    if (!text.startsWith(QLatin1Char('/')))
        return DirectoryProblem::NoFullPath;
    if (core::GetDriveType(text) != core::DriveType::Fixed || !core::IsDriveReady(text))
        return DirectoryProblem::DriveNotUsable;
    if (!QFileInfo::exists(text))
        return DirectoryProblem::Missing;
    return DirectoryProblem::None;
}

} // namespace setup_dialogs
