/*
 * Lets the user type a slope and an offset into the caller's working copy. The constructor fills
 * both boxes from the copy, and nothing is written back before OK is clicked. The copy is held by
 * reference, so it must outlive the dialog. The typed values become the calibration only when the
 * caller runs CalibrateFromCoefficients afterwards.
 */
#include "calibration/ECal2Window.h"

#include "core/TextHelpers.h"
#include "setup_dialogs/NumericBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace calibration {

namespace {

// The repair function of both boxes: the text is cut to its leading number and rewritten with
// three decimals, so "2.5x" becomes "2.500" and text without a number "0.000".
QString Coefficient(const QString& text) {
    return core::FormatWithPoint(ReadNumber(text), QStringLiteral("0.000"));
}

// Just below 10000, which is out of range for both boxes.
const double kBelowTenThousand = std::nextafter(10000.0, 0.0);

} // namespace

ECal2Window::ECal2Window(ECalWorkingCopy& copy, QWidget* parent)
    : SetupDialog(parent, QStringLiteral("ECal2Window"), QStringLiteral("Manual coefficents input"),
                  kHelpContext),
      copy_(copy) {
    using setup_dialogs::NumericBox;
    TextSlope = new NumericBox(QStringLiteral("TextSlope"), this, {.decimals = true});
    TextOffset = new NumericBox(QStringLiteral("TextOffset"), this, {.decimals = true, .minus = true});
    auto* formula = new QHBoxLayout;
    formula->addWidget(new QLabel(QStringLiteral("E ="), this));
    formula->addWidget(TextSlope);
    formula->addWidget(new QLabel(QStringLiteral("* Channel +"), this));
    formula->addWidget(TextOffset);
    formula->addWidget(new QLabel(QStringLiteral("keV"), this));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(formula);
    layout->addLayout(StandardButtons(CommandOk, CommandCancel, CommandHelp));
    layout->setSizeConstraint(QLayout::SetFixedSize);

    gate_.AddButton(CommandOk);
    for (NumericBox* box : {TextSlope, TextOffset}) {
        box->setMaxLength(8);
        box->SetRepair(Coefficient);
    }
    // The lower end agrees with CalibrateFromCoefficients: 0.001 narrows to the float 0.001F,
    // which its "less than" test still accepts. Changing one limit means changing the other.
    TextSlope->SetRange(0.001, kBelowTenThousand);
    TextOffset->SetRange(-kBelowTenThousand, kBelowTenThousand);
    TextSlope->ReportTo(gate_, QStringLiteral("slope"));
    TextOffset->ReportTo(gate_, QStringLiteral("offset"));
    connect(CommandOk, &QPushButton::clicked, this, &ECal2Window::CommandOk_Click);

    TextSlope->setText(core::FormatWithPoint(double(copy_.fTempECalInpSlope), QStringLiteral("0.000")));
    TextOffset->setText(core::FormatWithPoint(double(copy_.fTempECalInpOffset), QStringLiteral("0.000")));
}

void ECal2Window::CommandOk_Click() {
    copy_.fTempECalInpSlope = float(ReadNumber(TextSlope->text()));
    copy_.fTempECalInpOffset = float(ReadNumber(TextOffset->text()));
    accept();
}

} // namespace calibration
