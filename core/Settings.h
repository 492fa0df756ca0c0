#pragma once
// Loading and saving the settings of this instance, and the two toolbar values that every instance shares.
#include <QString>
#include <cstdint>
#include <functional>

namespace core {

inline constexpr const char* kApplicationTitle = "Veltra for Inspectors";
// The section that also holds the toolbar values shared by all instances.
inline constexpr const char* kDisplayAppearance = "Display Appearance";

// "Veltra for Inspectors" for instance 1, "Veltra for Inspectors (n)" for any other instance n.
QString ApplicationName(int16_t instance);

// The colour or the grey palette of all spectrum diagrams. The main display installs its MakeColor/MakeGrey
// here; LoadSettings calls it while it reads "Color", so the palette is built during loading.
enum class Palette { Color, Grey };
using PaletteHandler = std::function<void(Palette)>;
void InstallPaletteHandler(PaletteHandler handler);

// Reads every setting of this instance into the settings variables (once, at start-up).
void LoadSettings();
// Writes every setting back (once, when the main window unloads after a complete start-up).
void SaveSettings();
// Creates the favourite directories that are missing; leaves the working directory at the last one entered.
void EnsureFavoriteDirectories();

// "Toolbar on/off" under the plain title: the toolbar is shown only when the stored text is exactly "On".
bool ReadToolbarOnOff();
void WriteToolbarOnOff(bool visible);

} // namespace core
