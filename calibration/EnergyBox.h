#pragma once
// The editable energy box of the calibration dialogs: a combo box with the reference lines.
#include <QString>

class QComboBox;
class QWidget;

namespace calibration {

// An editable combo box holding the reference lines, its text right-aligned.
QComboBox* NewEnergyCombo(const QString& name, QWidget* parent);
// The keys of an energy box: digits, backspace and one "." (with commaIsPoint, "," counts as "."). Only keys
// are filtered, as a picked row's text carries its nuclide until the box is left. Entering the box selects
// its text; leaving it rewrites the text as an energy.
void FilterEnergyKeys(QComboBox* combo, bool commaIsPoint);
// The row of a stored energy selected and its text shown without the nuclide.
void SelectReferenceLine(QComboBox* combo, float energy);

} // namespace calibration
