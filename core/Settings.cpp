/*
 * Moves the program's settings between an INI-backed store and the variables in State(). Small
 * functions build tables of Setting rows, each tying a section and key to a pointer and a
 * fallback; LoadAll and SaveAll walk the same tables in opposite directions, so a setting is
 * declared in one place. LoadSettings and SaveSettings run the tables and handle by hand what does
 * not fit a row: palette, graph type, favourite directories and inspection data.
 * State().main.nInstance has to be set before either runs, because it picks the store's file. The
 * toolbar value goes to the plain title's file whatever the instance.
 */
#include "core/Settings.h"

#include "core/PathHelpers.h"
#include "core/ProgramState.h"
#include "core/SettingsStore.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>
#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace core {

namespace {

// Empty until InstallPaletteHandler is called; LoadSettings tests it first because calling an
// empty std::function throws.
PaletteHandler gPalette;

const QString kAnalysis = QStringLiteral("Analysis");
const QString kAutosave = QStringLiteral("Autosave");
const QString kCommunication = QStringLiteral("Communication");
const QString kDisplay = QString::fromLatin1(kDisplayAppearance);
const QString kFavorites = QStringLiteral("Favorite Directories");
const QString kMiscellaneous = QStringLiteral("Miscellaneous");
const QString kOpenOptions = QStringLiteral("Open Options");
const QString kSaveOptions = QStringLiteral("Save Options");
const QString kInspection = QStringLiteral("Inspection information");
const QString kRecentFiles = QStringLiteral("Recently used files");

// Two texts stored as one: part 1, "/", part 2.
struct TwoPart {
    QString* part1;
    QString* part2;
};

using Target = std::variant<bool*, int16_t*, int32_t*, float*, QString*, TwoPart>;
using Fallback = std::variant<bool, int16_t, int32_t, float, QString>;

// One row of a settings table. The target points to a variable owned elsewhere, so a row must not
// outlive it. The fallback has to hold the pointed-to type, since Load fetches it with
// std::get<T>, which throws on a mismatch.
struct Setting {
    QString section;
    QString key;        // as read
    // Where the tables below give a separate written key, it differs from the read key only in
    // letter case. The store ignores case when matching, so the value is found again at the next
    // load.
    QString writtenKey; // as written
    Target target;
    Fallback fallback;
};

// type_identity_t keeps the fallback out of type deduction, so T comes from the variable alone.
// The literal 1 for the int16_t nAdditionalDevice is thus held as int16_t, matching its pointer;
// deducing from both would give conflicting types and not compile.
template <class T>
Setting Make(const QString& section, const char* key, T& variable, std::type_identity_t<T> fallback,
             const char* writtenKey = nullptr) {
    return Setting{section, QString::fromLatin1(key), QString::fromLatin1(writtenKey ? writtenKey : key),
                   &variable, std::move(fallback)};
}

// The empty fallback merely fills the field: Load does not use it for a two-part target.
Setting MakeTwoPart(const char* key, QString& part1, QString& part2) {
    return Setting{kInspection, QString::fromLatin1(key), QString::fromLatin1(key), TwoPart{&part1, &part2},
                   QString()};
}

// A whole or decimal number text, rounded half to even; nullopt when it is no number.
std::optional<double> ParseNumber(const QString& text) {
    QLocale c = QLocale::c();
    // By default Qt accepts well-placed group separators, so "1,000" would read as 1000. With this
    // option such a text is no number.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double d = c.toDouble(text.trimmed(), &ok);
    // "inf" and "nan" can parse successfully, so they are turned away here. NaN would otherwise
    // slip through the range tests in Convert, where every comparison with it is false.
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// Turns stored text into the target's type; nullopt makes Load use the fallback. For a bool,
// "TRUE" and "-1" give true, "0" gives false and "yes" gives nullopt.
template <class T> std::optional<T> Convert(const QString& text) {
    if constexpr (std::is_same_v<T, QString>) {
        return text;
    } else if constexpr (std::is_same_v<T, bool>) {
        const QString t = text.trimmed();
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
        const auto n = ParseNumber(t);
        return n ? std::optional<bool>(*n != 0.0) : std::nullopt;
    } else if constexpr (std::is_same_v<T, float>) {
        const auto n = ParseNumber(text);
        // Casting a double beyond the float range would be undefined, so it is refused first.
        if (!n || std::fabs(*n) > double(std::numeric_limits<float>::max()))
            return std::nullopt;
        return static_cast<float>(*n);
    } else {
        const auto n = ParseNumber(text);
        if (!n)
            return std::nullopt;
        // Rounding comes before the range test so that the value tested is the value cast. "2.5"
        // gives 2 and "3.5" gives 4; for int16_t, "32767.4" gives 32767 while "32768" gives
        // nullopt.
        const double r = std::nearbyint(*n); // the default rounding mode takes halves to the even neighbour
        if (r < double(std::numeric_limits<T>::min()) || r > double(std::numeric_limits<T>::max()))
            return std::nullopt;
        return static_cast<T>(r);
    }
}

// to_chars without a format gives the shortest text that identifies the float, so 0.1f is stored
// as "0.1" without the extra digits of its double value. It writes no terminating zero, hence the
// length taken from result.ptr.
QString SingleText(float value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

// Part 1 is the text before the first "/", part 2 at most 3 characters after it; an empty value changes
// nothing.
void SplitTwoPart(const QString& stored, const TwoPart& parts) {
    if (stored.isEmpty())
        return;
    // Only the first slash splits: "123/4567" gives "123" and "456", "a/b/c" gives "a" and "b/c",
    // and "/" empties both parts.
    const qsizetype slash = stored.indexOf(QLatin1Char('/'));
    if (slash < 0) {
        *parts.part1 = stored;
        // Without this, part 2 of an earlier ID would stay behind next to the new part 1.
        parts.part2->clear();
        return;
    }
    *parts.part1 = stored.left(slash);
    *parts.part2 = stored.mid(slash + 1, 3);
}

// A missing key, a byte value and a text that does not convert all end the same way: the target
// takes the fallback, so its earlier content does not survive. A two-part target is the exception
// and keeps what it held when there is no stored text.
void Load(const SettingsStore& store, const Setting& s) {
    const std::optional<QString> stored = store.Text(s.section, s.key);
    std::visit(
        [&](auto target) {
            if constexpr (std::is_same_v<decltype(target), TwoPart>) {
                SplitTwoPart(stored.value_or(QString()), target);
            } else {
                using T = std::remove_pointer_t<decltype(target)>;
                std::optional<T> value = stored ? Convert<T>(*stored) : std::nullopt;
                *target = value ? *value : std::get<T>(s.fallback);
            }
        },
        s.target);
}

// Chooses the text form by target type, the last branch serving both integer types. Two empty
// parts are stored as "/", which is not an empty text and therefore clears both parts at the next
// load.
void Save(SettingsStore& store, const Setting& s) {
    const QString text = std::visit(
        [](auto target) -> QString {
            using T = decltype(target);
            if constexpr (std::is_same_v<T, TwoPart>)
                return *target.part1 + QLatin1Char('/') + *target.part2;
            else if constexpr (std::is_same_v<T, bool*>)
                return *target ? QStringLiteral("True") : QStringLiteral("False");
            else if constexpr (std::is_same_v<T, float*>)
                return SingleText(*target);
            else if constexpr (std::is_same_v<T, QString*>)
                return *target;
            else
                return QString::number(*target);
        },
        s.target);
    store.SetText(s.section, s.writtenKey, text);
}

void LoadAll(const SettingsStore& store, const std::vector<Setting>& settings) {
    for (const Setting& s : settings)
        Load(store, s);
}

// Changes the store in memory only; the file is written by SettingsStore::Save.
void SaveAll(SettingsStore& store, const std::vector<Setting>& settings) {
    for (const Setting& s : settings)
        Save(store, s);
}

// The rows point into the caller's parameters, so whatever they hold when SaveSettings runs is
// what gets stored.
std::vector<Setting> AnalysisSettings(trend99::TrendParameters& t) {
    return {
        Make(kAnalysis, "TREND99 minimum counting rate", t.lMinCountingRate, 50000),
        Make(kAnalysis, "TREND99 maximum counting rate", t.lMaxCountingRate, 500000),
        Make(kAnalysis, "TREND99 minimum period", t.nMinPeriod, 30),
        Make(kAnalysis, "TREND99 maximum period", t.nMaxPeriod, 40),
        Make(kAnalysis, "TREND99 width of interval", t.nIntervalWidth, 4096),
        Make(kAnalysis, "TREND99 error probability", t.fErrorProbability, 0.1f),
    };
}

// The fallbacks repeat the initial values in SettingsVars, here and in the other tables over those
// variables. A changed default has to be altered in both places to stay consistent.
std::vector<Setting> AutosaveAndCommunicationSettings(SettingsVars& v) {
    return {
        Make(kAutosave, "On/Off", v.bAutosaveOn, false),
        Make(kAutosave, "Create file name mode", v.nAutosaveFileNameMode, 0),
        Make(kAutosave, "Directory", v.sAutosaveDirectory, DefaultDataDirectory()),
        Make(kAutosave, "File name begin", v.sAutosaveFileNameBegin, QStringLiteral("ABC")),
        Make(kAutosave, "File number", v.lAutosaveFileNumber, 0),
        Make(kCommunication, "Serial port", v.sPortName, QStringLiteral("Search ...")),
        Make(kCommunication, "Serial port 2", v.sAdditionalDevicePort, QStringLiteral("COM2")),
        Make(kCommunication, "Additional device", v.nAdditionalDevice, 1),
        Make(kCommunication, "Mca number", v.nMcaNumber, 0, "MCA number"),
        Make(kCommunication, "Interface ID", v.nInterfaceId, 0),
    };
}

// LoadSettings also uses these fallbacks for stored directories that turn out unusable. It fetches
// each target as QString*, so a row of another type here would make std::get throw.
std::vector<Setting> FavoriteSettings(SettingsVars& v) {
    return {
        Make(kFavorites, "Data directory", v.sFavoriteDataDirectory, DefaultDataDirectory()),
        Make(kFavorites, "Repeat directory", v.sFavoriteRepeatDirectory, DefaultDataDirectory()),
        Make(kFavorites, "Setup directory", v.sFavoriteSetupDirectory, DefaultSetupDirectory()),
    };
}

std::vector<Setting> MiscellaneousSettings(SettingsVars& v) {
    return {
        Make(kMiscellaneous, "User guided mode", v.bUserGuidedMode, true),
        Make(kMiscellaneous, "Prompt Inspection information", v.bPromptInspectionInfo, true,
             "Prompt inspection information"),
        Make(kMiscellaneous, "Smooth points", v.nPreferredSmoothPoints, 0),
    };
}

// Each row carries its own section, so one table can span two of them.
std::vector<Setting> OpenAndSaveOptions(SettingsVars& v) {
    return {
        Make(kOpenOptions, "Read data", v.bReadData, true),
        Make(kOpenOptions, "Read ROIs", v.bReadRois, true),
        Make(kOpenOptions, "Read energy calibration", v.bReadEnergyCalibration, true),
        Make(kOpenOptions, "Read setup", v.bReadSetup, true),
        Make(kSaveOptions, "Prompt to save", v.bPromptToSave, true),
        Make(kSaveOptions, "Prompt for remarks", v.bPromptForRemarks, true),
        Make(kSaveOptions, "Autosave report file", v.bAutosaveReportFile, false),
    };
}

// Shared by the table below and LoadSettings, which searches for this key when it restores the
// computer ID alone.
const char* const kComputerId = "Computer ID";

// In the order in which they are read and written; the computer ID comes from sLastComputerId.
std::vector<Setting> InspectionSettings(SettingsVars& v) {
    // Apart from the computer ID, the rows point into the inspection data of the main spectrum.
    // The computer ID row fills sLastComputerId, and LoadSettings copies that pair into the
    // spectrum.
    core::InspectionInfo& i = State().main.tSpectrum.Inspection;
    return {
        MakeTwoPart("Inspection number", i.sInspectionNumber1, i.sInspectionNumber2),
        Make(kInspection, "Date", i.sDate, QStringLiteral("1969/12/31")),
        Make(kInspection, "Inspector 1", i.sInspector1, QString()),
        Make(kInspection, "Inspector 2", i.sInspector2, QString()),
        Make(kInspection, "Section 1", i.sSection1, QString()),
        Make(kInspection, "Section 2", i.sSection2, QString()),
        Make(kInspection, "Facility name", i.sFacilityName, QString()),
        Make(kInspection, "Facility code", i.sFacilityCode, QString()),
        Make(kInspection, "MBA", i.sMba, QString()),
        Make(kInspection, "Stratum", i.sStratum, QString()),
        Make(kInspection, "Item description", i.sItemDescription, QString()),
        Make(kInspection, "Reactor type", i.sReactorType, QString()),
        Make(kInspection, "Instrument code", i.sInstrumentCode, QString()),
        MakeTwoPart(kComputerId, v.sLastComputerId[0], v.sLastComputerId[1]),
        Make(kInspection, "Detector type", i.sDetectorType, QString()),
        MakeTwoPart("Detector ID", i.sDetectorId1, i.sDetectorId2),
        Make(kInspection, "Preamplifier type", i.sPreamplifierType, QString()),
        MakeTwoPart("Preamplifier ID", i.sPreamplifierId1, i.sPreamplifierId2),
    };
}

std::vector<Setting> RecentFileSettings(SettingsVars& v) {
    return {
        Make(kRecentFiles, "File 1", v.sRecentFiles[0], QString()),
        Make(kRecentFiles, "File 2", v.sRecentFiles[1], QString()),
        Make(kRecentFiles, "File 3", v.sRecentFiles[2], QString()),
        Make(kRecentFiles, "File 4", v.sRecentFiles[3], QString()),
    };
}

// Stands for "the drive can be accessed and the path exists": an absolute path that exists on a mounted,
// ready file system.
bool IsUsableFavorite(const QString& path) {
    // A relative path is refused because its meaning would shift with the working directory, which
    // EnsureFavoriteDirectories changes.
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || !QFileInfo::exists(path))
        return false;
    const QStorageInfo storage(path);
    return storage.isValid() && storage.isReady();
}

const QString kColorKey = QStringLiteral("Color");
const QString kGraphTypeKey = QStringLiteral("Graph Type");
// Writing this spelling renames an existing "Graph Type" entry instead of adding a second one, as
// the store matches keys without regard to case.
const QString kGraphTypeWrittenKey = QStringLiteral("Graph type");
const QString kToolbarOnOffKey = QStringLiteral("Toolbar on/off");
// The position of a name is the value of lGraphType: 0 bars, 1 line, 2 pixels. Loading and saving
// both depend on this order.
const std::array<QString, 3> kGraphTypeNames = {QStringLiteral("bars"), QStringLiteral("line"),
                                                QStringLiteral("pixels")};
// SaveSettings recognises the coloured palette by this value in lGraphColor[0], so a change to the
// palette colours can affect which name is stored.
const int32_t kColorPaletteRed = 255;

} // namespace

// The result also names the settings file, so instance 2 keeps its values under "Veltra for
// Inspectors (2)". A changed format would leave existing settings unread.
QString ApplicationName(int16_t instance) {
    const QString title = QString::fromLatin1(kApplicationTitle);
    if (instance == 1)
        return title;
    return title + QLatin1String(" (") + QString::number(instance) + QLatin1Char(')');
}

// Has to run before LoadSettings; with no handler installed the stored colour is read but no
// palette is built from it.
void InstallPaletteHandler(PaletteHandler handler) {
    gPalette = std::move(handler);
}

void LoadSettings() {
    CoreVars& v = State().core;
    core::MainVars& mv = State().main;
    display::DisplayVars& iv = State().display;
    const SettingsStore store(ApplicationName(mv.nInstance));

    LoadAll(store, AnalysisSettings(mv.tSpectrum.Trend99));
    LoadAll(store, AutosaveAndCommunicationSettings(v));

    const QString color = store.Text(kDisplay, kColorKey).value_or(QStringLiteral("colored"));
    // The match is exact: a missing entry or any other text, "Grey" included, selects the coloured
    // palette.
    if (gPalette)
        gPalette(color == QLatin1String("grey") ? Palette::Grey : Palette::Color);
    const QString graphType = store.Text(kDisplay, kGraphTypeKey).value_or(kGraphTypeNames[0]);
    iv.lGraphType = graphType == kGraphTypeNames[1] ? 1 : graphType == kGraphTypeNames[2] ? 2 : 0;

    // Loaded row by row, because a path that reads well may still be gone, for instance with a
    // removed drive. The fallback is put in without a check of its own; EnsureFavoriteDirectories
    // tries to create it if it is missing.
    for (const Setting& s : FavoriteSettings(v)) {
        Load(store, s);
        QString& directory = *std::get<QString*>(s.target);
        if (!IsUsableFavorite(directory))
            directory = std::get<QString>(s.fallback);
        // The target's address identifies the row. Copying after the check gives sRepeatDirectory
        // the corrected path.
        if (&directory == &v.sFavoriteRepeatDirectory)
            mv.sRepeatDirectory = directory;
    }

    LoadAll(store, MiscellaneousSettings(v));
    // No table has a row for the timeout, so it is set here at each load.
    v.lCommTimeout = 1000;
    LoadAll(store, OpenAndSaveOptions(v));

    const std::vector<Setting> inspection = InspectionSettings(v);
    // The flag was loaded with the miscellaneous settings above; testing it earlier would act on
    // its value from before the load.
    if (v.bPromptInspectionInfo) {
        LoadAll(store, inspection);
    } else {
        // With prompting off, the date becomes the clock's current day and the remaining fields,
        // except the computer ID, keep what they held. The C locale keeps the digits independent
        // of the user's language.
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(platform::GetClock().NowMs());
        mv.tSpectrum.Inspection.sDate = QLocale::c().toString(now, QStringLiteral("yyyy/MM/dd"));
        for (const Setting& s : inspection)
            if (s.key == QLatin1String(kComputerId))
                Load(store, s);
    }
    // Runs after both branches, so the spectrum gets the last computer ID whether or not prompting
    // is on.
    mv.tSpectrum.Inspection.sComputerId1 = v.sLastComputerId[0];
    mv.tSpectrum.Inspection.sComputerId2 = v.sLastComputerId[1];

    LoadAll(store, RecentFileSettings(v));
}

// The store reads the existing file first, so entries without a row, such as the toolbar value in
// instance 1's file, are carried over when the file is rewritten. Nothing reaches the disk before
// the final Save.
void SaveSettings() {
    CoreVars& v = State().core;
    core::MainVars& mv = State().main;
    display::DisplayVars& iv = State().display;
    SettingsStore store(ApplicationName(mv.nInstance));

    SaveAll(store, AnalysisSettings(mv.tSpectrum.Trend99));
    SaveAll(store, AutosaveAndCommunicationSettings(v));
    store.SetText(kDisplay, kColorKey,
                  iv.lGraphColor[0] == kColorPaletteRed ? QStringLiteral("colored") : QStringLiteral("grey"));
    // Guards the array index; for a value outside 0 to 2 the entry already stored stays as it is.
    if (iv.lGraphType >= 0 && iv.lGraphType <= 2)
        store.SetText(kDisplay, kGraphTypeWrittenKey, kGraphTypeNames[size_t(iv.lGraphType)]);
    SaveAll(store, FavoriteSettings(v));
    SaveAll(store, MiscellaneousSettings(v));
    SaveAll(store, OpenAndSaveOptions(v));
    // With prompting off, loading skipped most of these rows, so writing them would replace the
    // stored inspection data with whatever is in memory.
    if (v.bPromptInspectionInfo)
        SaveAll(store, InspectionSettings(v));
    SaveAll(store, RecentFileSettings(v));
    // Like every other write of the store, a failure has nobody to tell at exit.
    (void)store.Save();
}

// setCurrent doubles as the test that a directory exists and can be entered. One created below is
// not entered afterwards.
void EnsureFavoriteDirectories() {
    const SettingsVars& v = State().core;
    for (const QString& directory :
         {v.sFavoriteDataDirectory, v.sFavoriteRepeatDirectory, v.sFavoriteSetupDirectory}) {
        if (QDir::setCurrent(directory))
            continue;
        // Skips an empty path and one that exists but cannot be entered, where mkpath would not
        // help.
        if (!directory.isEmpty() && !QFileInfo::exists(directory))
            (void)QDir().mkpath(directory);
    }
}

// Uses the plain title instead of ApplicationName, so every instance reads the same file. A
// missing entry counts as "Off".
bool ReadToolbarOnOff() {
    const SettingsStore store(QString::fromLatin1(kApplicationTitle));
    return store.Text(kDisplay, kToolbarOnOffKey).value_or(QStringLiteral("Off")) == QLatin1String("On");
}

// Reads the whole file, changes one entry and writes everything back, which keeps instance 1's
// settings stored in the same file.
void WriteToolbarOnOff(bool visible) {
    SettingsStore store(QString::fromLatin1(kApplicationTitle));
    store.SetText(kDisplay, kToolbarOnOffKey, visible ? QStringLiteral("On") : QStringLiteral("Off"));
    (void)store.Save();
}

} // namespace core
