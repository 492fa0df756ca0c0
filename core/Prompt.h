#pragma once
// The prompt window that tells the operator the next step ("To start measurement press F4."), reached from
// any layer. The window layer installs the real window; sTipText and TipShown live in the program state.
#include <QString>

namespace core {

class TipHost {
public:
    virtual ~TipHost() = default;
    // Loads and shows the window with sTipText, or puts sTipText into the shown one.
    virtual void ShowText() = 0;
    virtual void Unload() = 0;
};

// nullptr removes the window.
void InstallTipHost(TipHost* host);

// Shows the prompt with this text, or changes the text of the shown one; never fails to its caller.
void ShowTip(const QString& text);
// Unloads the prompt window when it is shown.
void HideTip();

} // namespace core
