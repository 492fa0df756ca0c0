// The settings store's INI file as it may be found on disk (edited by hand, cut short by a full disk): the
// store reads anything, writes what it read in its own form, and that form reads back to itself. The
// program's settings loader then takes every value from it and saves them in a form that loads unchanged.
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Session session;
    fuzz::Input input(data, size);
    const uint8_t mode = input.Byte();
    const QByteArray text = input.RestBytes();

    core::SettingsStore store(QStringLiteral("fuzz store"));
    store.Parse(text);
    const QByteArray once = store.Serialize();
    core::SettingsStore second(QStringLiteral("fuzz store"));
    second.Parse(once);
    fuzz::Check(second.Serialize() == once, "the store's own form does not read back to itself");

    if (mode & 1) {
        // The whole program's settings from this file under the program's own name.
        const QString path = core::SettingsStore::FilePath(core::ApplicationName(1));
        QDir().mkpath(QFileInfo(path).path());
        {
            QFile file(path);
            fuzz::Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the store");
            file.write(text);
        }
        core::LoadSettings();
        core::SaveSettings();
        const QByteArray saved = FileBytes(path);
        core::LoadSettings();
        core::SaveSettings();
        fuzz::Check(FileBytes(path) == saved, "settings saved after a load change on the next load and save");
        QFile::remove(path);
    }
    return 0;
}
