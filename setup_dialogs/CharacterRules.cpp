/*
 * Decides which characters a text box takes. TypedValidator refuses a change as a whole if one
 * character breaks its rule, while FileNameBeginValidator drops the offending characters and keeps
 * the rest.
 */
#include "setup_dialogs/CharacterRules.h"

#include "core/Cp1252.h"

namespace setup_dialogs {

bool Allowed(Typed rule, QChar c) {
    // The texts go into files as Windows-1252, where any other character would turn into "?".
    if (!core::HasCp1252Byte(c))
        return false;
    const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
    switch (rule) {
    case Typed::Digits:
        return digit;
    case Typed::Id:
        // Only the plain Latin letters count: "ä" has a Windows-1252 byte but is refused here.
        return digit || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
    case Typed::NoSlash:
        return c != QLatin1Char('/');
    case Typed::NameSafe:
        // The facility code and the MBA become parts of file names.
        return !QStringLiteral("|\" */:<>?\\").contains(c);
    case Typed::Any:
        return true;
    }
    return true;
}

// "12a" under Digits is refused entirely. Empty text passes.
QValidator::State TypedValidator::Judge(QStringView, QString& brought, int&, QStringView) const {
    for (const QChar c : brought)
        if (!Allowed(rule_, c))
            return Invalid;
    // Allowed has let only plain letters and digits through, so upper case keeps the length and
    // the caret still fits.
    if (rule_ == Typed::Id)
        brought = brought.toUpper();
    return Acceptable;
}

bool FileNameBeginAllowed(QChar c) {
    const char16_t u = c.unicode();
    // The gap between the ranges is 8, the backspace.
    if ((u >= 1 && u <= 7) || (u >= 9 && u <= 31))
        return false;
    return !QStringLiteral(" \"*./:<>?\\|").contains(c);
}

QValidator::State FileNameBeginValidator::Judge(QStringView, QString& brought, int& at, QStringView) const {
    QString kept;
    for (qsizetype i = 0; i < brought.size(); ++i) {
        const QChar c = brought[i];
        if (!FileNameBeginAllowed(c)) {
            if (i < at)
                --at;
            continue;
        }
        // Letters beyond "a" to "z", such as "ä", keep their case.
        kept.append(c >= QLatin1Char('a') && c <= QLatin1Char('z') ? c.toUpper() : c);
    }
    brought = kept;
    return Acceptable;
}

} // namespace setup_dialogs
