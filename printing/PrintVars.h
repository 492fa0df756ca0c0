#pragma once
// Shared variables of the printouts: what to print, the dialogs' last choices and the values the quick
// readers fill for the file being printed or listed in the report table. None of them is kept in the
// settings.
#include "spectrum_file/QuickReader.h"

#include <QString>

#include <cstdint>

namespace printing {

struct PrintVars {
    // Bit 0 the MCS spectrum in memory, bit 1 the amplitude spectrum in memory, bit 2 the MCS spectra of
    // files, bit 3 their amplitude spectra. The batch printout negates it while the scale dialog is open:
    // still negative afterwards means Cancel.
    int16_t nPrintSelection = 0;
    int16_t PrintManagerChecks = 0; // the Print Manager's four boxes at its last OK, bit n = box n
    int16_t PrintScaleMode = 0;     // 0 linear, 2 logarithmic, 4 offset linear
    // Spectra per page; the proposal is stored negative before the arrangement dialog, negative after it
    // means Cancel.
    int16_t SpectraPerPage = 0;
    // The files still to print: one full path, or the directory and the names separated by NUL characters.
    QString sFileSelection;
    spectrum_file::PrintFileValues file;    // of the file read last for the batch printout
    spectrum_file::ReportFileValues report; // of the file read last for the report table
};

} // namespace printing
