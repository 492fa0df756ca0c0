/*
 * Lets the user enter two or three channel/energy pairs and accepts them only while they yield a
 * calibration. An edit in a box goes through a range check, which colours the box and keeps a flag
 * for it, and then through UpdateOk, which reads all boxes again and tries the calibration. The
 * points live in the dialog's own arrays until OK hands them to the caller's working copy, which
 * is held by reference and must outlive the dialog.
 */
#include "calibration/ECal1Window.h"

#include "calibration/EnergyBox.h"
#include "core/EnergyCalibration.h"
#include "setup_dialogs/NumericBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace calibration {

namespace {

// The one key under which this dialog reports to the gate, shared by the range checks and the
// trial calibration, so the latest verdict replaces the one before.
const QString kPointsFlag = QStringLiteral("points");

// Going back from red takes the text colour from the application's palette, as the box's own
// palette may still hold the red.
void Colour(QWidget* box, bool red) {
    QPalette colours = box->palette();
    colours.setColor(QPalette::Text,
                     red ? QColor(Qt::red) : QApplication::palette(box).color(QPalette::Text));
    box->setPalette(colours);
}

} // namespace

ECal1Window::ECal1Window(ECalWorkingCopy& copy, int adcChannels, QWidget* parent)
    : SetupDialog(parent, QStringLiteral("ECal1Window"), QStringLiteral("Channel/Energy pairs input"),
                  kHelpContext),
      copy_(copy), adcChannels_(adcChannels) {
    using setup_dialogs::NumericBox;
    auto* grid = new QGridLayout;
    for (int i = 0; i < 3; ++i) {
        // Made in the order of the rows, which is the order Tab takes.
        if (i == 2) {
            Check3rdPoint = new QCheckBox(this);
            Check3rdPoint->setObjectName(QStringLiteral("Check3rdPoint"));
        }
        auto* channelLabel = new QLabel(QStringLiteral("Channel %1:").arg(i + 1), this);
        TextChannel[size_t(i)] =
            new NumericBox(QStringLiteral("TextChannel(%1)").arg(i), this, {.decimals = true});
        NumericBox* channel = TextChannel[size_t(i)];
        channel->setMaxLength(7);
        channel->SetRepair([](const QString& t) { return ChannelText(float(ReadNumber(t))); });
        auto* energyLabel = new QLabel(QStringLiteral("Energy:"), this);
        QComboBox* combo = NewEnergyCombo(QStringLiteral("ComboEnergy(%1)").arg(i), this);
        ComboEnergy[size_t(i)] = combo;
        FilterEnergyKeys(combo, true);
        auto* kev = new QLabel(QStringLiteral("keV"), this);
        // Only the third row's labels are kept as members, because Check3rdPoint_Click greys them
        // together with the boxes.
        if (i == 2) {
            grid->addWidget(Check3rdPoint, i, 0);
            Label3rdChannel = channelLabel;
            Label3rdChannel->setObjectName(QStringLiteral("Label3rdChannel"));
            Label3rdEnergy = energyLabel;
            Label3rdEnergy->setObjectName(QStringLiteral("Label3rdEnergy"));
            Label3rdKeV = kev;
            Label3rdKeV->setObjectName(QStringLiteral("Label3rdKeV"));
        }
        grid->addWidget(channelLabel, i, 1);
        grid->addWidget(channel, i, 2);
        grid->addWidget(energyLabel, i, 3);
        grid->addWidget(combo, i, 4);
        grid->addWidget(kev, i, 5);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(StandardButtons(CommandOk, CommandCancel, CommandHelp));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The gate can take the button only now, after StandardButtons has set CommandOk.
    gate_.AddButton(CommandOk);

    for (int i = 0; i < 3; ++i) {
        connect(TextChannel[size_t(i)], &QLineEdit::textChanged, this, [this, i] { TextChannel_Change(i); });
        connect(ComboEnergy[size_t(i)], &QComboBox::editTextChanged, this,
                [this, i] { ComboEnergy_Change(i); });
        connect(ComboEnergy[size_t(i)], &QComboBox::activated, this, [this, i] { ComboEnergy_Click(i); });
    }
    connect(Check3rdPoint, &QCheckBox::clicked, this, &ECal1Window::Check3rdPoint_Click);
    connect(CommandOk, &QPushButton::clicked, this, &ECal1Window::CommandOk_Click);

    // Load: every fill runs its box's check, so the colours and OK show the stored points at once.
    nPointCount = copy_.Points();
    TextChannel[0]->setText(ChannelText(copy_.fTempECalManCh1));
    TextChannel[1]->setText(ChannelText(copy_.fTempECalManCh2));
    const bool third = nPointCount >= 3;
    TextChannel[2]->setText(ChannelText(third ? copy_.fTempECalManCh3 : 0.0F));
    // setChecked does not emit clicked, so the handler is called by hand to set the point count
    // and enable or grey the row.
    Check3rdPoint->setChecked(third);
    Check3rdPoint_Click();
    SelectReferenceLine(0, copy_.fTempECalManKev1);
    SelectReferenceLine(1, copy_.fTempECalManKev2);
    // The earlier fills tried the calibration with boxes still empty; the check after this last
    // one sees all the points and decides the state of OK.
    SelectReferenceLine(2, third ? copy_.fTempECalManKev3 : 0.0F);
    // A channel typed at once goes into the first point.
    TextChannel[0]->setFocus();
}

void ECal1Window::SelectReferenceLine(int point, float energy) {
    // The qualified name is needed: the member of the same name hides the free function.
    calibration::SelectReferenceLine(ComboEnergy[size_t(point)], energy);
    ComboEnergy_Change(point); // setting an equal text reports no change
}

// A value out of range blocks OK at once without a trial calibration. A good value does not free
// it by itself, since another box may still be red or the points may not calibrate.
void ECal1Window::Check(int field, bool out, QWidget* box) {
    Colour(box, out);
    bFieldOutOfRange[size_t(field)] = out;
    if (out)
        gate_.SetError(kPointsFlag, true);
    else
        UpdateOk();
}

void ECal1Window::TextChannel_Change(int point) {
    setup_dialogs::NumericBox* box = TextChannel[size_t(point)];
    // The last channel is still allowed: with 1024 channels 1023 passes and 1023.5 turns red.
    Check(ChannelField(point), ReadNumber(box->text()) > double(adcChannels_) - 1.0, box);
}

void ECal1Window::ComboEnergy_Change(int point) {
    QLineEdit* box = ComboEnergy[size_t(point)]->lineEdit();
    // The limit itself is out: 9999.9 passes, 10000 turns red.
    Check(EnergyField(point), ReadNumber(box->text()) >= 10000.0, box);
}

void ECal1Window::ComboEnergy_Click(int point) {
    Colour(ComboEnergy[size_t(point)]->lineEdit(), false);
    bFieldOutOfRange[size_t(EnergyField(point))] = false;
    // The third point must pass as well: a red third row can never be committed.
    UpdateOk();
}

// The third row keeps its texts and flags while it is off, so ticking the box again brings the
// same point back, red or not.
void ECal1Window::Check3rdPoint_Click() {
    const bool on = Check3rdPoint->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{Label3rdChannel, TextChannel[2], Label3rdEnergy,
                                                      ComboEnergy[2], Label3rdKeV})
        w->setEnabled(on);
    nPointCount = on ? 3 : 2;
    UpdateOk();
}

void ECal1Window::UpdateOk() {
    const auto& f = bFieldOutOfRange;
    bool clear = !f[0] && !f[1] && !f[2] && !f[3];
    // Flags 4 and 5 belong to the third point and count only while it is in use.
    if (nPointCount == 3)
        clear = clear && !f[4] && !f[5];
    // The calibration is tried only when the flags are clear, so the point arrays keep older
    // values while a box is red.
    gate_.SetError(kPointsFlag, !(clear && CalibrateFromFields()));
}

// Reads all three rows even when two are in use; nPointCount tells the computation how many to
// take. Only the verdict matters to the caller, as OK stores the points and not the coefficients.
bool ECal1Window::CalibrateFromFields() {
    for (size_t i = 0; i < 3; ++i) {
        fPointChannel[i] = float(ReadNumber(TextChannel[i]->text()));
        fPointEnergy[i] = float(ReadNumber(ComboEnergy[i]->currentText()));
    }
    fCoefficients = {};
    return core::ComputeEnergyCalibration(fCoefficients, fPointChannel, fPointEnergy, nPointCount,
                                          adcChannels_);
}

// OK is enabled only after UpdateOk has calibrated from the current texts, so the arrays match the
// boxes and need no second reading.
void ECal1Window::CommandOk_Click() {
    StorePoints(copy_, fPointChannel, fPointEnergy, nPointCount);
    accept();
}

} // namespace calibration
