#pragma once
// The TREND99 evaluation window: the result of the last analysis with its parameters, Evaluate / Reevaluate
// after the parameters are confirmed (Parameters only, when too few channels were measured), and Save as.
#include "core/OfflineHandler.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace trend {

class Trend2Window : public QDialog, public core::OfflineHandler {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 1301;

    explicit Trend2Window(QWidget* parent = nullptr);

    // A lost link: the window closes.
    void QORNOffline() override;

    QPlainTextEdit* TextResult;
    QPushButton* CommandEvaluate;
    QPushButton* CommandSave;
    QPushButton* CommandClose;
    QPushButton* CommandHelp;

private:
    void Form_Load();
    void CommandEvaluate_Click();
    void CommandSave_Click();
    // The stored result; without one the short-series message or the header (an empty box after a save).
    void ShowStoredResult(bool loading);
    void ShowLines(const QStringList& lines, bool red);
    void Redraw();
};

} // namespace trend
