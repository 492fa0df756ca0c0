#pragma once
// The program's own modeless message window for the warnings that the poll finds: a new warning replaces the
// shown one, a repeated one makes no second sound, and some can be suppressed for the session. Reached from
// any layer; the window layer installs the real window.
#include <QString>
#include <cstdint>

namespace main_window {

struct SpecialMessage {
    QString text;
    int32_t helpContext = 0;
    bool cancelButton = false;
    int16_t icon = 0; // 0 warning sign, 1 information sign
    bool checkBox = false;
};

class MessageWindowHost {
public:
    virtual ~MessageWindowHost() = default;
    virtual void Show(const SpecialMessage& message) = 0;
    // The help context number of the message shown; 0 while the window is not loaded.
    [[nodiscard]] virtual int32_t HelpContext() const = 0;
    virtual void Unload() = 0;
};

// nullptr removes the window.
void InstallMessageWindowHost(MessageWindowHost* host);

// Fills and shows the message window (the main window's SpecialMsgBox).
void SpecialMsgBox(const QString& message, int32_t helpContext, bool cancelButton = false, int16_t icon = 0,
                   bool checkBox = false);
// Which message the window shows (0: none), and unloading it, for the warnings' owners.
int32_t MessageWindowHelpContext();
void UnloadMessageWindow();

// Tells a warning's owner, by its help context, that the operator has seen it (and wants no more of it).
void AcknowledgeMessage(int32_t helpContext, bool noMore);
// What the message window's Cancel runs.
void NoOperation();

} // namespace main_window
