#pragma once
// What the tests of the report, toolkit and trend writers share: the progress they show, the files they
// leave.
#include "core/Progress.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace printing_test {

inline QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void WriteOld(const QString& path) {
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the old file\r\n");
}

// Files s00.spe, s01.spe ... in `directory`, file k holding text(k); their paths.
inline QStringList WriteNumberedFiles(const QString& directory, int count,
                                      const std::function<std::string(int)>& text) {
    QStringList paths;
    for (int k = 0; k < count; ++k) {
        const QString path = directory + QStringLiteral("/s%1.spe").arg(k, 2, 10, QLatin1Char('0'));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        const std::string t = text(k);
        file.write(t.data(), qint64(t.size()));
        paths << path;
    }
    return paths;
}

inline QStringList FilesIn(const QString& directory) {
    QStringList files = QDir(directory).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    return files;
}

// Nobody may create files in it (see WithUserFileRights), but everybody may read.
inline void MakeReadOnlyDirectory(const QString& directory) {
    QFile::setPermissions(directory, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                         QFile::ReadOther | QFile::ExeOther);
}
inline void MakeWritableDirectory(const QString& directory) {
    QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The progress window as the writers drive it.
class RecordingProgressWindow : public core::ProgressWindow {
public:
    RecordingProgressWindow() { core::InstallProgressWindow(this); }
    ~RecordingProgressWindow() override { core::InstallProgressWindow(nullptr); }
    void Load() override { loaded = true; }
    void SetLabel(const QString& text) override { labels << text; }
    void SetRange(float, float maximum) override { max = maximum; }
    void SetValue(float value) override { values.push_back(value); }
    void Increment() override {
        ++increments;
        values.push_back(std::min(values.empty() ? 1.0f : values.back() + 1, max));
    }
    void Unload() override { loaded = false; }

    bool loaded = false;
    QStringList labels;
    float max = 0;
    std::vector<float> values;
    int increments = 0;
};

// The trend window's text line.
class RecordingLine : public core::ProgressLine {
public:
    void Show(const QString& text) override { texts << text; }
    QStringList texts;
};

} // namespace printing_test
