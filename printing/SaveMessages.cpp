/*
 * Words the save messages and writes the report that accompanies a spectrum file. SaveReportBeside
 * checks the room first, then writes, and sends either failure through ShowSaveMessage.
 */
#include "printing/SaveMessages.h"

#include "core/PathHelpers.h"
#include "core/Seams.h"
#include "core/Sounds.h"
#include "printing/Autosave.h"
#include "printing/ReportFile.h"

namespace printing {

void ShowSaveMessage(const QString& line1, const QString& line2, Sound sound) {
    if (sound == Sound::Warning)
        core::PlayWarningSound();
    core::Message message;
    message.text = line1 + QStringLiteral("\r\r") + line2;
    message.icon = core::Icon::Exclamation;
    core::ShowMessage(message);
}

QString NotWrittenLine(const QString& reason) {
    return reason.isEmpty() ? QStringLiteral("The file could not be written.") : reason;
}

// Nothing is returned, so a caller learns of a failure only through the message box. An empty
// `writer` must not be called, as std::function would throw; the test before the call picks
// WriteReportFile instead.
void SaveReportBeside(const QString& spectrumPath, Sound sound, RoomLine order, const FileWriter& writer) {
    const QString report = ReportPathOf(spectrumPath);
    QString reason;
    if (core::CountFilesThatFit(report, kReportFileSize) < 1) {
        const QString full = QStringLiteral("The disk is full!");
        const QString cannot = QStringLiteral("Cannot save the report.");
        if (order == RoomLine::DiskFirst)
            ShowSaveMessage(full, cannot, sound);
        else
            ShowSaveMessage(cannot, full, sound);
    } else if (!(writer ? writer(report, &reason) : WriteReportFile(report, &reason))) {
        ShowSaveMessage(QStringLiteral("Cannot save the report file."), NotWrittenLine(reason), sound);
    }
}

} // namespace printing
