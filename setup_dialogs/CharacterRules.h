#pragma once
// What may be typed or pasted into a text box of a dialog. Give a box its rule once:
//   box->setValidator(new TypedValidator(Typed::Id, box));
// A change that brings in a refused character is dropped as a whole, so the box keeps its text. Every rule
// refuses a character that Windows-1252 cannot write.
// Numeric boxes use NumericBox (NumericBox.h), which filters by its own rule.
#include <QValidator>

namespace setup_dialogs {

enum class Typed {
    Digits,   // 0 to 9
    Id,       // digits and letters, taken in upper case
    NoSlash,  // anything but "/", which separates the pairs of the inspection texts in a file
    NameSafe, // nothing that a file name cannot hold
    Any,      // any character Windows-1252 can write
};

[[nodiscard]] bool Allowed(Typed rule, QChar c);

class TypedValidator : public QValidator {
public:
    TypedValidator(Typed rule, QObject* parent) : QValidator(parent), rule_(rule) {}
    State validate(QString& input, int& position) const override;

private:
    Typed rule_;
};

// The first part of a numbered file name (the repeat series' and the automatic saving's): no control
// character but backspace, no blank and none of " * . / : < > ? \ |.
[[nodiscard]] bool FileNameBeginAllowed(QChar c);

// Filters typed and pasted text by FileNameBeginAllowed, refused characters dropped one by one, and takes
// "a" to "z" in upper case.
class FileNameBeginValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override;
};

} // namespace setup_dialogs
