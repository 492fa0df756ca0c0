#pragma once
// Installs the windows that the MCA dialog's visual buttons open: the visual threshold window and the visual
// LLD/ULD window, which may open the high-voltage dialog before a measurement; and the amplifier dialogs'
// pole-zero dialog.
namespace main_window {

void InstallSetupViewOpeners();

} // namespace main_window
