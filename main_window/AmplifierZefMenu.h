#pragma once
// Setup > Amplifier for a ZEF: its amplifier dialog in MCA mode, by the setup-command convention.
namespace main_window {

class MainWindow;

// Connects Setup > Amplifier.
void InstallAmplifierMenu(MainWindow& window);
// The command's handler: the ZEF rows here; the KIB rows belong to the KIB amplifier dialog.
void CmdSetupAmplifier_Click(MainWindow& window);
// The ZEF rows: the amplifier dialog, then back to MCS mode with the ROIs and the status.
void RunAmplifierZefCommand(MainWindow& window);

} // namespace main_window
