#pragma once
// A small window beside the main window listing the presented view's ROIs with their limits and figures, the
// row under the cursor marked. It never keeps the keyboard: activated, it hands the focus back to its owner,
// and keys that reach it go on to the owner.
#include "display/MainWindowHooks.h"

#include <QWidget>
#include <array>

class QLabel;

namespace display {

class RoiTableWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRows = 16;

    // The owner is the main window, whose energy calibration the table uses; the table is built at once.
    RoiTableWindow(QWidget* owner, const MainWindowHooks& hooks);
    ~RoiTableWindow() override;

    // 0 rebuilds the table for the presented view and marks the cursor's row; any other value only moves the
    // marking to the ROI under the cursor.
    void OrganizeRoiTable(int16_t nOption);

    int MarkedRow() const { return nMarkedRow_; }
    QWidget* Picture() const { return picture_; }
    // The label of column `column` (0 number, 1 begin, 2 end, 3 centroid, 4 integral, 5 area, 6 "±", 7 area
    // error, 8 FWHM, 9 FWTM) in row `row`.
    QLabel* Cell(int row, int column) const;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    void SetRowMarked(int row, bool marked);
    int Px(int twips) const;

    const MainWindowHooks& hooks_;
    QWidget* picture_ = nullptr;
    std::array<std::array<QLabel*, 10>, kRows> cells_{};
    int16_t nCursorChannel_ = 0;
    int nMarkedRow_ = -1;
};

} // namespace display
