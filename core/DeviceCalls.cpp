/*
 * Turns the status of an analyser call into true or false and, on failure, takes the program
 * offline by one of three routes: the caller's window, the main window, or closing the link
 * directly. The two query helpers return the plain status and leave the reaction to their caller.
 */
#include "core/DeviceCalls.h"

#include "core/DeviceLink.h"
#include "core/OfflineHandler.h"
#include "core/ProgramState.h"
#include "core/WindowHooks.h"
#include "platform/devlink/Devlink.h"

namespace core {

void CloseLinkOffline() {
    State().core.bMcaOnline = false;
    (void)devlink::COMM_CLOSE();
}

void MainWindowOffline() {
    if (MainWindowServices* main = MainWindow()) {
        main->QORNOffline();
    } else {
        CloseLinkOffline();
    }
}

bool Done(int16_t status, OfflineHandler& window) {
    if (status == devlink::reply::Done) {
        return true;
    }
    window.QORNOffline();
    return false;
}

bool DoneOrClose(int16_t status) {
    if (status == devlink::reply::Done) {
        return true;
    }
    CloseLinkOffline();
    return false;
}

bool DoneForMain(int16_t status) {
    if (status == devlink::reply::Done) {
        return true;
    }
    MainWindowOffline();
    return false;
}

int16_t QueryStateChecked(devlink::McaState& record) {
    devlink::McaState answer{};
    const int16_t status = devlink::QORN_QUERY_STATE(answer);
    if (status != devlink::reply::Done) {
        return status;
    }
    // Channel counts index the spectrum table: an analyser reporting more channels than it can have is
    // broken.
    if (!ChannelCountsValid(answer)) {
        // Refused counts come back as a link error, so Done() sends its window offline just as it
        // does when the query itself fails.
        return devlink::reply::LinkError;
    }
    record = answer;
    return status;
}

int16_t QueryUserWords(int16_t firstWord) {
    return devlink::QORN_QUERY_USER_DATA(firstWord, State().core.lUserDataBuffer.data());
}

} // namespace core
