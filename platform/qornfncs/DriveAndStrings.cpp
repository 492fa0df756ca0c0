/*
 * Tells whether a path lies on a readable, mounted drive, and copies text into fixed character
 * fields.
 */
#include "platform/qornfncs/QornFncs.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

namespace qornfncs {

bool CheckDrive(const QString& path) {
    if (path.isEmpty() || QDir::isRelativePath(path))
        return false;
    // A directory that is not there yet still lies on the drive of its nearest existing ancestor.
    QFileInfo info(QDir::cleanPath(path));
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        // The root is its own parent, so the climb ends here when not even the root exists.
        if (parent == info.absoluteFilePath())
            return false;
        info = QFileInfo(parent);
    }
    const QFileInfo directory = info.isDir() ? info : QFileInfo(info.absolutePath());
    if (!directory.isReadable())
        return false;
    const QStorageInfo storage(directory.absoluteFilePath());
    return storage.isValid() && storage.isReady();
}

void StringCopy(std::span<char> field, std::string_view text) {
    if (field.empty())
        return;
    // One place is kept for the terminator: "abcdef" in a field of 4 becomes "abc". Bytes after
    // the terminator keep their old content.
    const std::size_t n = std::min(text.size(), field.size() - 1);
    std::copy_n(text.begin(), n, field.begin());
    field[n] = '\0';
}

} // namespace qornfncs
