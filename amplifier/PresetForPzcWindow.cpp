/*
 * Asks for one peak area and hands it back through a reference to the caller's variable. The
 * constructor fills the box from that variable, which changes only when OK finds the area valid,
 * so Cancel leaves it as it was. The variable must outlive the dialog.
 */
#include "amplifier/PresetForPzcWindow.h"

#include "amplifier/ZefRules.h"
#include "setup_dialogs/NumericBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace amplifier {

PresetForPzcWindow::PresetForPzcWindow(QWidget* parent, uint32_t& lPzcPresetArea)
    : SetupDialog(parent, QStringLiteral("PresetForPzcWindow"), QStringLiteral("Preset value"), kHelpContext),
      lPzcPresetArea_(lPzcPresetArea) {
    const std::array<const char*, 3> texts = {"Preset Choice:", "Preset value:", "Area"};
    for (size_t i = 0; i < Label.size(); ++i) {
        Label[i] = new QLabel(QString::fromLatin1(texts[i]), this);
        Label[i]->setObjectName(QStringLiteral("Label(%1)").arg(i));
    }
    // Digits only, read as one unsigned number: a ten-digit text with leading zeros is its small value.
    TextPresetValue = new setup_dialogs::NumericBox(QStringLiteral("TextPresetValue"), this);
    // Ten characters are enough for 4294967295, the largest uint32_t and the upper end of the
    // range set below.
    TextPresetValue->setMaxLength(10);
    TextPresetValue->setAlignment(Qt::AlignRight);
    // An empty text is repaired to 50000, the lowest value in the range.
    TextPresetValue->SetRepair([](const QString& t) { return t.isEmpty() ? QStringLiteral("50000") : t; });
    CommandOk = NamedButton(QStringLiteral("CommandOk"), QStringLiteral("OK"));
    CommandCancel = NamedButton(QStringLiteral("CommandCancel"), QStringLiteral("Cancel"));
    UseButtons(CommandOk, CommandCancel, nullptr);

    auto* grid = new QGridLayout;
    grid->addWidget(Label[0], 0, 0);
    grid->addWidget(Label[2], 0, 1);
    grid->addWidget(Label[1], 1, 0);
    grid->addWidget(TextPresetValue, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CommandOk);
    buttons->addWidget(CommandCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    gate_.AddButton(CommandOk);
    TextPresetValue->ReportTo(gate_, QStringLiteral("preset"));
    TextPresetValue->SetRange(50000, 4294967295.0);
    connect(CommandOk, &QPushButton::clicked, this, &PresetForPzcWindow::CommandOk_Click);
    // The stored area goes in last, when the box already has its range, its repair and its link to
    // the OK gate.
    TextPresetValue->setText(QString::number(lPzcPresetArea_));
}

void PresetForPzcWindow::CommandOk_Click() {
    // The text is checked again here; an invalid one leaves the variable unchanged and the dialog
    // open.
    if (!PresetAreaValid(TextPresetValue->text()))
        return;
    lPzcPresetArea_ = PresetAreaValue(TextPresetValue->text());
    accept();
}

} // namespace amplifier
