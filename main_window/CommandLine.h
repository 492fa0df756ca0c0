#pragma once
// What the program's command line selects.
#include <QString>
#include <QStringList>

#include <cstdint>

namespace main_window {

// The command line as one text: the arguments after the program's name, joined by blanks.
QString CommandLineText(const QStringList& arguments);

// The instance number: the number behind "-instance=" or, without the "=", behind "-instance" (the option's
// spelling is case-sensitive). Leading blanks are skipped and the number ends at the first character that
// cannot continue it; it is rounded, and kept within 1..32767. 1 without the option.
int16_t ParseInstance(const QString& commandLine);

} // namespace main_window
