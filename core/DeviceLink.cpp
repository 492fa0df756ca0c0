/*
 * Opens the link to the analyser and refreshes its records. Opening fills the separate tConnect
 * records in the core state and sets bMcaOnline only after the state, power and, on a ZEF, ZEF
 * queries have answered. AdoptModelOf() stores the model in tSpectrum, and the two later queries
 * go by that stored model when they decide which ZEF records to ask for. A failed status query
 * goes through the caller's window; a failed opening or extended query closes the link directly.
 */
#include "core/DeviceLink.h"

#include "core/Cp1252.h"
#include "core/DeviceCalls.h"
#include "core/OfflineHandler.h"
#include "core/ProgramState.h"
#include "platform/devlink/Devlink.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>

namespace core {

namespace {

constexpr int16_t kSelectMode = 4;

devlink::LinkParameters MakeLinkParameters(uintptr_t ownerWindow, int16_t deviceNumber, int16_t portCodeField,
                                           int16_t fixedValue14, int32_t fixedValue284) {
    devlink::LinkParameters p;
    std::memset(&p, 0, sizeof p);
    p.nSize = int16_t(sizeof p);
    p.nDeviceNumber = deviceNumber;
    p.nFixedValue4 = -1;
    p.nFixedValue6 = int16_t(0x9718);
    p.nFixedValue8 = -1;
    p.nFixedValue10 = 0x1002;
    p.nNoDialog = ownerWindow == 0 ? int16_t(-1) : int16_t(0);
    p.nFixedValue14 = fixedValue14;
    p.nPortCode = portCodeField;
    p.lBaudRate = 0;
    const QByteArray help = ToCp1252(QCoreApplication::applicationDirPath() + QStringLiteral("/help"));
    // The path is padded with blanks and ended by a zero: 20 bytes of path put the zero at index
    // 20, with blanks behind it. A path too long for the field is cut, so that its last byte
    // remains for the zero.
    std::memset(p.sHelpFile, ' ', sizeof p.sHelpFile);
    const size_t length = std::min(size_t(help.size()), sizeof p.sHelpFile - 1);
    std::memcpy(p.sHelpFile, help.constData(), length);
    p.sHelpFile[length] = '\0';
    p.lFixedValue284 = fixedValue284;
    return p;
}

} // namespace

QString PortNameOf(int16_t portCode) {
    if (portCode == devlink::port::Ethernet) {
        return QStringLiteral("Ethernet");
    }
    if (portCode >= 1 && portCode <= 256) {
        return QStringLiteral("COM") + QString::number(portCode);
    }
    if (portCode == devlink::port::UsbPlain || portCode == devlink::port::Usb) {
        return QStringLiteral("USB");
    }
    // RS485 ports are numbered 258 above their COM number: 259 is COM1, 300 is COM42 and 514 is
    // COM256.
    if (portCode >= 259 && portCode <= 514) {
        return QStringLiteral("COM") + QString::number(portCode - 258) + QStringLiteral(" (RS485)");
    }
    if (portCode == devlink::port::UsbRs485) {
        return QStringLiteral("USB (RS485)");
    }
    if (portCode == devlink::port::UsbMcaArray) {
        return QStringLiteral("USB (MCA array)");
    }
    return QStringLiteral("?");
}

void AdoptModelOf(const devlink::McaState& state) {
    ProgramState& st = State();
    const bool zef = devlink::IsZefState(state);
    auto& sp = st.main.tSpectrum;
    sp.nMcaModel = zef ? devlink::model::Zef : devlink::model::Kib;
    st.core.lDwellTimeFactor =
        DwellTimeFactorFor(st.core.bAdditionalDeviceConnected, !zef, sp.bTrendAnalysisOn);
    // The extended records are an earlier analyser's until this one's are read: their feature words would
    // send it settings it does not have.
    sp.tMcaStateZefEx = {};
    sp.tMcaStateZefEx2 = {};
    sp.tMcaStateZefEx3 = {};
    if (!zef) {
        sp.tMcaStateZef = {};
    }
}

// Zero and kMaxChannels itself are accepted; a negative count is refused, as it would index in
// front of the table.
bool ChannelCountsValid(const devlink::McaState& state) {
    const auto valid = [](int16_t channels) { return channels >= 0 && channels <= devlink::kMaxChannels; };
    return valid(state.nAdcChannels) && valid(state.nMcsChannels);
}

void OpenDeviceConnection(uintptr_t ownerWindow, int16_t deviceNumber, int16_t portCodeField,
                          int16_t fixedValue14, int32_t fixedValue284) {
    // Handlers of waiting events run here and may change the shared state, so nothing is taken
    // from it before this point.
    QCoreApplication::processEvents();
    CoreVars& core = State().core;
    devlink::LinkParameters p =
        MakeLinkParameters(ownerWindow, deviceNumber, portCodeField, fixedValue14, fixedValue284);
    // On 0 no link was made: the routine leaves without touching bMcaOnline, which the caller
    // reads as the result.
    if (devlink::COMM_INIT_SELECT(p, core.lCommTimeout, kSelectMode, ownerWindow) == 0) {
        return;
    }
    // The parameters work in both directions: the port code and baud rate are read back from them
    // after the call, the baud rate having gone in as 0.
    core.sPortName = PortNameOf(p.nPortCode);
    core.lBaudRate = p.lBaudRate;
    // A KIB answers no ZEF query: the ZEF copy must not be the analyser's that was linked before.
    core.tConnectMcaStateZef = {};

    // The chain stops at the first query that fails, and the state record has to come first
    // because it decides whether the ZEF query is sent at all.
    bool answered = QueryStateChecked(core.tConnectMcaState) == devlink::reply::Done &&
                    devlink::QORN_QUERY_POWER(core.tConnectMcaPower) == devlink::reply::Done;
    if (answered && devlink::IsZefState(core.tConnectMcaState)) {
        answered = devlink::QORN_QUERY_STATEZEF(core.tConnectMcaStateZef) == devlink::reply::Done;
    }
    // The link is already open here, so giving up has to close it again.
    if (!answered) {
        CloseLinkOffline();
        return;
    }
    core.nMcaNumber = int16_t(core.tConnectMcaState.nSerialNumber);
    // The parameter number selects what GET_COMM_PARAM reads and must be set before the call. The
    // call's result is dropped: a failure there does not keep the analyser offline.
    core.tCommParameter.nParameter = devlink::kCommParameterBaudRate;
    core.bUsbLink = p.nPortCode == devlink::port::Usb;
    (void)devlink::GET_COMM_PARAM(core.tCommParameter);
    core.bMcaOnline = true;
}

bool QueryDeviceStatus(OfflineHandler& window) {
    ProgramState& st = State();
    core::SpectrumRecord& sp = st.main.tSpectrum;
    // The queries run in this order and stop at the first failure, so the records before it are
    // fresh while those after it keep their earlier contents.
    if (!Done(devlink::QORN_QUERY_POWER(sp.tMcaPower), window) ||
        !Done(devlink::QORN_QUERY_SYSTEM_DATA(sp.tMcaSystemData), window) ||
        !Done(QueryStateChecked(sp.tMcaState), window)) {
        return false;
    }
    // bUsbLink is set for the port code Usb alone, so the charger is not asked over the other USB
    // variants.
    if (st.core.bUsbLink) {
        st.core.bUsbChargerOn = devlink::GET_USB_CHARGER_STATE() != 0;
    }
    if (sp.nMcaModel == devlink::model::Zef) {
        if (!Done(devlink::QORN_QUERY_STATEZEF(sp.tMcaStateZef), window) ||
            !Done(devlink::QORN_QUERY_STATEZEF_EX(sp.tMcaStateZefEx), window)) {
            return false;
        }
    }
    // The cast to unsigned keeps a set top bit from spreading in the shift; a hardware word of
    // 0x0412 gives 4.
    const int hardwareHighByte = (uint16_t(sp.tMcaState.nHardwareVersion) >> 8) & 0xFF;
    if (st.main.bDiagnosticsWindowShown && hardwareHighByte == 4) {
        int32_t size = devlink::kRecordSize;
        if (!Done(devlink::QORN_QUERY_VOLTAGE_CURRENT_EX(st.core.tMcaVoltageCurrentEx, size), window)) {
            return false;
        }
    }
    return true;
}

bool QueryExtendedState() {
    core::SpectrumRecord& sp = State().main.tSpectrum;
    if (sp.nMcaModel != devlink::model::Zef) {
        return true;
    }
    if (!DoneOrClose(devlink::QORN_QUERY_STATEZEF_EX(sp.tMcaStateZefEx))) {
        return false;
    }
    // The firmware word is not read anew here: it comes from the ZEF record that
    // QueryDeviceStatus() fills, so that record must already belong to this analyser. Firmware
    // 0x1500, for example, is asked for the second extended record but not for the third.
    const int16_t firmware = sp.tMcaStateZef.nFirmwareVersion;
    if (firmware >= 0x1400 && !DoneOrClose(devlink::QORN_QUERY_STATEZEF_EX2(sp.tMcaStateZefEx2))) {
        return false;
    }
    if (firmware >= 0x2001 && !DoneOrClose(devlink::QORN_QUERY_STATEZEF_EX3(sp.tMcaStateZefEx3))) {
        return false;
    }
    return true;
}

// The detector outranks the rest: 10000 units of 100 us make 1 s even on a KIB or with the trend
// on. Otherwise 100 units make 10 ms.
int32_t DwellTimeFactorFor(bool detectorConnected, bool kib, bool trendOn) {
    if (detectorConnected)
        return 10000;
    return kib || trendOn ? 100 : 1;
}

} // namespace core
