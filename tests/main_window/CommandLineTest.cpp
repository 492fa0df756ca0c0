/*
 * Checks how an instance number is read from a command line and how that line is built from the
 * argument list. A table of command lines with expected numbers runs through one parameterised
 * test. A second test joins arguments and parses the result, so that both steps are shown to work
 * together.
 */
#include "main_window/CommandLine.h"
#include "tests/support/ParamNames.h"
#include "tests/support/QtPrinting.h"

#include <gtest/gtest.h>

namespace {

using main_window::ParseInstance;

struct InstanceCase {
    const char* commandLine;
    int instance;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// InstanceCase. The pointer is dereferenced and must not be null; an empty line gets words because
// it would otherwise print as nothing.
void PrintTo(const InstanceCase& c, std::ostream* os) {
    *os << (*c.commandLine ? c.commandLine : "no command line");
}

class InstanceTest : public ::testing::TestWithParam<InstanceCase> {};

TEST_P(InstanceTest, SelectsTheInstance) {
    EXPECT_EQ(ParseInstance(QString::fromLatin1(GetParam().commandLine)), GetParam().instance)
        << GetParam().commandLine;
}

// An expected 1 is also the answer for lines without a usable number: 0, -4 and abc all give 1,
// and so does the option in another letter case.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, InstanceTest,
    ::testing::Values(InstanceCase{"", 1}, InstanceCase{"-instance=3", 3}, InstanceCase{"-instance 2", 2},
                      InstanceCase{"-instance2", 2}, InstanceCase{"-instance=   7", 7},
                      InstanceCase{"-instance=0", 1}, InstanceCase{"-instance=abc", 1},
                      InstanceCase{"-instance=-4", 1}, InstanceCase{"-Instance=3", 1},
                      InstanceCase{"-INSTANCE=3", 1}, InstanceCase{"-instance", 1},
                      // The number ends at the first character that cannot continue it.
                      InstanceCase{"-instance=4 -scale_up", 4}, InstanceCase{"-instance=12abc", 12},
                      InstanceCase{"-instance=1 2", 1},
                      // Rounded, halves to the even neighbour.
                      InstanceCase{"-instance=2.5", 2}, InstanceCase{"-instance=3.5", 4},
                      InstanceCase{"-instance=2.6", 3}, InstanceCase{"-instance=5e1", 50},
                      InstanceCase{"-instance=5e", 5},
                      // Beyond the 16-bit range the number is clamped.
                      InstanceCase{"-instance=32767", 32767}, InstanceCase{"-instance=32768", 32767},
                      InstanceCase{"-instance=99999999999999999999", 32767},
                      InstanceCase{"-instance=1e400", 32767}, InstanceCase{"-instance=-99999", 1},
                      // "-instance=" wins over a plain "-instance" earlier on the line.
                      InstanceCase{"-scale_up -instance 5 -instance=6", 6}),
    testing_support::PrintedName());

TEST(CommandLineText, JoinsTheArgumentsAfterTheProgramName) {
    EXPECT_EQ(main_window::CommandLineText({"veltra", "-instance", "2"}), "-instance 2");
    // The program name alone leaves an empty line, which the first case of the table maps to
    // instance 1.
    EXPECT_EQ(main_window::CommandLineText({"veltra"}), "");
    EXPECT_EQ(ParseInstance(main_window::CommandLineText({"veltra", "-instance", "2"})), 2);
}

} // namespace
