#pragma once
// File > Report table: the inspector chooses spectrum files; each is read in turn in the progress window
// and its ROIs listed in the workbook, which is then saved where the inspector says.
#include "printing/FileRunWindow.h"
#include "printing/RoiWorkbook.h"

#include <cstdint>

namespace printing {

inline constexpr int32_t kReportWindowHelpContext = 11105;
inline constexpr int32_t kNoSpectrumFileReadHelpContext = 10901;
inline constexpr int32_t kCannotMakeReportHelpContext = 10902;

// The progress window of the report table: reads one file per tick and appends its rows to `workbook`.
class ReportWindow : public FileRunWindow {
    Q_OBJECT
public:
    ReportWindow(RoiWorkbook& workbook, QWidget* parent = nullptr);

private:
    void HandleFile(const QString& directory, const QString& name, bool colourLabel) override;
    void Unload(bool completed) override;

    RoiWorkbook& workbook_;
};

// The Report table command.
void MakeReportTable(QWidget* owner);

} // namespace printing
