#pragma once
// The desktop's own message box behind the message seam: modal over the active window, titled "Veltra for
// Inspectors", its buttons and icon as the message asks. InstallDesktopSeams() installs it; a test that
// drives the program as a person does shows it too.
#include "core/Seams.h"

namespace core {

Answer DesktopMessage(const Message& message);

} // namespace core
