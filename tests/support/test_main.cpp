// Every test program runs offscreen, in a German locale (a "," leaking into a file or a label then fails a
// test) and in UTC, so that times and dates read the same on every machine. VELTRA_TEST_SCREEN ("1024x768")
// gives the offscreen screen that size in place of the platform's own.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// The offscreen platform reads its screens from a configuration file; it is read while the application
// starts, and removed after.
std::unique_ptr<QFile> ScreenConfiguration() {
    const QString asked = qEnvironmentVariable("VELTRA_TEST_SCREEN");
    if (asked.isEmpty())
        return nullptr;
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)$")).match(asked);
    if (!size.hasMatch()) {
        std::fprintf(stderr, "VELTRA_TEST_SCREEN=%s is no size such as 1024x768\n", qPrintable(asked));
        std::exit(2);
    }
    auto file = std::make_unique<QFile>(QDir::temp().filePath(
        QStringLiteral("veltra-test-screen-%1.json").arg(QCoreApplication::applicationPid())));
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file->fileName()));
        std::exit(2);
    }
    file->write(QStringLiteral("{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": %1, "
                               "\"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                    .arg(size.captured(1), size.captured(2))
                    .toUtf8());
    file->close();
    return file;
}

} // namespace

int main(int argc, char** argv) {
    const std::unique_ptr<QFile> screen = ScreenConfiguration();
    qputenv("QT_QPA_PLATFORM",
            screen ? ("offscreen:configfile=" + screen->fileName()).toLocal8Bit() : QByteArray("offscreen"));
    qputenv("TZ", "UTC");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QApplication app(argc, argv);
    if (screen)
        screen->remove();
    QApplication::setApplicationName(QStringLiteral("Veltra for Inspectors"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
