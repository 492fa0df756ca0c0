#pragma once
// What may be typed or pasted into a text box of a dialog. Give a box its rule once:
//   box->setValidator(new TypedValidator(Typed::Id, box));
// A change that brings in a refused character is dropped as a whole, so the box keeps its text.
// Numeric boxes use NumericBox (NumericBox.h), which filters by its own rule.
#include <QValidator>

namespace setup_dialogs {

enum class Typed {
    Digits,   // 0 to 9
    Id,       // digits and letters, taken in upper case
    NoSlash,  // anything but "/", which separates the pairs of the inspection texts in a file
    NameSafe, // nothing that a file name cannot hold
    Any,
};

[[nodiscard]] bool Allowed(Typed rule, QChar c);

class TypedValidator : public QValidator {
public:
    TypedValidator(Typed rule, QObject* parent) : QValidator(parent), rule_(rule) {}
    State validate(QString& input, int& position) const override;

private:
    Typed rule_;
};

} // namespace setup_dialogs
