#pragma once
// The about box: the application title, the program's version and the maker's logo, laid out in fixed pixels.
#include "core/Titles.h"

#include <QDialog>
#include <cstdint>

class QLabel;
class QPushButton;

namespace main_window {

inline constexpr int32_t kInfoWindowHelpContext = 2311;

using core::VersionText;

class InfoWindow : public QDialog {
    Q_OBJECT
public:
    explicit InfoWindow(QWidget* mainWindow = nullptr);

    QLabel* LabelAppName;
    QLabel* LabelVersion;
    QLabel* PictureIcon;
    QLabel* PictureKorvel;
    QPushButton* CommandOk;

private:
    void CommandOk_Click();
};

} // namespace main_window
