#pragma once
// The ZEF debug window: the link, the features, the power module and the counters on "Info 1", the debug
// library's free text on "Info 2". Modeless beside the main window; the poll refreshes the selected page.
#include <QDialog>
#include <QMargins>

class QPlainTextEdit;
class QTabWidget;

namespace extension_port {

class DebugWindow final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 12120;

    explicit DebugWindow(QWidget* owner);
    ~DebugWindow() override;

    void UpdateDebugInfo();
    // Both pages' texts, one directly after the other, as the spectrum file keeps them.
    [[nodiscard]] QString InfoText() const;

    QTabWidget* SSTabGroups;
    QPlainTextEdit* TextInfo1;
    QPlainTextEdit* TextInfo2;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void SSTabGroups_Click(int tab);
    // At the screen's right edge, its frame as high as the screen's room, as wide as its longest line needs.
    void FitToScreen();
    [[nodiscard]] int LongestLine() const;

    // The frame the last fit allowed for: the desktop's real one may come later.
    QMargins fittedFrame_;
    bool fitting_ = false;
};

} // namespace extension_port
