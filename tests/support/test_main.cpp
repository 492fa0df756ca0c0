// Every test program runs offscreen, in a German locale (a "," leaking into a file or a label then fails a
// test) and in UTC, so that times and dates read the same on every machine.
#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "UTC");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltra for Inspectors"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
