#pragma once
// The diagnostics window: the analyser's identity and its live readings, in frames chosen by model, edition
// and feature words when the window loads. Modeless over the main window; the poll refreshes it.
#include "core/OfflineHandler.h"
#include "extension_port/DiagnosticsValues.h"

#include <QDialog>

#include <array>

class QGroupBox;
class QLabel;
class QRadioButton;
class QTimer;

namespace extension_port {

class DiagnosticsWindow final : public QDialog, public core::OfflineHandler {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 12101;

    explicit DiagnosticsWindow(QWidget* owner);
    ~DiagnosticsWindow() override;

    // Chooses and fills the frames; false when the pin-5 command failed, which has taken the program offline
    // and unloaded the window.
    [[nodiscard]] bool Form_Load();
    // The records as they stand into the labels; no device call except the pin-5 unit the analyser changed.
    // False when that command failed, which has taken the program offline and unloaded the window.
    [[nodiscard]] bool UpdateDiagnostics();
    // Hides the window and lets it go once its caller has returned; the shown flag clears at once.
    void Unload();
    void QORNOffline() override;

    std::array<QGroupBox*, 9> Frame{};
    std::array<bool, 9> bFrameShown{};
    QTimer* TimerLock;
    QTimer* TimerReleaseFocus;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void reject() override;

private:
    [[nodiscard]] bool OptionPin5Unit_Click(int index);
    [[nodiscard]] bool SelectPin5Unit(int index);
    void TimerReleaseFocus_Timer();
    [[nodiscard]] QLabel* L(const QString& name) const;
    [[nodiscard]] bool DelaysFocus() const;

    std::array<QRadioButton*, 2> OptionPin5Unit{};
    bool loaded_ = false;
};

} // namespace extension_port
