#pragma once
// Preferences files (".p07"): one whole set of the preferences dialog's entries as 23 text lines in
// Windows-1252 with CR LF, the first "Customized preferences for Veltra(I) file version 3". A file of an
// older version has the same lines; only version 3 carries the toolbar layout in line 10. Reading is all or
// nothing: the first line that fails its check makes the whole file faulty.
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace setup_dialogs {

inline constexpr int kPreferencesFileVersion = 3;
inline constexpr int kPreferencesFileLines = 23;
// The longest toolbar layout a file may carry, in bytes.
inline constexpr int kPreferencesLayoutMax = 200;

// What the dialog's controls show, as the file keeps it.
struct PreferenceEntries {
    bool autosaveOn = false;           // CheckAutoSave
    int16_t createMode = 0;            // OptionCreateMode: 0 numbering, 1 facility code and item ID
    QString autosaveDirectory;         // TextAutosaveDir
    QString filenameBegin;             // TextFilenameBegin
    QString filenameCount;             // TextFilenameCount, as the box shows it
    int16_t colorOption = 0;           // OptionColor: 0 colored, 1 grayscale
    int16_t graphType = 0;             // OptionType: 0 bars, 1 line, 2 pixels
    bool toolbarVisible = false;       // CheckToolbar
    QByteArray toolbarLayout;          // the working toolbar layout
    QString dataDirectory;             // TextDataDir
    QString setupDirectory;            // TextSetupDir
    QString repeatDirectory;           // TextRepeatDir
    bool guidedMode = false;           // CheckGuidedMode
    bool inspectionInfo = false;       // CheckInspectionInfo
    int16_t smoothPoints = 0;          // OptionSmooth: 0 user defined, 3 or 5
    std::array<bool, 4> openOptions{}; // CheckOpenOptions(0) to (3)
    std::array<bool, 3> saveOptions{}; // CheckSaveOptions(0) to (2)

    bool operator==(const PreferenceEntries&) const = default;
};

// A file read back: its entries (the file number already written with five digits) and its version. Only a
// file of version 3 carries a layout; for older versions `entries.toolbarLayout` is empty and means nothing.
struct PreferencesFileContent {
    PreferenceEntries entries;
    int version = kPreferencesFileVersion;
    [[nodiscard]] bool HasLayout() const { return version == kPreferencesFileVersion; }
};

// Line 10: each byte as upper-case hexadecimal without leading zero, right-aligned in two places, and a
// blank: 100, 0, 0, 255 give "64  0  0 FF ".
[[nodiscard]] QString LayoutLine(const QByteArray& layout);

// The 23 lines, each ending in CR LF.
[[nodiscard]] QByteArray ComposePreferencesFile(const PreferenceEntries& entries);
// The content of a file's bytes; nullopt when the file is faulty.
[[nodiscard]] std::optional<PreferencesFileContent> ParsePreferencesFile(QByteArrayView bytes);

// The name of the first text entry holding a character that Windows-1252 has no byte for ("favorite data
// directory", ...), as the dialog names the box; empty when the file can keep every entry as it stands.
[[nodiscard]] QString EntryOutsideCharset(const PreferenceEntries& entries);

// Writes the file through a temporary file renamed over it, so an old file stays whole when writing fails.
// False when it could not be written.
[[nodiscard]] bool SavePreferencesFile(const QString& path, const PreferenceEntries& entries);
// nullopt when the file cannot be read or is faulty.
[[nodiscard]] std::optional<PreferencesFileContent> LoadPreferencesFile(const QString& path);

// What stands wrong in a directory box, checked in this order; the drive of a path is usable when its mount
// point is a fixed disk that is mounted and ready.
enum class DirectoryProblem { None, Empty, NoFullPath, DriveNotUsable, Missing };
[[nodiscard]] DirectoryProblem CheckDirectoryBox(const QString& text);

} // namespace setup_dialogs
