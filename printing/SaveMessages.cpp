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

void SaveReportBeside(const QString& spectrumPath, Sound sound,
                      const std::function<bool(const QString&)>& writer) {
    const QString report = ReportPathOf(spectrumPath);
    if (core::CountFilesThatFit(report, kReportFileSize) < 1)
        ShowSaveMessage(QStringLiteral("The disk is full!"), QStringLiteral("Cannot save the report."),
                        sound);
    else if (!(writer ? writer(report) : WriteReportFile(report)))
        ShowSaveMessage(QStringLiteral("Cannot save the report file."),
                        QStringLiteral("The file could not be written."), sound);
}

} // namespace printing
