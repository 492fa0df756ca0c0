#pragma once
// Setup > Amplifier: the amplifier dialog of the connected model around the setup-command convention. On a
// KIB the amplifier dialog, or the visual amplifier window itself when the ADC input is not the amplifier;
// on a ZEF the ZEF amplifier dialog.
namespace main_window {

class MainWindow;

void InstallAmplifierMenu(MainWindow& window);
void CmdSetupAmplifier_Click(MainWindow& window);

} // namespace main_window
