#include "spectrum_file/FileIdentity.h"

#include "core/ProgramState.h"
#include "spectrum_file/SpectrumFileVars.h"

namespace spectrum_file {

void ClearFileIdentity(SpectrumFileVars& vars) {
    for (QString* text :
         {&vars.FileDeviceType, &vars.FileSerialLine, &vars.FileHardwareLine, &vars.FileFirmwareLine,
          &vars.FileDateText, &vars.FilePowerStateText, &vars.FilePdCountsBlock, &vars.FileBtBlock,
          &vars.FileStabOffsetBlock, &vars.FileStabOffsetMinBlock, &vars.FileStabOffsetMaxBlock,
          &vars.FileStabCounterBlock, &vars.FileRecCounterBlock, &vars.FileRecErrorCounterBlock,
          &vars.FileTemperatureBlock})
        text->clear();
    vars.bFileIdentityInForce = false;
}

void ClearFileIdentity() {
    ClearFileIdentity(core::State().spectrumFile);
}

} // namespace spectrum_file
