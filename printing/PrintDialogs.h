#pragma once
// The three small dialogs that decide what a printout holds: what to print (Print Manager), the vertical
// scale of printed files and how many spectra a page takes. Each hands its answer back through its print
// variable (printing::PrintVars) and prints nothing itself.
#include <QColor>
#include <QDialog>
#include <QWidget>

#include <array>
#include <cstdint>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace printing {

inline constexpr int32_t kPrintManagerHelpContext = 11100;
inline constexpr int32_t kScaleWindowHelpContext = 11102;
inline constexpr int32_t kFormatWindowHelpContext = 11103;
inline constexpr int32_t kPrintWindowHelpContext = 11104;

class PrintManagerWindow : public QDialog {
    Q_OBJECT
public:
    explicit PrintManagerWindow(QWidget* parent = nullptr);

    QGroupBox* Frame1;
    std::array<QRadioButton*, 2> OptionPrint{};
    std::array<QCheckBox*, 4> CheckPrint{};
    QPushButton* CommandOk;
    QPushButton* CommandCancel;
    QPushButton* CommandHelp;

private:
    void OptionPrint_Click(int index);
    void CheckPrint_Click();
    void CommandOk_Click();
    void UpdateOk();

    bool amplitude_ = false; // an amplitude spectrum is in memory
};

class ScaleWindow : public QDialog {
    Q_OBJECT
public:
    explicit ScaleWindow(QWidget* parent = nullptr);

    QGroupBox* Frame1;
    std::array<QRadioButton*, 3> OptionScaleMode{};
    QPushButton* CommandOk;
    QPushButton* CommandCancel;
    QPushButton* CommandHelp;

private:
    void CommandOk_Click();
};

// The frame around a page sketch; its colour tells whether the sketch is chosen and has the focus.
class ShapeSelected : public QWidget {
    Q_OBJECT
public:
    explicit ShapeSelected(QWidget* parent);
    void SetBorderColour(QColor colour);
    [[nodiscard]] QColor BorderColour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
};

// A sketch of a page with its cells; takes the focus, a click, Space and Enter, and the arrow keys.
class PictureFormat : public QWidget {
    Q_OBJECT
public:
    PictureFormat(int index, QWidget* parent);

signals:
    void Clicked(int index);
    void KeyPressed(int index, int key);
    void FocusChanged(int index, bool in);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int index_;
};

class FormatWindow : public QDialog {
    Q_OBJECT
public:
    explicit FormatWindow(QWidget* parent = nullptr);

    std::array<PictureFormat*, 5> Picture{};
    std::array<ShapeSelected*, 5> Shape{};
    QPushButton* CommandOk;
    QPushButton* CommandCancel;
    QPushButton* CommandHelp;
    [[nodiscard]] int SelectedFormat() const { return nSelectedFormat; }

private:
    void PictureFormat_Click(int index);
    void PictureFormat_Key(int index, int key);
    void PictureFormat_Focus(int index, bool in);
    void CommandOk_Click();

    int16_t nSelectedFormat = 0;
};

} // namespace printing
