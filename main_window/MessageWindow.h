#pragma once
// The program's own modeless message window (see SpecialMessage.h): sizes itself to its text, shows a warning
// or an information sign, and can offer "Do no more display this message in this session.".
#include "main_window/SpecialMessage.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QKeyEvent;
class QLabel;
class QPushButton;

namespace main_window {

class MessageWindow : public QWidget {
    Q_OBJECT
public:
    explicit MessageWindow(QWidget* mainWindow);
    ~MessageWindow() override;

    // The window's write-only properties.
    void CheckBox(bool visible);
    void CancelButton(bool visible);
    void ThatIcon(int16_t icon);

    // The message as given (lines separated by carriage returns); a changed text sizes the window anew.
    [[nodiscard]] const QString& Message() const { return message_; }
    void SetMessage(const QString& message);

    // Hides the window and lets it go; the shown flag clears at once.
    void Unload();

    QLabel* LabelMessage;
    QLabel* PictureIcon0;
    QLabel* PictureIcon1;
    QCheckBox* CheckNoMore;
    QPushButton* CommandOk;
    QPushButton* CommandCancel;
    QPushButton* CommandHelp;

signals:
    void Unloaded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void LabelMessage_Change();
    void CommandOk_Click();
    void CommandCancel_Click();
    void CommandHelp_Click();

    QPointer<QWidget> mainWindow_;
    QString message_;
    bool checkBoxOffered_ = false;
    bool cancelButtonOffered_ = false;
    bool unloaded_ = false;
};

// The message window of the running program, installed as the MessageWindowHost while it lives.
class MessageWindowService : public MessageWindowHost {
public:
    explicit MessageWindowService(QWidget* mainWindow);
    ~MessageWindowService() override;
    MessageWindowService(const MessageWindowService&) = delete;
    MessageWindowService& operator=(const MessageWindowService&) = delete;

    [[nodiscard]] MessageWindow* Window() const { return window_; }

    void Show(const SpecialMessage& message) override;
    [[nodiscard]] int32_t HelpContext() const override;
    void Unload() override;

private:
    QPointer<QWidget> mainWindow_;
    QPointer<MessageWindow> window_;
};

} // namespace main_window
