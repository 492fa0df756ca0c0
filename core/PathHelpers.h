#pragma once
// Paths, directories and free space. Paths are full paths with "/" as separator; a drive is the mounted file
// system that holds a path, and its root is the mount point.
#include "platform/devlink/McaRecords.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace core {

// Where data and repeat files, and setup files, go when no favourite directory is set or it cannot be used.
QString DefaultDataDirectory();  // ~/Veltra/DATA
QString DefaultSetupDirectory(); // ~/Veltra/SETUP

// A short form for menus and captions: where the path lies ("~" for the home directory, else its mount point
// or the first level), "..." and the last part: "~/.../DATA", "/media/usb/.../A001.spe", "/.../A001.spe".
QString AbbreviatePath(const QString& path);
// The path before its last "/" (empty for a path without one); the part after it (the whole path without
// one).
QString GetDirectoryPart(const QString& path);
QString GetFileNamePart(const QString& path);

// Creates the directory and every missing level above it, from the top down, stopping at the first level
// that cannot be created. A level that exists as a file counts as present. True when nothing failed.
[[nodiscard]] bool CreateDirectoryPath(const QString& path);

// Free space of the drive that holds a directory, in allocation units; both 0 when it cannot be queried.
struct DriveSpace {
    int64_t freeUnits = 0;
    int64_t unitSize = 0; // bytes
};
DriveSpace QueryDriveSpace(const QString& directory);
// Stands in for the drives' free space (tests fill a drive so); an empty function asks the drives again.
using DriveSpaceQuery = std::function<DriveSpace(const QString& directory)>;
void InstallDriveSpaceQuery(DriveSpaceQuery query);
// How many files of the given size fit into that space: each takes whole allocation units.
int32_t CountFilesFitting(const DriveSpace& space, int32_t bytesPerFile);
// The same for the drive of a path; 1 for a size of 0 without asking the drive.
int32_t CountFilesThatFit(const QString& path, int32_t bytesPerFile);
// The same for files that go into a directory: its own drive counts, which differs from its parent's where
// the directory is a mount point.
int32_t CountFilesThatFitIn(const QString& directory, int32_t bytesPerFile);

// Estimated size of one spectrum file of the given setup: 2048 bytes plus 10 bytes per channel (20 with the
// rejected spectra).
int32_t EstimateSpectrumFileSize(const devlink::McaState& state, bool rejectedSpectrumOn);
// How many spectrum files of the live setup fit on the drive of a path, or into a directory.
int32_t CountSpectrumFilesThatFit(const QString& path);
int32_t CountSpectrumFilesThatFitIn(const QString& directory);

// Kinds of drive, numbered as the program's drive checks know them; a usable target is removable, fixed or
// remote.
enum class DriveType {
    Unknown = 0,
    NoRootDirectory = 1,
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    CdRom = 5,
    RamDisk = 6
};
DriveType GetDriveType(const QString& path);
// Stands in for the drives' types (tests make a drive removable or remote so); an empty function asks the
// drives again.
using DriveTypeQuery = std::function<DriveType(const QString& path)>;
void InstallDriveTypeQuery(DriveTypeQuery query);
// The mount point of the drive that holds the path (the nearest existing level decides); empty when none.
QString DriveRoot(const QString& path);
// The drive that holds the path is mounted and can be accessed.
bool IsDriveReady(const QString& path);
// The drive that holds the path is mounted read-only.
bool IsDriveReadOnly(const QString& path);
// The path itself when it exists, else its nearest existing level above; empty when none exists.
QString NearestExistingPath(const QString& path);

// An existing file the program may not replace: no write permission for its owner, or none for us. Replacing
// goes by renaming a new file over it, which only the directory's permissions would otherwise stop.
bool IsReadOnlyFile(const QString& path);

} // namespace core
