/*
 * Shortens paths for display, creates directories and answers questions about the drive behind a
 * path: its space, kind, root and access. The drive queries first climb to the nearest existing
 * level, so they also work for a target that has yet to be created. Space is counted in whole
 * allocation units and divided by the units one file needs; the spectrum variants take the file
 * size from the live setup in the program state. Free space and drive type can each be answered by
 * an installed function in place of the file system.
 */
#include "core/PathHelpers.h"

#include "core/ProgramState.h"
#include "core/Rounding.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <limits>

namespace core {
namespace {

constexpr QChar kSeparator = u'/';

// The path itself when it exists, else its nearest existing parent: a directory about to be created still
// lies on a drive.
QString NearestExisting(const QString& path) {
    QString p = QFileInfo(path).absoluteFilePath();
    while (!QFileInfo::exists(p)) {
        const QString parent = QFileInfo(p).path();
        // The root is its own parent, so the climb ends here instead of looping when not even the
        // root exists.
        if (parent == p) {
            return {};
        }
        p = parent;
    }
    return p;
}

QStorageInfo StorageOf(const QString& path) {
    const QString existing = NearestExisting(path);
    // A default QStorageInfo is invalid, so callers detect a missing drive with isValid().
    return existing.isEmpty() ? QStorageInfo() : QStorageInfo(existing);
}

bool Exists(const QString& path) {
    return QFileInfo::exists(path);
}

} // namespace

QString DefaultDataDirectory() {
    return QDir::homePath() + QStringLiteral("/Veltra/DATA");
}
QString DefaultSetupDirectory() {
    return QDir::homePath() + QStringLiteral("/Veltra/SETUP");
}

namespace {

// The part of an absolute path that names where it lies, as a drive letter does: "~" for the home directory,
// else the mount point that holds it; empty for the root file system. `rest` gets what follows it.
QString PathAnchor(const QString& path, QString& rest) {
    const QString home = QDir::cleanPath(QDir::homePath());
    const auto under = [&path](const QString& top) {
        // The size test rejects an empty top and the root "/". The added separator keeps
        // "/home/ab" from counting as lying under "/home/a".
        return top.size() > 1 && (path == top || path.startsWith(top + kSeparator));
    };
    // Home is tested before the mount point, so a home directory on a file system of its own is
    // still shown as "~".
    if (under(home)) {
        rest = path.mid(home.size());
        return QStringLiteral("~");
    }
    const QStorageInfo storage = StorageOf(path);
    const QString mount = storage.isValid() ? QDir::cleanPath(storage.rootPath()) : QString();
    if (under(mount)) {
        rest = path.mid(mount.size());
        return mount;
    }
    rest = path;
    return {};
}

} // namespace

QString AbbreviatePath(const QString& path) {
    QString anchor;
    QString rest = path;
    // Relative paths and those with a leading "//" get no anchor and go on to the textual rules
    // further down.
    if (path.startsWith(kSeparator) && !path.startsWith(QStringLiteral("//"))) {
        anchor = PathAnchor(path, rest);
    }
    if (!anchor.isEmpty()) {
        // The anchor stands for the first level: a single level below it is kept whole.
        if (rest.count(kSeparator) <= 1) {
            return anchor + (rest.endsWith(kSeparator) ? rest.chopped(1) : rest);
        }
        // For "~" and the rest "/Veltra/DATA", two separators lead here and give "~/.../DATA"; the
        // rest "/DATA" has one and stays whole as "~/DATA".
        return anchor + kSeparator + QStringLiteral("...") + rest.mid(rest.lastIndexOf(kSeparator));
    }
    if (path.count(kSeparator) <= 1) {
        // The root alone keeps its "/", as there would be nothing left.
        return path.endsWith(kSeparator) && path.size() > 1 ? path.chopped(1) : path;
    }
    qsizetype keep = 0;
    if (path.startsWith(QStringLiteral("//"))) {
        const qsizetype afterServer = path.indexOf(kSeparator, 2);
        keep = afterServer < 0 ? path.size() : afterServer + 1;
    } else {
        keep = path.indexOf(kSeparator) + 1;
    }
    // The kept head ends with its separator: "//server/share/x.spe" keeps 9 characters and gives
    // "//server/.../x.spe", while "data/run/x.spe" keeps 5 and gives "data/.../x.spe".
    return path.left(keep) + QStringLiteral("...") + path.mid(path.lastIndexOf(kSeparator));
}

QString GetDirectoryPart(const QString& path) {
    const qsizetype last = path.lastIndexOf(kSeparator);
    return last < 0 ? QString() : path.left(last);
}

QString GetFileNamePart(const QString& path) {
    // Without a separator lastIndexOf gives -1, so the cut starts at 0 and the whole path comes
    // back.
    return path.mid(path.lastIndexOf(kSeparator) + 1);
}

bool CreateDirectoryPath(const QString& path) {
    QDir dir;
    const qsizetype first = path.indexOf(kSeparator);
    if (first >= 0) {
        // The first level (the root, or a relative path's first name) is never created.
        for (qsizetype at = path.indexOf(kSeparator, first + 1); at >= 0;
             at = path.indexOf(kSeparator, at + 1)) {
            const QString level = path.left(at);
            if (!Exists(level) && !dir.mkdir(level)) {
                return false;
            }
        }
    }
    // The loop handles only levels that end before a separator: for "/a/b/c" it ensures "/a" and
    // "/a/b", and the last level is made here. With a trailing "/" the loop has already made them
    // all.
    return Exists(path) || dir.mkdir(path);
}

namespace {
DriveSpaceQuery gDriveSpaceQuery;
}

void InstallDriveSpaceQuery(DriveSpaceQuery query) {
    gDriveSpaceQuery = std::move(query);
}

DriveSpace QueryDriveSpace(const QString& directory) {
    if (gDriveSpaceQuery)
        return gDriveSpaceQuery(directory);
    QStorageInfo storage = StorageOf(directory);
    // The block size is a divisor below, so a drive that reports none counts as one that cannot be
    // queried.
    if (!storage.isValid() || !storage.isReady() || storage.blockSize() <= 0) {
        return {};
    }
    const int64_t unit = storage.blockSize();
    return {storage.bytesAvailable() / unit, unit};
}

// With units of 4096 bytes, a file of 8192 bytes takes 2 units and one of 8193 takes 3 (2.000244 +
// 0.499999 rounds to 3), so 100 free units hold 50 or 33 files. The lower bound of 1 keeps the
// division valid for tiny sizes, and the result is capped at the 32-bit maximum.
int32_t CountFilesFitting(const DriveSpace& space, int32_t bytesPerFile) {
    if (space.unitSize <= 0 || space.freeUnits <= 0) {
        return 0;
    }
    // Rounds up, except that a fraction of a unit below a millionth is dropped.
    const int64_t unitsPerFile = std::max<int64_t>(
        1, RoundHalfEven(static_cast<double>(bytesPerFile) / static_cast<double>(space.unitSize) + 0.499999));
    return static_cast<int32_t>(
        std::min<int64_t>(space.freeUnits / unitsPerFile, std::numeric_limits<int32_t>::max()));
}

int32_t CountFilesThatFit(const QString& path, int32_t bytesPerFile) {
    if (bytesPerFile <= 0) {
        return 1;
    }
    const qsizetype last = path.lastIndexOf(kSeparator);
    // The cut keeps the last separator, so "/A001.spe" asks about "/" and not about an empty path.
    // A path without a separator is itself taken as the directory.
    const QString directory = last < 0 ? path + kSeparator : path.left(last + 1);
    return CountFilesFitting(QueryDriveSpace(directory), bytesPerFile);
}

int32_t CountFilesThatFitIn(const QString& directory, int32_t bytesPerFile) {
    // Without the closing separator "/media/usb" would be cut back to "/media/", and the parent's
    // drive would be counted.
    return CountFilesThatFit(directory.endsWith(kSeparator) ? directory : directory + kSeparator,
                             bytesPerFile);
}

int32_t EstimateSpectrumFileSize(const devlink::McaState& state, bool rejectedSpectrumOn) {
    int32_t channels = state.nAdcChannels;
    // Outside Mca mode the ADC channels are added unless the input is ExternalTtl: 1024 MCS and
    // 4096 ADC channels make 5120, so 53248 bytes, or 104448 with the rejected spectra.
    if (state.nMode != devlink::mode::Mca) {
        channels = state.nMcsChannels;
        if (state.nMcsInputType != devlink::mcsinput::ExternalTtl) {
            channels += state.nAdcChannels;
        }
    }
    return 2048 + channels * (rejectedSpectrumOn ? 20 : 10);
}

namespace {
int32_t EstimateLiveSpectrumFileSize() {
    const core::SpectrumRecord& spectrum = State().main.tSpectrum;
    return EstimateSpectrumFileSize(spectrum.tMcaState, spectrum.bRejectedSpectrumOn);
}
} // namespace

int32_t CountSpectrumFilesThatFit(const QString& path) {
    return CountFilesThatFit(path, EstimateLiveSpectrumFileSize());
}

int32_t CountSpectrumFilesThatFitIn(const QString& directory) {
    return CountFilesThatFitIn(directory, EstimateLiveSpectrumFileSize());
}

namespace {
DriveTypeQuery gDriveTypeQuery;
} // namespace

void InstallDriveTypeQuery(DriveTypeQuery query) {
    gDriveTypeQuery = std::move(query);
}

DriveType GetDriveType(const QString& path) {
    if (gDriveTypeQuery)
        return gDriveTypeQuery(path);
    const QStorageInfo storage = StorageOf(path);
    if (!storage.isValid()) {
        return DriveType::NoRootDirectory;
    }
    const QByteArray fs = storage.fileSystemType();
    static const QByteArrayList kRemote = {"nfs",       "nfs4",       "cifs",      "smb3", "smbfs",
                                           "sshfs",     "fuse.sshfs", "9p",        "afs",  "ceph",
                                           "glusterfs", "davfs",      "fuse.davfs"};
    // The file system type is checked before the mount point, so a network share or a disc mounted
    // under "/media/" is not reported as Removable.
    if (kRemote.contains(fs)) {
        return DriveType::Remote;
    }
    if (fs == "iso9660" || fs == "udf") {
        return DriveType::CdRom;
    }
    // tmpfs is where Linux keeps /tmp, an ordinary place to write to; only a plain RAM disk is refused.
    if (fs == "ramfs") {
        return DriveType::RamDisk;
    }
    const QString root = storage.rootPath();
    if (root.startsWith(QStringLiteral("/media/")) || root.startsWith(QStringLiteral("/run/media/"))) {
        return DriveType::Removable;
    }
    return DriveType::Fixed;
}

QString DriveRoot(const QString& path) {
    const QStorageInfo storage = StorageOf(path);
    return storage.isValid() ? storage.rootPath() : QString();
}

bool IsDriveReady(const QString& path) {
    const QStorageInfo storage = StorageOf(path);
    return storage.isValid() && storage.isReady();
}

bool IsDriveReadOnly(const QString& path) {
    // False also when no drive is found, so this answer alone does not show that the path can be
    // written; IsDriveReady tells the two cases apart.
    const QStorageInfo storage = StorageOf(path);
    return storage.isValid() && storage.isReadOnly();
}

QString NearestExistingPath(const QString& path) {
    return NearestExisting(path);
}

bool IsReadOnlyFile(const QString& path) {
    const QFileInfo info(path);
    // Both tests are needed: isWritable() asks for the current user, and a superuser may write
    // even where the owner's write bit is off.
    return info.exists() && (!info.permission(QFileDevice::WriteOwner) || !info.isWritable());
}

} // namespace core
