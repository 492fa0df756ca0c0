#pragma once
// The device library's port selection: lists the analysers that answer on the computer's ports and lets the
// person pick one. COMM_INIT_SELECT shows it when a window asks for the link.
#include "platform/devlink/DeviceBackend.h"

#include <QDialog>
#include <vector>

class QListWidget;
class QPushButton;

namespace core {

class PortSelectDialog : public QDialog {
    Q_OBJECT
public:
    explicit PortSelectDialog(const std::vector<devlink::PortChoice>& choices, QWidget* parent = nullptr);
    // The chosen entry, -1 when none is selected.
    [[nodiscard]] int Chosen() const;

private:
    void ListPorts_CurrentRowChanged(int row);

    QListWidget* listPorts_;
    QPushButton* commandOk_;
};

// Lets COMM_INIT_SELECT show PortSelectDialog (through RunModal, so tests can drive it).
void InstallPortSelectDialog();

} // namespace core
