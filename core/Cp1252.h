#pragma once
// The program's text files are Windows-1252 with CR LF line ends. This codec has its own table, so it works
// the same whatever the Qt build supports. A character without a Windows-1252 byte is written as "?".
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

class QIODevice;

namespace core {

QByteArray ToCp1252(const QString& text);
// Whether the character has a byte of its own, so that it is not written as "?".
[[nodiscard]] bool HasCp1252Byte(QChar c);
QString FromCp1252(QByteArrayView bytes);

// Lines end in CR LF when written; reading accepts CR LF, a lone LF or a lone CR. A last line without a line
// end is a line; a line end at the very end does not start another one.
QByteArray JoinCp1252Lines(const QStringList& lines);
QStringList SplitCp1252Lines(QByteArrayView bytes);

// One line with its CR LF; false when the device refused the bytes.
[[nodiscard]] bool WriteCp1252Line(QIODevice& device, const QString& line);
// The next line without its line end; false at the end of the data.
[[nodiscard]] bool ReadCp1252Line(QIODevice& device, QString& line);

[[nodiscard]] bool ReadCp1252File(const QString& path, QStringList& lines);
// Creates or replaces the file.
[[nodiscard]] bool WriteCp1252File(const QString& path, const QStringList& lines);

} // namespace core
