#pragma once
// The settings kept in the settings store, with their defaults.

namespace core {

struct SettingsVars {};

} // namespace core
