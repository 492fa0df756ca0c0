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

QValidator::State TypedValidator::validate(QString& input, int&) const {
    if (rule_ == Typed::Id)
        input = input.toUpper();
    for (const QChar c : input)
        if (!Allowed(rule_, c))
            return Invalid;
    return Acceptable;
}

bool FileNameBeginAllowed(QChar c) {
    const char16_t u = c.unicode();
    if ((u >= 1 && u <= 7) || (u >= 9 && u <= 31))
        return false;
    return !QStringLiteral(" \"*./:<>?\\|").contains(c);
}

QValidator::State FileNameBeginValidator::validate(QString& input, int& position) const {
    QString kept;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QChar c = input[i];
        if (!FileNameBeginAllowed(c)) {
            if (i < position)
                --position;
            continue;
        }
        kept.append(c >= QLatin1Char('a') && c <= QLatin1Char('z') ? c.toUpper() : c);
    }
    input = kept;
    return Acceptable;
}

} // namespace setup_dialogs
