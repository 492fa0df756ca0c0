#pragma once
// The read-only setup summaries: SummaryWindow for the KIB, SummaryZefWindow for the ZEF, both filled once
// from the live device records when they load.
#include <QDialog>

class QTabWidget;

namespace extension_port {

class SummaryWindow final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 12121;
    explicit SummaryWindow(QWidget* owner);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class SummaryZefWindow final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 12122;
    explicit SummaryZefWindow(QWidget* owner);
    QTabWidget* SSTab;
};

} // namespace extension_port
