#pragma once
#include <QMainWindow>

namespace main_window {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    // Caption: "Veltra (I)" followed by the spectrum's title.
    void UpdateCaption();
};

} // namespace main_window
