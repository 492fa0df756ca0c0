#pragma once
// What may be typed or pasted into a text box of a dialog. Give an EditBox its rule once:
//   box->SetTypingRule(new TypedValidator(Typed::Id, nullptr));
// A change that brings in a refused character is dropped as a whole, so the box keeps its text. Every rule
// refuses a character that Windows-1252 cannot write.
// Numeric boxes use NumericBox (NumericBox.h), which filters by its own rule.
#include <QStringView>
#include <QValidator>

namespace setup_dialogs {

// A rule for what a change brings into a text: the characters `brought` between the unchanged `head` and
// `tail`, the caret `at` characters into them. It refuses the change (Invalid), or drops or reshapes what is
// brought in, never the text around it, which may hold what the program put there. As a QValidator it
// judges a whole text as brought in.
class TypingRule : public QValidator {
public:
    using QValidator::QValidator;
    virtual State Judge(QStringView head, QString& brought, int& at, QStringView tail) const = 0;
    State validate(QString& input, int& position) const override { return Judge({}, input, position, {}); }
};

enum class Typed {
    Digits,   // 0 to 9
    Id,       // digits and letters, taken in upper case
    NoSlash,  // anything but "/", which separates the pairs of the inspection texts in a file
    NameSafe, // nothing that a file name cannot hold
    Any,      // any character Windows-1252 can write
};

[[nodiscard]] bool Allowed(Typed rule, QChar c);

class TypedValidator : public TypingRule {
public:
    TypedValidator(Typed rule, QObject* parent) : TypingRule(parent), rule_(rule) {}
    State Judge(QStringView head, QString& brought, int& at, QStringView tail) const override;

private:
    Typed rule_;
};

// The first part of a numbered file name (the repeat series' and the automatic saving's): no control
// character but backspace, no blank and none of " * . / : < > ? \ |.
[[nodiscard]] bool FileNameBeginAllowed(QChar c);

// Filters typed and pasted text by FileNameBeginAllowed, refused characters dropped one by one, and takes
// "a" to "z" in upper case.
class FileNameBeginValidator : public TypingRule {
public:
    using TypingRule::TypingRule;
    State Judge(QStringView head, QString& brought, int& at, QStringView tail) const override;
};

} // namespace setup_dialogs
