#pragma once
// Installs the windows that the MCA dialog's visual buttons open. Until the visual threshold and LLD/ULD
// windows are built, both buttons open the setup spectrum view itself, with the view's keys only, in the
// frame of the window they stand for.
namespace main_window {

void InstallSetupViewOpeners();

} // namespace main_window
