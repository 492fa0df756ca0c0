// What a simulated analyser keeps while the program is not running: its setup and user-data words (written at
// every change, like the real instrument's memory) and its acquisition with the spectra (written when the
// link closes), one pair of files per serial number in the user's data directory.
#include "platform/devlink/SimAnalyser.h"

#include "platform/Clock.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <cstring>

namespace devlink::sim {
namespace {

// A file without this key reads as format 0 in Load, so the number must stay above zero for the
// check to mean anything.
constexpr int kSettingsFormat = 1;
// The run file has no field names, only an order of values, so a change to what SaveRun writes
// needs a new number here to make LoadRun refuse older files.
constexpr quint32 kRunMagic = 0x51524E31; // "QRN1"

// The text is the record's raw memory, padding included, so T must be a plain struct without
// pointers, and its layout in memory is the file format.
template <class T> QString Encode(const T& record) {
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(&record), sizeof record).toBase64());
}

// A missing key gives zero bytes and a resized struct gives the wrong count; both leave the record
// as it was. Fields swapped within the same size go unnoticed, so such a change needs a new
// kSettingsFormat.
template <class T> void Decode(const QJsonValue& value, T& record) {
    const QByteArray bytes = QByteArray::fromBase64(value.toString().toLatin1());
    if (bytes.size() == qsizetype(sizeof record))
        std::memcpy(&record, bytes.constData(), sizeof record);
}

QString DefaultStoreDirectory() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        base =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Veltra");
    return base + QStringLiteral("/simulated analysers");
}

// QSaveFile writes to a temporary file and replaces the old one only in commit, so a failed save
// leaves the previous file intact.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    // QSaveFile does not create directories, so without this the first save into a new store would
    // fail at open.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A failed write is remembered by the file and makes commit return false, so its result needs
    // no check here.
    file.write(bytes);
    return file.commit();
}

} // namespace

// Restores the settings first and the run last. If the settings file is absent or refused,
// everything in memory stays as it was and the run file is not looked at either.
void SimAnalyser::Load() {
    if (storeDirectory_.isEmpty())
        storeDirectory_ = DefaultStoreDirectory();
    QFile file(SettingsPath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    // Text that is not valid JSON yields an empty object, whose format reads as 0, so a damaged
    // file is refused here too.
    if (o.value(QLatin1String("format")).toInt() != kSettingsFormat ||
        o.value(QLatin1String("serial")).toInt() != profile_.serialNumber)
        return;
    const QJsonArray words = o.value(QLatin1String("userData")).toArray();
    // A shorter saved list leaves the remaining words unchanged, and a longer one is cut at
    // kUserDataWords.
    for (qsizetype i = 0; i < words.size() && i < kUserDataWords; ++i)
        userData_[size_t(i)] = int32_t(words[i].toInteger());
    const QJsonObject records = o.value(QLatin1String("records")).toObject();
    Decode(records.value(QLatin1String("state")), state_);
    Decode(records.value(QLatin1String("power")), power_);
    // Drops saved supply bits that this profile does not have: saved 1011 with fitted 0011 leaves
    // 0011. It has to follow the Decode of the power record, which overwrites the field.
    power_.lPreampPower &= profile_.FittedSupplies();
    Decode(records.value(QLatin1String("system")), system_);
    Decode(records.value(QLatin1String("zef")), zef_);
    Decode(records.value(QLatin1String("zefEx")), zefEx_);
    Decode(records.value(QLatin1String("zefEx2")), zefEx2_);
    Decode(records.value(QLatin1String("zefEx3")), zefEx3_);
    // A missing key keeps the present value here and for the battery, while the flags further down
    // fall back to false.
    chargerOn_ = o.value(QLatin1String("chargerOn")).toBool(chargerOn_);
    battery_ = profile_.mainsPowered ? 100 : o.value(QLatin1String("battery")).toDouble(battery_);
    hvMeasured_ = o.value(QLatin1String("highVoltage")).toDouble(0);
    inhibitTripped_ = o.value(QLatin1String("inhibitTripped")).toBool(false);
    powerCut_ = o.value(QLatin1String("powerCut")).toBool(false);
    oscilloscopeMode_ = o.value(QLatin1String("oscilloscope")).toBool(false);
    // A busy state already set before loading survives a file that says otherwise.
    busy_ = busy_ || o.value(QLatin1String("busy")).toBool(false);
    // Ticks are tenths of a millisecond, so 12345 ms becomes 123450 ticks. A missing key gives 0,
    // which the next test turns away.
    const int64_t savedAt = o.value(QLatin1String("savedAtMs")).toInteger(0) * 10;
    if (savedAt > 0 && savedAt <= lastTicks_) {
        // The analyser ran on while the program was away: catch up from the moment it was left.
        poweredOnTicks_ = savedAt - o.value(QLatin1String("uptimeMs")).toInteger(0) * 10;
        lastTicks_ = savedAt;
    }
    ApplyIdentity();
    modelDirty_ = true;
    LoadRun();
}

// Writes the whole setup each time, under the key names that Load looks up. Does nothing while no
// store directory is set; a failed write is only logged.
void SimAnalyser::SaveSettings() const {
    if (storeDirectory_.isEmpty())
        return;
    QJsonArray words;
    for (int32_t w : userData_)
        words.append(qint64(w));
    QJsonObject records;
    records.insert(QLatin1String("state"), Encode(state_));
    records.insert(QLatin1String("power"), Encode(power_));
    records.insert(QLatin1String("system"), Encode(system_));
    records.insert(QLatin1String("zef"), Encode(zef_));
    records.insert(QLatin1String("zefEx"), Encode(zefEx_));
    records.insert(QLatin1String("zefEx2"), Encode(zefEx2_));
    records.insert(QLatin1String("zefEx3"), Encode(zefEx3_));
    QJsonObject o;
    o.insert(QLatin1String("format"), kSettingsFormat);
    o.insert(QLatin1String("serial"), int(profile_.serialNumber));
    // Load does not read this name back; the serial number decides whether the file belongs to the
    // analyser.
    o.insert(QLatin1String("analyser"), profile_.Name());
    o.insert(QLatin1String("savedAtMs"), qint64(lastTicks_ / 10));
    // Kept as a duration: with lastTicks_ 600000 and poweredOnTicks_ 100000 the file holds 60000
    // and 50000 ms, and Load gets back 600000 - 500000 = 100000.
    o.insert(QLatin1String("uptimeMs"), qint64((lastTicks_ - poweredOnTicks_) / 10));
    o.insert(QLatin1String("userData"), words);
    o.insert(QLatin1String("records"), records);
    o.insert(QLatin1String("chargerOn"), chargerOn_);
    o.insert(QLatin1String("battery"), battery_);
    o.insert(QLatin1String("highVoltage"), hvMeasured_);
    o.insert(QLatin1String("inhibitTripped"), inhibitTripped_);
    o.insert(QLatin1String("powerCut"), powerCut_);
    o.insert(QLatin1String("oscilloscope"), oscilloscopeMode_);
    o.insert(QLatin1String("busy"), busy_);
    if (!WriteFile(SettingsPath(), QJsonDocument(o).toJson()))
        qWarning("simulated analyser: cannot write %s", qPrintable(SettingsPath()));
}

void SimAnalyser::SaveRun() const {
    if (storeDirectory_.isEmpty())
        return;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The casts fix the width of each value in the stream. LoadRun must read the same types in the
    // same order, or everything after the first difference is misread.
    out << kRunMagic << qint64(lastTicks_) << qint32(acq_.phase) << qint32(acq_.repeatMode)
        << acq_.powerFailStop << qint32(acq_.startStamp) << qint64(acq_.triggerAtTicks)
        << qint64(acq_.runStartTicks) << qint64(acq_.sweepStartTicks) << qint64(acq_.elapsedTicks)
        << qint32(acq_.sweep) << acq_.deadMs << acq_.fastDeadMs << acq_.liveSeconds << acq_.inputPulses
        << acq_.pileUps << acq_.overflows << acq_.discardedCycles << acq_.expectedIntegral
        << acq_.expectedArea << acq_.pendingLive << qint32(acq_.lastChannelCounts) << acq_.extCounters[0]
        << acq_.extCounters[1] << acq_.extCounters[2];
    out << cycle_.ready << qint32(cycle_.realSeconds) << qint32(cycle_.deadMs) << qint32(cycle_.startStamp)
        << qint64(cycle_.counts) << qint64(cycle_.inputPulses) << qint32(cycle_.liveMs);
    // The order of this list gives LoadRun its row numbers. Each row is compressed on its own,
    // with the counts in the machine's byte order.
    for (const auto* rows : {&mcs_, &amplitude_, &cycleMcs_, &cycleAmplitude_})
        for (const auto& row : *rows)
            out << qCompress(QByteArray(reinterpret_cast<const char*>(row.data()),
                                        qsizetype(row.size() * sizeof(uint32_t))));
    if (!WriteFile(RunPath(), bytes))
        qWarning("simulated analyser: cannot write %s", qPrintable(RunPath()));
}

// Reads everything into locals and changes the analyser only once the whole file has been
// accepted, so a damaged or cut-off file never leaves half a run behind.
void SimAnalyser::LoadRun() {
    QFile file(RunPath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    QDataStream in(&file);
    quint32 magic = 0;
    qint64 savedTicks = 0, triggerAt = 0, runStart = 0, sweepStart = 0, elapsed = 0, cycleCounts = 0,
           cyclePulses = 0;
    qint32 phase = 0, repeat = 0, stamp = 0, sweep = 0, lastCounts = 0, cycleReal = 0, cycleDead = 0,
           cycleStamp = 0, cycleLive = 0;
    Acquisition a;
    Cycle c;
    in >> magic >> savedTicks >> phase >> repeat >> a.powerFailStop >> stamp >> triggerAt >> runStart >>
        sweepStart >> elapsed >> sweep >> a.deadMs >> a.fastDeadMs >> a.liveSeconds >> a.inputPulses >>
        a.pileUps >> a.overflows >> a.discardedCycles >> a.expectedIntegral >> a.expectedArea >>
        a.pendingLive >> lastCounts >> a.extCounters[0] >> a.extCounters[1] >> a.extCounters[2];
    in >> c.ready >> cycleReal >> cycleDead >> cycleStamp >> cycleCounts >> cyclePulses >> cycleLive;
    // A run from another clock (a later moment than now) cannot be continued.
    if (magic != kRunMagic || in.status() != QDataStream::Ok || savedTicks > lastTicks_ || phase < 0 ||
        phase > 2)
        return;
    std::array<std::vector<uint32_t>, 8> rows;
    for (auto& row : rows) {
        QByteArray packed;
        in >> packed;
        // Damaged or missing data unpacks to an empty array, which the size test below refuses
        // along with rows of another length.
        const QByteArray raw = qUncompress(packed);
        if (raw.size() != qsizetype(kMaxChannels * sizeof(uint32_t)))
            return;
        row.resize(size_t(kMaxChannels));
        std::memcpy(row.data(), raw.constData(), size_t(raw.size()));
    }
    // The cast is covered by the range check above, which lets through only 0 to 2.
    a.phase = Phase(phase);
    a.repeatMode = repeat;
    a.startStamp = stamp;
    a.triggerAtTicks = triggerAt;
    a.runStartTicks = runStart;
    a.sweepStartTicks = sweepStart;
    a.elapsedTicks = elapsed;
    a.sweep = sweep;
    a.lastChannelCounts = lastCounts;
    c.realSeconds = cycleReal;
    c.deadMs = cycleDead;
    c.startStamp = cycleStamp;
    c.counts = cycleCounts;
    c.inputPulses = cyclePulses;
    c.liveMs = cycleLive;
    // Nothing from here on can refuse the file, so the run, the cycle and the spectra change
    // together.
    acq_ = a;
    cycle_ = c;
    // Rows were saved in pairs, so for i = 1 the four spectra take rows 1, 3, 5 and 7.
    for (size_t i = 0; i < 2; ++i) {
        mcs_[i] = std::move(rows[i]);
        amplitude_[i] = std::move(rows[2 + i]);
        cycleMcs_[i] = std::move(rows[4 + i]);
        cycleAmplitude_[i] = std::move(rows[6 + i]);
    }
    // Set last so that a refused run leaves the clock alone. The check above means this can only
    // move it back or keep it.
    lastTicks_ = savedTicks;
}

} // namespace devlink::sim
