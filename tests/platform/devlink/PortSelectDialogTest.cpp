// The port selection that COMM_INIT_SELECT shows for a window: the person picks an analyser or cancels.
#include "core/PortSelectDialog.h"
#include "core/UiSeams.h"
#include "tests/support/SimFixture.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace devlink;
using namespace devlink::testing;

namespace {

class PortSelectTest : public SimTest {
protected:
    // Two analysers are offered so that picking the second row proves the choice is used and not
    // just the first entry taken.
    void SetUp() override {
        core::InstallPortSelectDialog();
        Use({sim::ZefProfile(Edition::Tolv), sim::KibProfile()});
    }
    // Both handlers are installed outside the fixture object, so they are replaced by empty ones
    // to keep them from reaching later tests.
    void TearDown() override {
        core::InstallModalHandler({});
        InstallPortSelectionHandler({});
    }
    // Clearing nNoDialog asks for the dialog, and the window's handle names its owner. The port
    // code is copied out on failure too, so a test can look at it either way.
    int16_t OpenWithDialog() {
        LinkParameters p = SilentLink(0);
        p.nNoDialog = 0;
        const int16_t result = COMM_INIT_SELECT(p, 1000, 4, window.winId());
        portCode = p.nPortCode;
        return result;
    }
    QWidget window;
    int16_t portCode = -1;
};

} // namespace

TEST_F(PortSelectTest, ThePersonPicksTheAnalyserFromTheList) {
    QStringList rows;
    bool ownedByTheWindow = false;
    // The handler stands in for the modal loop. The click is delivered before mouseClick returns,
    // so the dialog's result is already set when it is handed back.
    core::InstallModalHandler([&](QDialog& dialog) {
        ownedByTheWindow = dialog.parentWidget() == &window;
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("ListPorts"));
        for (int i = 0; i < list->count(); ++i)
            rows << list->item(i)->text();
        list->setCurrentRow(1);
        dialog.show();
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("CommandOk")), Qt::LeftButton);
        return dialog.result();
    });
    EXPECT_NE(OpenWithDialog(), 0);
    EXPECT_TRUE(ownedByTheWindow);
    EXPECT_EQ(rows, (QStringList{QStringLiteral("USB\tMCA-ZEF Tolv, serial number 3120"),
                                 QStringLiteral("COM1\tMCA-KIB, serial number 1187")}));
    // Row 1 is the COM1 entry, so port code 1 and serial number 1187 must both belong to it.
    EXPECT_EQ(portCode, 1);
    EXPECT_EQ(Analyser().SerialNumber(), 1187);
}

TEST_F(PortSelectTest, CancelOpensNoLink) {
    core::InstallModalHandler([](QDialog& dialog) {
        dialog.show();
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("CommandCancel")), Qt::LeftButton);
        return dialog.result();
    });
    EXPECT_EQ(OpenWithDialog(), 0);
    EXPECT_EQ(backend->Connected(), nullptr);
}

TEST_F(PortSelectTest, WithoutAnalysersThereIsNothingToConnect) {
    Use(std::vector<sim::Profile>{});
    // Starts as true so that the test fails if the handler is never called.
    bool okEnabled = true;
    core::InstallModalHandler([&](QDialog& dialog) {
        okEnabled = dialog.findChild<QPushButton*>(QStringLiteral("CommandOk"))->isEnabled();
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(OpenWithDialog(), 0);
    EXPECT_FALSE(okEnabled);
}
