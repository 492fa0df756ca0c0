#include "visual_view/TargetCentroidWindow.h"

#include "core/TextHelpers.h"
#include "core/WindowPlacement.h"
#include "setup_dialogs/NumericBox.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace visual_view {

namespace {

constexpr int kMaxLength = 7;
const QString kRangeFlag = QStringLiteral("target");

QString OneDecimal(double value) {
    return core::FormatWithPoint(value, QStringLiteral("0.0"));
}

// A twip rectangle in pixels.
QRect Twips(int x, int y, int width, int height) {
    return {core::TwipsToPixels(x), core::TwipsToPixels(y), core::TwipsToPixels(width),
            core::TwipsToPixels(height)};
}

} // namespace

TargetCentroidWindow::TargetCentroidWindow(QWidget* parent, float target, float lowerBound, float upperBound,
                                           bool energyAxis, int helpContext)
    : SetupDialog(parent, QStringLiteral("TargetCentroidWindow"), QStringLiteral("Automatic fine gain setup"),
                  helpContext),
      fTargetCentroid(target), fLowerBound(lowerBound), fUpperBound(upperBound) {
    setFont(core::DialogFont(9.75));
    Label = new QLabel(QStringLiteral("Target centroid:"), this);
    Label->setObjectName(QStringLiteral("Label"));
    Label->setGeometry(Twips(240, 360, 1452, 252));
    // The dialog font here may be wider than the one the sizes were made for: the label grows to its text,
    // and the text box, its unit and the window move over by as much, so that the label keeps its distance
    // from the box.
    const int grow = std::max(0, Label->sizeHint().width() - Label->width());
    Label->resize(Label->width() + grow, Label->height());
    setFixedSize(core::TwipsToPixels(3675) + grow, core::TwipsToPixels(1710));
    TextTargetCentroid = new setup_dialogs::NumericBox(QStringLiteral("TextTargetCentroid"), this,
                                                       setup_dialogs::NumericAccepts{.decimals = true});
    TextTargetCentroid->setGeometry(Twips(1800, 336, 1092, 360).translated(grow, 0));
    TextTargetCentroid->setAlignment(Qt::AlignRight);
    TextTargetCentroid->setMaxLength(kMaxLength);
    LabelUnit = new QLabel(energyAxis ? QStringLiteral("keV") : QStringLiteral("Ch"), this);
    LabelUnit->setObjectName(QStringLiteral("LabelUnit"));
    LabelUnit->setGeometry(Twips(3000, 360, 372, 252).translated(grow, 0));
    CommandOk = NamedButton(QStringLiteral("CommandOk"), QStringLiteral("OK"));
    CommandOk->setGeometry(Twips(360, 1080, 1212, 372));
    CommandCancel = NamedButton(QStringLiteral("CommandCancel"), QStringLiteral("Cancel"));
    CommandCancel->setGeometry(Twips(2040, 1080, 1212, 372));
    UseButtons(CommandOk, CommandCancel, nullptr);
    gate_.AddButton(CommandOk);

    TextTargetCentroid->SetRepair(
        [](const QString& text) { return OneDecimal(setup_dialogs::NumericBox::NumberOf(text)); });
    connect(TextTargetCentroid, &QLineEdit::textChanged, this,
            &TargetCentroidWindow::TextTargetCentroid_Change);
    connect(CommandOk, &QPushButton::clicked, this, &TargetCentroidWindow::CommandOk_Click);
    TextTargetCentroid->setText(OneDecimal(static_cast<double>(target)));
    TextTargetCentroid_Change();
    TextTargetCentroid->setFocus();
    core::CentreWindow(*this, parent);
}

void TargetCentroidWindow::TextTargetCentroid_Change() {
    // A target may lie up to 0.05 beyond a bound (what shows as the bound with one decimal), the sums taken
    // in single precision.
    const auto v = static_cast<float>(TextTargetCentroid->Value());
    const bool inRange = v + 0.05F >= fLowerBound && v - 0.05F <= fUpperBound;
    QPalette colours = TextTargetCentroid->palette();
    colours.setColor(QPalette::Text, inRange ? QApplication::palette(TextTargetCentroid).color(QPalette::Text)
                                             : QColor(Qt::red));
    TextTargetCentroid->setPalette(colours);
    gate_.SetError(kRangeFlag, !inRange);
}

void TargetCentroidWindow::CommandOk_Click() {
    fLowerBound = fUpperBound;
    fTargetCentroid = static_cast<float>(TextTargetCentroid->Value());
    accept();
}

} // namespace visual_view
