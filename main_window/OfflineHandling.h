#pragma once
// The main window's side of losing and regaining the analyser: going offline after a failed call, the Connect
// and Disconnect command, assuming a model while none is connected, and charging from USB. The main window
// forwards its QORNOffline and these commands here.
namespace main_window {

class MainWindow;

// Connects the handlers of CmdFileConnect, CmdFileMcaKib, CmdFileMcaZef and CmdSetupUsbCharger.
void InstallOfflineHandling(MainWindow& window);

// Shows the connection, start and quit dialog over the main window in the mode that nInOutMode holds, and
// finishes an offline handling that ran while the dialog was open.
void ShowConnectionDialog(MainWindow& window);

// The main window's QORNOffline: the program goes offline and offers to reconnect. While the connection
// dialog is open that dialog asks instead, and the rest is done when it closes.
void GoOffline(MainWindow& window);

// The presentation of a spectrum that came from elsewhere (a reconnection, a read file): without rejected
// spectra the accepted one of the same view, and with the external TTL input the MCS view.
void CorrectPresentation();

void CmdFileConnect_Click(MainWindow& window);
void CmdFileMcaKib_Click(MainWindow& window);
void CmdFileMcaZef_Click(MainWindow& window);
void CmdSetupUsbCharger_Click(MainWindow& window);

} // namespace main_window
