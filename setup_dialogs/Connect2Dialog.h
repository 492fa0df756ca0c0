#pragma once
// Which additional device to connect, and on which serial port: the only device is the Tarso neutron
// detector. Its port list leaves out the analyser's own port. OK hands back nAdditionalDeviceChoice (1: the
// detector) and the chosen port in sAdditionalDevicePort; Cancel, Esc and the close box leave the choice at
// 0.
#include "setup_dialogs/SetupDialog.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace setup_dialogs {

inline constexpr int32_t kConnect2DialogHelpContext = 1501;

class Connect2Dialog : public SetupDialog {
    Q_OBJECT
public:
    explicit Connect2Dialog(QWidget* parent = nullptr);

    QLabel* Label1;
    QComboBox* ComboDevice;
    QLabel* Label2;
    QComboBox* ComboPort;
    QPushButton* CommandOk;
    QPushButton* CommandCancel;
    QPushButton* CommandHelp;

private:
    void CommandOk_Click();
};

} // namespace setup_dialogs
