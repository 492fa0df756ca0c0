/*
 * Runs the main calibration dialog, which is itself the working copy: it inherits ECalWorkingCopy
 * and hands itself to the method dialogs and to the rules. Choosing a method, or coming back from
 * its dialog, recalculates the coefficients, and the outcome decides the label and whether OK is
 * enabled. OK commits the copy to the spectrum record in the shared program state and then, when
 * online, writes it to the device.
 */
#include "calibration/ECalWindow.h"

#include "calibration/ECal1Window.h"
#include "calibration/ECal2Window.h"
#include "calibration/VisualEcalWindow.h"
#include "core/ProgramState.h"
#include "core/UiSeams.h"
#include "core/UserData.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace calibration {

ECalWindow::ECalWindow(QWidget* parent)
    : SetupDialog(parent, QStringLiteral("ECalWindow"), QStringLiteral("Energy calibration"), kHelpContext) {
    const core::SpectrumRecord& spectrum = core::State().main.tSpectrum;
    adcChannels_ = spectrum.tMcaState.nAdcChannels;

    LabelECal = new QLabel(this);
    LabelECal->setObjectName(QStringLiteral("LabelECal"));
    auto* frame = new QGroupBox(QStringLiteral("Calibration method"), this);
    frame->setObjectName(QStringLiteral("Frame"));
    auto* group = new QButtonGroup(this);
    auto* options = new QVBoxLayout(frame);
    // The captions follow the numbering in namespace method, because Method() returns the index of
    // the checked button as the method number.
    const std::array<QString, 3> captions{QStringLiteral("channel/energy pairs input"),
                                          QStringLiteral("graphical energy calibration"),
                                          QStringLiteral("manual coefficients input")};
    for (int i = 0; i < 3; ++i) {
        auto* option = new QRadioButton(captions[size_t(i)], frame);
        option->setObjectName(QStringLiteral("OptionMethod(%1)").arg(i));
        OptionMethod[size_t(i)] = option;
        group->addButton(option, i);
        options->addWidget(option);
        connect(option, &QRadioButton::clicked, this, &ECalWindow::OptionMethod_Click);
    }
    CommandECal = NamedButton(QStringLiteral("CommandECal"), QStringLiteral("Do energy calibration ..."));
    CheckUseECal = new QCheckBox(QStringLiteral("Use energy for x-axis"), this);
    CheckUseECal->setObjectName(QStringLiteral("CheckUseECal"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelECal);
    layout->addWidget(frame);
    layout->addWidget(CommandECal);
    layout->addWidget(CheckUseECal);
    layout->addLayout(StandardButtons(CommandOk, CommandCancel, CommandHelp));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(CommandECal, &QPushButton::clicked, this, &ECalWindow::CommandECal_Click);
    connect(CommandOk, &QPushButton::clicked, this, &ECalWindow::CommandOk_Click);

    // The cast assigns only the inherited working copy and leaves the widgets alone. It must
    // precede OptionMethod_Click below, which calibrates from these values.
    static_cast<ECalWorkingCopy&>(*this) = LoadWorkingCopy(spectrum);
    // The stored method indexes OptionMethod next, so a value outside 0 to 2 falls back to the
    // first method.
    const int stored = spectrum.nECalMethod >= 0 && spectrum.nECalMethod <= 2 ? spectrum.nECalMethod : 0;
    OptionMethod[size_t(stored)]->setChecked(true);
    // setChecked does not emit clicked, so the handler is called directly to fill the label and
    // set OK for the first time.
    OptionMethod_Click();
    CheckUseECal->setChecked(spectrum.bEnergyAxis);
}

int ECalWindow::Method() const {
    for (int i = 0; i < 3; ++i) {
        if (OptionMethod[size_t(i)]->isChecked())
            return i;
    }
    return method::Pairs;
}

bool ECalWindow::Calibrate() {
    // Points and typed coefficients lie side by side in the copy, so switching methods loses
    // neither; only the fTempECalAct values are replaced.
    return Method() == method::Coefficients ? CalibrateFromCoefficients(*this)
                                            : CalibrateFromPoints(*this, adcChannels_);
}

void ECalWindow::OptionMethod_Click() {
    UpdateFormulaLabel(Calibrate());
}

void ECalWindow::UpdateFormulaLabel(bool ok) {
    QPalette colours = LabelECal->palette();
    // The normal colour comes from the application's palette, as the label's own may still be red
    // from an earlier failure.
    colours.setColor(QPalette::WindowText,
                     ok ? QApplication::palette(LabelECal).color(QPalette::ButtonText) : QColor(Qt::red));
    LabelECal->setPalette(colours);
    LabelECal->setText(ok ? FormulaText(*this) : kCalibrationMissing);
    // After a failed calibration the fTempECalAct values may be stale or unusable; disabling OK
    // keeps them from being committed.
    CommandOk->setEnabled(ok);
}

void ECalWindow::CommandECal_Click() {
    switch (Method()) {
    case method::Pairs: {
        ECal1Window dialog(*this, adcChannels_, this);
        core::RunModal(dialog);
        break;
    }
    case method::Graphical: {
        VisualEcalWindow window(*this, this);
        (void)window.ShowModal();
        break;
    }
    default: {
        ECal2Window dialog(*this, this);
        core::RunModal(dialog);
        break;
    }
    }
    // The dialogs' results are not looked at: even after a cancel the copy is recalculated from
    // what it then holds. The axis box follows the outcome, so a success ticks it again even if
    // the user had cleared it.
    const bool ok = Calibrate();
    UpdateFormulaLabel(ok);
    CheckUseECal->setChecked(ok);
}

void ECalWindow::CommandOk_Click() {
    setup_dialogs::WaitCursor wait;
    auto& state = core::State();
    // The record is updated before the device is written, so it keeps the new calibration even
    // when that write fails.
    CommitWorkingCopy(*this, Method(), CheckUseECal->isChecked(), adcChannels_, state.main.tSpectrum);
    // A failed write has run QORNOffline, which closed the dialog.
    if (state.core.bMcaOnline && !core::WriteEnergyCalibrationToDevice(*this))
        return;
    wait.Release();
    accept();
}

} // namespace calibration
