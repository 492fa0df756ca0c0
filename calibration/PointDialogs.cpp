/*
 * Builds two small questions whose answers wait in a public field for the caller to read once the
 * dialog has ended. In each, the constructor makes the widgets and connects OK to CommandOk_Click,
 * which stores the answer before accept() ends the dialog. The energy question also checks its
 * text again at each edit and offers OK only while the number is in range.
 */
#include "calibration/PointDialogs.h"

#include "calibration/ECalRules.h"
#include "calibration/EnergyBox.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace calibration {

namespace {

// A question that cannot be cancelled: no close box, and Esc does nothing.
void WithoutClose(QDialog& dialog) {
    // CustomizeWindowHint switches off the default title bar hints, so the title is the one part
    // that is asked for again.
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

QHBoxLayout* OkAndHelp(QPushButton* ok, QPushButton* help) {
    auto* row = new QHBoxLayout;
    row->addWidget(ok);
    row->addWidget(help);
    return row;
}

} // namespace

ECal4Window::ECal4Window(float energy, QWidget* parent)
    : SetupDialog(parent, QStringLiteral("ECal4Window"), QString(), kHelpContext) {
    WithoutClose(*this);
    ComboEnergy = NewEnergyCombo(QStringLiteral("ComboEnergy"), this);
    FilterEnergyKeys(ComboEnergy, false);
    CommandOk = NamedButton(QStringLiteral("CommandOk"), QStringLiteral("OK"));
    CommandHelp = NamedButton(QStringLiteral("CommandHelp"), QStringLiteral("Help"));
    UseButtons(CommandOk, nullptr, CommandHelp);
    auto* line = new QHBoxLayout;
    line->addWidget(new QLabel(QStringLiteral("Energy:"), this));
    line->addWidget(ComboEnergy);
    line->addWidget(new QLabel(QStringLiteral("keV"), this));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(line);
    layout->addLayout(OkAndHelp(CommandOk, CommandHelp));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(ComboEnergy, &QComboBox::editTextChanged, this, &ECal4Window::ComboEnergy_Change);
    connect(CommandOk, &QPushButton::clicked, this, &ECal4Window::CommandOk_Click);
    SelectReferenceLine(ComboEnergy, energy);
    // Called directly so that the text colour and OK fit the starting energy even if the selection
    // above changed no text and so sent no signal.
    ComboEnergy_Change();
}

void ECal4Window::ComboEnergy_Change() {
    // The limit is on the magnitude: 9999.9 and -9999.9 pass, while 10000 turns the text red and
    // disables OK.
    const bool inRange = std::fabs(ReadNumber(ComboEnergy->currentText())) < 10000.0;
    QLineEdit* box = ComboEnergy->lineEdit();
    QPalette colours = box->palette();
    // The normal colour comes from the application's palette, because the box's own may still be
    // red from the edit before.
    colours.setColor(QPalette::Text,
                     inRange ? QApplication::palette(box).color(QPalette::Text) : QColor(Qt::red));
    box->setPalette(colours);
    CommandOk->setEnabled(inRange);
}

void ECal4Window::CommandOk_Click() {
    fManKev = float(ReadNumber(ComboEnergy->currentText()));
    accept();
}

ECal5Window::ECal5Window(QWidget* parent)
    : SetupDialog(parent, QStringLiteral("ECal5Window"), QString(), kHelpContext) {
    WithoutClose(*this);
    auto* frame = new QGroupBox(QStringLiteral("Peak Position"), this);
    auto* options = new QVBoxLayout(frame);
    const std::array<QString, 2> captions{QStringLiteral("Cursor"), QStringLiteral("Centroid")};
    for (size_t i = 0; i < 2; ++i) {
        // Radio buttons with the same parent exclude each other, so both must be children of the
        // frame.
        OptionPeakPosition[i] = new QRadioButton(captions[i], frame);
        OptionPeakPosition[i]->setObjectName(QStringLiteral("OptionPeakPosition(%1)").arg(i));
        options->addWidget(OptionPeakPosition[i]);
    }
    // Pressing OK at once therefore answers "Centroid", although bCentroid itself starts as false.
    OptionPeakPosition[1]->setChecked(true);
    CommandOk = NamedButton(QStringLiteral("CommandOk"), QStringLiteral("OK"));
    CommandHelp = NamedButton(QStringLiteral("CommandHelp"), QStringLiteral("Help"));
    UseButtons(CommandOk, nullptr, CommandHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(OkAndHelp(CommandOk, CommandHelp));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(CommandOk, &QPushButton::clicked, this, &ECal5Window::CommandOk_Click);
}

void ECal5Window::CommandOk_Click() {
    bCentroid = OptionPeakPosition[1]->isChecked();
    accept();
}

} // namespace calibration
