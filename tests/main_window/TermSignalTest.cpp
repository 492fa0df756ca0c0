// SIGTERM reaches the event loop instead of ending the program on the spot.
#include "main_window/TermSignal.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Taking count by reference lets the loop see increments the handler makes inside processEvents().
// The limit of 1000 passes ends the wait if a signal never arrives, and the low count returned
// then fails the caller's comparison.
int ProcessEventsUntil(const int& count, int wanted) {
    for (int i = 0; i < 1000 && count < wanted; ++i)
        QCoreApplication::processEvents();
    return count;
}

TEST(TermSignal, EachSignalRunsTheHandlerInTheEventLoopAndTheOldHandlerReturns) {
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &before), 0);
    {
        int terms = 0;
        main_window::TermSignalWatcher watcher([&terms] { ++terms; });
        ASSERT_TRUE(watcher.Installed());
        ASSERT_EQ(::raise(SIGTERM), 0);
        EXPECT_EQ(terms, 0) << "nothing runs inside the signal handler";
        EXPECT_EQ(ProcessEventsUntil(terms, 1), 1);
        ASSERT_EQ(::raise(SIGTERM), 0);
        EXPECT_EQ(ProcessEventsUntil(terms, 2), 2);
        // One more pass gives a duplicate delivery the chance to show up.
        QCoreApplication::processEvents();
        EXPECT_EQ(terms, 2) << "once per signal";
    }
    // The watcher went out of scope above, so this reads what its destruction left installed.
    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

} // namespace
