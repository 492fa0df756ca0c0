/*
 * Lets the user edit two captions that belong to the caller. The constructor copies them into
 * number boxes with their ranges, and the OK handler alone writes the texts back. The labels are
 * held by reference and must outlive the dialog.
 */
#include "stabilisation/StabPresetWindow.h"

#include "setup_dialogs/NumericBox.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace stabilisation {

StabPresetWindow::StabPresetWindow(QLabel& area, QLabel& time, QWidget* parent)
    : SetupDialog(parent, QStringLiteral("StabPresetWindow"), QStringLiteral("Stabilization area and time"),
                  kHelpContext),
      area_(area), time_(time) {
    TextAreaPreset = new setup_dialogs::NumericBox(QStringLiteral("TextAreaPreset"), this);
    TextAreaPreset->setMaxLength(5);
    TextTimePreset = new setup_dialogs::NumericBox(QStringLiteral("TextTimePreset"), this);
    TextTimePreset->setMaxLength(3);
    // An emptied box is repaired to 0, which lies below both ranges.
    const auto zeroWhenEmpty = [](const QString& t) { return t.isEmpty() ? QStringLiteral("0") : t; };
    for (setup_dialogs::NumericBox* box : {TextAreaPreset, TextTimePreset}) {
        box->setAlignment(Qt::AlignRight);
        box->SetRepair(zeroWhenEmpty);
    }
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Area [100 - 25000]:"), this), 0, 0);
    grid->addWidget(TextAreaPreset, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Time [ 5 - 300 sec]:"), this), 1, 0);
    grid->addWidget(TextTimePreset, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(StandardButtons(CommandOk, CommandCancel, CommandHelp));
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Both boxes report to the one gate that holds the OK button, each under its own key.
    gate_.AddButton(CommandOk);
    TextAreaPreset->ReportTo(gate_, QStringLiteral("area"));
    TextTimePreset->ReportTo(gate_, QStringLiteral("time"));
    TextAreaPreset->setText(area.text());
    TextTimePreset->setText(time.text());
    TextAreaPreset->SetRange(100, 25000);
    TextTimePreset->SetRange(5, 300);
    connect(CommandOk, &QPushButton::clicked, this, &StabPresetWindow::CommandOk_Click);
}

// Writes both captions before accept(), so the caller finds them changed once the dialog has
// closed. Nothing goes to the analyser here; that is left to the OK of the stabilisation dialog.
void StabPresetWindow::CommandOk_Click() {
    area_.setText(TextAreaPreset->text());
    time_.setText(TextTimePreset->text());
    accept();
}

} // namespace stabilisation
