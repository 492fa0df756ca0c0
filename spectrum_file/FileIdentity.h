#pragma once
// The carried-over file identity: a spectrum read from a file belongs to the analyser that measured it, so
// saving it again writes that analyser's identity and status blocks, not the connected one's.
namespace spectrum_file {

struct SpectrumFileVars;

// Discards the carried-over identity: the writers use the connected analyser's values again. Called when a
// measurement starts, the link is opened, and a setup change clears the spectra.
void ClearFileIdentity();
void ClearFileIdentity(SpectrumFileVars& vars);

} // namespace spectrum_file
