#pragma once
// Installs the windows that the MCA dialog's visual buttons open. Until the visual LLD/ULD window is built,
// its button opens the setup spectrum view itself, with the view's keys only, in that window's frame.
namespace main_window {

void InstallSetupViewOpeners();

} // namespace main_window
