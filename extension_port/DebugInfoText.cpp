/*
 * Builds a plain-text report of device data from records that have already been read.
 * DebugInfo1Text appends line after line to one string, and the feature flags decide which
 * sections appear. Columns line up by padding with spaces, so they need a fixed-width font, and a
 * changed label must keep its length in step with the width of its number.
 */
#include "extension_port/DebugInfoText.h"

#include "core/TextHelpers.h"

namespace extension_port {

// The high four bits are the major and the low four the minor number, both in decimal: 0x23 gives
// 2.3 and 0x1A gives 1.10.
QString NibbleVersion(uint8_t version) {
    return QStringLiteral("%1.%2").arg(version >> 4).arg(version & 0x0F);
}

// Text longer than the width is kept whole, so a large number shifts its line but loses no digits.
QString RightAligned(const QString& text, int width) {
    return text.rightJustified(width, QLatin1Char(' '), false);
}

// Sections follow in a fixed order, each closed by an empty line. Baud rate, power module and SD
// memory appear only when their record or flag says so; the counters and dead times are always
// written.
QString DebugInfo1Text(const DebugRecords& r) {
    const auto f1 = uint32_t(r.zef.lFeatureFlags);
    const auto f2 = uint32_t(r.zefEx2.lFeatureFlags2);
    // The shift binds tighter than the mask, so this tests bit n alone. Unsigned words keep the
    // sign out of the shift.
    const auto bit = [](uint32_t word, int n) { return (word >> n & 1) != 0; };
    const QString crlf = QStringLiteral("\r\n");
    const QString bullet = QStringLiteral("\u2022 ");
    QString t;
    // Each line ends in CR LF, so an empty argument gives a blank line.
    const auto line = [&](const QString& text) { t += text + crlf; };
    const auto number = [](int64_t v, int width) { return RightAligned(QString::number(v), width); };

    if (r.commParam.nValid != 0) {
        line(QStringLiteral("Baudrate:                     ") + number(r.commParam.lValue, 7));
        line({});
    }
    line(QStringLiteral("MCA-ZEF features:"));
    struct Feature {
        const char* label; // padded so that "yes" and " no" end in one column
        bool on;
    };
    // The order here is the order in the report and is independent of the bit numbers. Pin voltage
    // metering counts as present if either flag word reports it.
    const Feature features[] = {
        {"Expander:", bit(f1, 0)},
        {"Power module:", bit(f1, 4)},
        {"Pin 3/5 voltage metering:", bit(f1, 7) || bit(f2, 6)},
        {"USB/RS232:", bit(f1, 15)},
        {"Gating input:", bit(f1, 8)},
        {"Gating by time:", bit(f1, 21)},
        {"Extension port:", bit(f1, 9)},
        {"Power module temperature:", bit(f1, 6)},
        {"Intern temperature:", bit(f1, 1)},
        {"Extern temperature (1-wire):", bit(f1, 2)},
        {"MAC address:", bit(f1, 3)},
        {"microSD card:", bit(f1, 5)},
    };
    // Bullet and space, 31 characters of label and 4 of answer make 37 characters; a label longer
    // than 31 would push its answer out of the column.
    for (const Feature& f : features)
        line(bullet + QString::fromLatin1(f.label).leftJustified(31) +
             (f.on ? QStringLiteral(" yes") : QStringLiteral("  no")));
    // This flag has the opposite sense, so a set bit reads "off". It stands outside the table
    // because it answers on or off, padded to the same 37 characters.
    line(bullet + QStringLiteral("Default USB charger behavior:") +
         (bit(f1, 16) ? QStringLiteral("   off") : QStringLiteral("    on")));
    line({});

    if (bit(f1, 4)) {
        line(QStringLiteral("Power module:"));
        line(bullet + QStringLiteral("Hardware version:                 ") +
             NibbleVersion(r.zef.byPmHardwareVersion));
        line(bullet + QStringLiteral("Firmware version:                 ") +
             NibbleVersion(r.zef.byPmFirmwareVersion));
        line(bullet + QStringLiteral("ID:                           ") + number(r.zef.nPmId, 5));
        line(bullet + QStringLiteral("Serial number:                ") + number(r.zef.nPmSerialNumber, 5));
        line(bullet + QStringLiteral("Maximum HV [V]:               ") + number(r.zef.nPmMaxHv, 5));
        // Only the first word's flag opens the pin figures; bit 6 of the second word affects just
        // the feature line above.
        if (bit(f1, 7)) {
            // The stored byte is a signed deviation from 1 in thousandths: -25 gives 0.975, and
            // the whole range is 0.872 to 1.127.
            const auto gain = [](int8_t s) {
                return core::FormatWithPoint(1 + s / 1000.0, QStringLiteral("0.000"));
            };
            // Stored in tenths, so 345 shows as 34.5. Read as unsigned, values above 32767 don't
            // turn negative.
            line(bullet + QStringLiteral("Fixed current on pin 5 [\u00b5A]:") +
                 RightAligned(core::FormatWithPoint(uint16_t(r.power.nPin5CurrentSource) / 10.0,
                                                    QStringLiteral("0.0")),
                              9));
            line(bullet + QStringLiteral("Input res. on Pin 5 [kOhms]:") +
                 number(uint16_t(r.power.nPin5InputResistance), 7));
            line(bullet + QStringLiteral("Gain on Pin 5: ") + RightAligned(gain(r.power.byPin5Gain), 24));
            line(bullet + QStringLiteral("Offset on Pin 5 [LSB]: ") + number(r.power.byPin5Offset, 12));
            line(bullet + QStringLiteral("Gain on Pin 3: ") + RightAligned(gain(r.power.byPin3Gain), 24));
            line(bullet + QStringLiteral("Offset on Pin 3 [LSB]: ") + number(r.power.byPin3Offset, 12));
        }
        // The raw value counts 128ths of a degree: 3200 shows as 25.00.
        if (bit(f1, 6))
            line(bullet + QStringLiteral("Temperature [\u00b0C]:        ") +
                 RightAligned(
                     core::FormatWithPoint(r.zef.nPowerModuleTemperature / 128.0, QStringLiteral("0.00")),
                     13));
        line({});
    }

    // The high part counts units of 65536: high 3 and low 10 give 196618. Widening to 64 bits
    // before multiplying prevents overflow, and going through uint32_t first prevents sign
    // extension.
    const uint64_t counts = uint64_t(uint32_t(r.system.lCountsHigh)) * 65536 + r.system.nCountsLow;
    line(QStringLiteral("Counts:         ") + RightAligned(QString::number(counts), 21));
    line({});
    line(QStringLiteral("Offset DAC:     ") + number(r.zef.nOffsetDac, 21));
    line({});
    // The marker for "not available" must be caught before scaling, or it would be printed as a
    // threshold. Other values are in units of 1/16384, so 24576 shows as 1.50.
    if (uint32_t(r.zef.lTriggerThreshold) == devlink::kTriggerThresholdNotAvailable)
        line(QStringLiteral("Trigger threshold:                  n.a."));
    else
        line(QStringLiteral("Trigger threshold:           ") +
             RightAligned(core::FormatWithPoint(double(float(r.zef.lTriggerThreshold) / 16384.0f),
                                                QStringLiteral("0.00")),
                          11));
    line({});
    // Fast dead times come from the zef record and whole ones from the state record, for the
    // totals here and the rates below.
    line(QStringLiteral("Fast  dead time [ms]:        ") + number(r.zef.lFastDeadTime, 8));
    line(QStringLiteral("Whole dead time [ms]:        ") + number(r.state.lDeadTime, 8));
    line({});
    line(QStringLiteral("Diff. fast  dead time [ms/s]:") + number(r.zef.nFastDeadTimeRate, 8));
    line(QStringLiteral("Diff. whole dead time [ms/s]:") + number(r.state.nDeadTimeRate, 8));
    line({});
    line(QStringLiteral("Discarded cycles:            ") + number(r.zef.lDiscardedCycles, 8));
    line({});
    line(QStringLiteral("PUR counter:                 ") + number(r.zefEx.lPurCounter, 8));
    line({});
    // The counter totals use all 32 bits: read as signed, a count above 2147483647 would show as
    // negative. Ten digits still fit the width of 11.
    line(QStringLiteral("Counter1:                 ") + number(uint32_t(r.zefEx.lExtCounter1), 11));
    line(QStringLiteral("Counter1 (CPS):           ") + number(r.zefEx.lExtCounter1Cps, 11));
    line(QStringLiteral("Counter2:                 ") + number(uint32_t(r.zefEx.lExtCounter2), 11));
    line(QStringLiteral("Counter2 (CPS):           ") + number(r.zefEx.lExtCounter2Cps, 11));
    line({});
    // The same flag as the microSD line in the feature list; without it the memory figure is left
    // out.
    if (bit(f1, 5)) {
        line(QStringLiteral("Free SD card memory [kByte]: ") + number(r.zefEx.lFreeSdMemory, 8));
        line({});
    }
    return t;
}

} // namespace extension_port
