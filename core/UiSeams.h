#pragma once
// Window-side seams: running a modal dialog and choosing a printer. main() installs the real ones (exec() and
// the system print dialog); tests drive the dialog instead of blocking and print into a PDF.
#include <functional>

class QDialog;
class QPrinter;
class QString;

namespace core {

// Runs a modal dialog and returns its result code (QDialog::Accepted or Rejected).
int RunModal(QDialog& dialog);
using ModalHandler = std::function<int(QDialog&)>;
void InstallModalHandler(ModalHandler handler);

// Lets the person choose and set up a printer, with the choice of printing only the selection when offered;
// false when cancelled.
bool ChoosePrinter(QPrinter& printer, bool offerSelection = false);
using PrinterHandler = std::function<bool(QPrinter&, bool offerSelection)>;
void InstallPrinterHandler(PrinterHandler handler);

// Appends a shown text to the message log that VELTRA_MESSAGE_LOG names, if any: for the end-to-end trials,
// which cannot read a window's text on the screen.
void LogShownText(const QString& caption, int helpContext, const QString& text);

// Installs the real message box, dialogs, sounds and printer choice of the desktop.
void InstallDesktopSeams();

} // namespace core
