#pragma once
// The settings kept in the settings store, with their defaults. LoadSettings fills them at start-up and
// SaveSettings writes them back at exit; in between only these variables change.

#include <QString>
#include <array>
#include <cstdint>

namespace core {

// Where the favourite directories point when nothing valid is stored: ~/Veltra/DATA and ~/Veltra/SETUP.
QString DefaultDataDirectory();
QString DefaultSetupDirectory();

struct SettingsVars {
    // Autosave
    bool bAutosaveOn = false;
    int16_t nAutosaveFileNameMode = 0;
    QString sAutosaveDirectory = DefaultDataDirectory();
    QString sAutosaveFileNameBegin = QStringLiteral("ABC");
    int32_t lAutosaveFileNumber = 0;

    // Communication
    QString sPortName = QStringLiteral("Search ...");
    QString sAdditionalDevicePort = QStringLiteral("COM2");
    int16_t nAdditionalDevice = 1;
    int16_t nMcaNumber = 0;
    int16_t nInterfaceId = 0;

    // Favorite Directories
    QString sFavoriteDataDirectory = DefaultDataDirectory();
    QString sFavoriteRepeatDirectory = DefaultDataDirectory();
    QString sFavoriteSetupDirectory = DefaultSetupDirectory();

    // Miscellaneous
    bool bUserGuidedMode = true;
    bool bPromptInspectionInfo = true;
    int16_t nPreferredSmoothPoints = 0; // 0 ask, else 3 or 5

    // Open Options
    bool bReadData = true;
    bool bReadRois = true;
    bool bReadEnergyCalibration = true;
    bool bReadSetup = true;

    // Save Options
    bool bPromptToSave = true;
    bool bPromptForRemarks = true;
    bool bAutosaveReportFile = false;

    // Inspection information: the two parts of the computer ID last confirmed in the inspection dialog.
    std::array<QString, 2> sLastComputerId;

    // Recently used files, element 0 the most recent; an empty text is an empty slot.
    std::array<QString, 4> sRecentFiles;
};

} // namespace core
