#pragma once
// Enables a dialog's OK, and every other button that needs valid entries, exactly while no error flag is
// raised. Flags are named by the dialog ("LLD", "LLD>=ULD", "polarity", "busy" ...):
//   gate.AddButton(CommandOk);
//   gate.AddButton(CommandThr, [] { return core::State().core.bMcaOnline; }); // and its own condition
//   gate.SetError(QStringLiteral("LLD>=ULD"), lld >= uld);
//   gate.OnChange([this] { ... });   // runs after every change of a flag, the buttons already set
// NumericBox::ReportTo raises and lowers a box's own flag on every change of its text.
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <vector>

class QAbstractButton;

namespace setup_dialogs {

class OkGate {
public:
    void AddButton(QAbstractButton* button, std::function<bool()> condition = {});
    void SetError(const QString& flag, bool raised);
    [[nodiscard]] bool HasError(const QString& flag) const { return errors_.contains(flag); }
    [[nodiscard]] bool Valid() const { return errors_.isEmpty(); }
    // Sets the buttons again, for when a button's own condition has changed.
    void Update();
    void OnChange(std::function<void()> handler) { onChange_ = std::move(handler); }

private:
    struct Gated {
        QPointer<QAbstractButton> button;
        std::function<bool()> condition;
    };
    std::vector<Gated> buttons_;
    QSet<QString> errors_;
    std::function<void()> onChange_;
};

} // namespace setup_dialogs
