#pragma once
// Procedures of the main display on the program state: converting the presented spectrum into graph columns
// and keeping the presentation valid for the spectra that are recorded.
#include "display/DiagramRenderer.h"

namespace display {

enum class GraphSource { SpectrumTable, LivePoints };

struct GraphBuffers {
    GraphArray nGraph{};
    GraphArray nAdditionalGraph{};
};

// Fills the graphs of the presented view for a diagram of this height from the spectrum table or from the
// live points; the automatic scale modes write the scale they chose back into the view's scale pair.
void ConvertGraph(GraphSource source, double diagramHeight, GraphBuffers& buffers);

// The live acquire screen: a measurement runs and the complete spectrum is not shown.
bool IsLiveAcquireScreen();

// Keeps the presentation to spectra that exist: the first step drops the rejected presentation when no
// rejected spectra are recorded, the second goes to the MCS view when the MCS input records no amplitude
// spectrum.
void NormalizePresentation(bool rejectedStep = true, bool mcsInputStep = true);

} // namespace display
