/*
 * Builds the dialog from the stored device and port and writes the selection back on OK. The
 * constructor only reads the program state; CommandOk_Click is the one place here that changes it.
 */
#include "setup_dialogs/Connect2Dialog.h"

#include "core/ProgramState.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace setup_dialogs {

namespace {
constexpr int kSerialPorts = 256;
}

Connect2Dialog::Connect2Dialog(QWidget* parent)
    : SetupDialog(parent, QStringLiteral("Connect2Dialog"), QStringLiteral("Connect additional device"),
                  kConnect2DialogHelpContext) {
    auto& vars = core::State().core;
    Label1 = new QLabel(QStringLiteral("Connect"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ComboDevice = new QComboBox(this);
    ComboDevice->setObjectName(QStringLiteral("ComboDevice"));
    // Device numbers are list positions plus 1, so this first item is device 1 and the order of
    // items must not change.
    ComboDevice->addItem(QStringLiteral("Tarso"));
    Label2 = new QLabel(QStringLiteral("on"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    ComboPort = new QComboBox(this);
    ComboPort->setObjectName(QStringLiteral("ComboPort"));

    // A stored device number that names no item leaves none selected; OK then hands back 0.
    ComboDevice->setCurrentIndex(
        vars.nAdditionalDevice - 1 < ComboDevice->count() ? vars.nAdditionalDevice - 1 : -1);
    for (int n = 1; n <= kSerialPorts; ++n) {
        const QString port = QStringLiteral("COM%1").arg(n);
        // With the analyser on COM3 the list goes from COM2 to COM4, so a position does not give
        // the port number and ports are looked up by text.
        if (port != vars.sPortName)
            ComboPort->addItem(port);
    }
    const int stored = ComboPort->findText(vars.sAdditionalDevicePort);
    // A stored port that is not in the list, for instance because the analyser now uses it, falls
    // back to the first entry.
    ComboPort->setCurrentIndex(stored >= 0 ? stored : 0);

    auto* row = new QHBoxLayout;
    row->addWidget(Label1);
    row->addWidget(ComboDevice);
    row->addWidget(Label2);
    row->addWidget(ComboPort);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    // CommandOk is not assigned before this call, so the connect below has to follow it.
    layout->addLayout(StandardButtons(CommandOk, CommandCancel, CommandHelp));
    connect(CommandOk, &QPushButton::clicked, this, &Connect2Dialog::CommandOk_Click);
}

void Connect2Dialog::CommandOk_Click() {
    auto& vars = core::State().core;
    // No selection is index -1 and so becomes 0. The result goes into the choice, not into
    // nAdditionalDevice, which the constructor reads.
    vars.nAdditionalDeviceChoice = int16_t(ComboDevice->currentIndex() + 1);
    vars.sAdditionalDevicePort = ComboPort->currentText();
    accept();
}

} // namespace setup_dialogs
