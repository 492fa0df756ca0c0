#pragma once
// The connection, start and quit dialog as data: which texts, buttons and help page each mode shows, and
// where each answer leads. The dialog (core/InOutWindow.h) only applies what is decided here.
#include "platform/devlink/McaRecords.h"

#include <QString>
#include <cstdint>

namespace core::inout {

// Values of nInOutMode.
namespace mode {
constexpr int16_t ShowState = 0;
constexpr int16_t HardwareFailure = 1;
constexpr int16_t PowerFailure = 2;
constexpr int16_t KeepHvOn = 3;
constexpr int16_t KeepHvOff = 4;
constexpr int16_t ResetHvOn = 5;
constexpr int16_t ResetHvOff = 6;
constexpr int16_t Reconnect = 7;
constexpr int16_t QuitUnsaved = 9;
constexpr int16_t QuitMeasuring = 10;
constexpr int16_t QuitHvOn = 11;
constexpr int16_t QuitMeasuringHvOn = 12;
constexpr int16_t QuitPlain = 13;
constexpr int16_t SwitchOffReminder = 14;
constexpr int16_t LeftRunning = 15;
constexpr int16_t HvLeftOn = 16;
constexpr int16_t LeftRunningHvOn = 17;
} // namespace mode

inline const QString kNotConnected = QStringLiteral("! ! ! Qorn not connected ! ! !");

// Where a button sits: as designed, centred, or with its left edge at k fiftieths of the inner width.
struct Place {
    enum Kind { Designed, Centred, Fiftieths } kind = Designed;
    int fiftieths = 0;
};

struct ButtonLook {
    bool visible = true;
    QString caption; // empty: the neutral caption
    Place place;
};

enum class Focus { Unchanged, Ok, Cancel };
enum class Escape { Unchanged, Cancel, Mistake };

// What the dialog shows in one mode. Buttons start from their neutral state ("OK", "Cancel", Mistake hidden).
struct ModeDisplay {
    int16_t mode = 0; // the mode the dialog is in afterwards
    int32_t helpContext = 0;
    bool setsTexts = true; // false: the dialog changes nothing (modes 1 to 8 are never rebuilt)
    QString info;
    bool infoVisible = true;
    QString request;
    QString request2; // shown when not empty
    ButtonLook ok;
    ButtonLook cancel;
    ButtonLook mistake{false, {}, {}};
    bool okFirstInTabOrder = false;
    Focus focus = Focus::Unchanged;
    Escape escape = Escape::Unchanged;
    bool hideBlink = false; // LabelBlink and LabelComm hidden
    bool showComm = false;  // LabelComm shown with `comm`
    QString comm;
    bool blink = false; // TimerInOut runs
    bool giveUpLink =
        false; // the analyser reported a hardware failure: the link is closed, the program offline
};

// What the display of the connection state reads.
struct ConnectionFacts {
    bool online = false;
    bool firstDisplay = true;
    bool operatedElsewhere = false;
    devlink::McaState connectState{};
    devlink::McaPower connectPower{};
    devlink::McaStateZef connectZef{};
    QString portName;
    QString deviceAppTag;
    bool tagAllowsKeeping = false;    // this program's setup (or a reusable sibling's) is in the analyser
    int16_t liveAcquisitionState = 0; // the quit questions tell a trigger wait from a running measurement
};

// The texts and buttons of `mode`, which may change the mode (0 becomes 1 to 7).
ModeDisplay DescribeMode(int16_t mode, const ConnectionFacts& facts);

// "MCA-ZEF" and the edition word, or "MCA-KIB".
QString ModelText(const devlink::McaState& state, const devlink::McaStateZef& zef);
// "Previous application mode was: " and the program that left its tag.
QString PreviousApplicationLine(const QString& tag);
// The analyser must be reset before this program may use it (keeping its setup is not offered).
bool ResetRequired(const devlink::McaState& state, const devlink::McaStateZef& zef, bool tagAllowsKeeping);
// A ZEF that another application holds.
bool IsOperatedElsewhere(const devlink::McaState& state, const devlink::McaStateZef& zef);
// The blinking warning's text for it, with the ZEF's serial number.
QString OperatedElsewhereText(const devlink::McaStateZef& zef);
// The reading while the high voltage falls: "HV off", "HV = + 850 V", "HV = - 850 V".
QString HighVoltageReading(int32_t volts, int16_t polarity);

// Where an answer leads.
struct Outcome {
    enum Kind {
        Nothing,
        GoTo,          // go to `mode`
        Continue,      // past the power-failure notice to the connection state
        ExitUnsaved,   // the unsaved spectrum is given up
        Close,         // the dialog closes (a quit is refused)
        ConfirmClose,  // the quit is confirmed and the dialog closes
        ResetAnalyser, // the reset sequence
        KeepSetup,     // the analyser's setup and data are kept
        GiveUpLink,    // the link is closed and the dialog closes
        Reconnect,     // a reconnection attempt
        StopMeasurement,
        SwitchHvOff,
        StopAndSwitchHvOff,
        DeclineReconnect, // the dialog closes offline
    } kind = Nothing;
    int16_t mode = 0;

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// The live state a quit decision reads.
struct QuitFacts {
    bool online = false;
    bool unsavedSpectrum = false;
    int16_t liveEdition = 0;
    int32_t liveHighVoltage = 0; // measured, V
};

Outcome OkOutcome(int16_t mode);
Outcome CancelOutcome(int16_t mode, bool online, bool unsavedSpectrum);
Outcome MistakeOutcome(int16_t mode);
// Yes to "Spectrum unsaved!" / "Exit?".
Outcome AfterUnsavedConfirmed(const QuitFacts& facts);
// After the measurement was stopped and transferred (mode 10).
Outcome AfterMeasurementStopped(const QuitFacts& facts);
// After the high voltage was switched off (modes 11 and 12). A supply whose reading did not reach 0 within
// the wait keeps the operator from switching the analyser off.
Outcome AfterHighVoltageOff(int16_t mode, const QuitFacts& facts);

} // namespace core::inout
