#include "setup_dialogs/CharacterRules.h"

namespace setup_dialogs {

bool Allowed(Typed rule, QChar c) {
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

} // namespace setup_dialogs
