/*
 * Checks how the toolbar layout is built, stored and read back. A layout is a run of 4-byte
 * little-endian entries, each a button identifier or -1 for a separator, and travels as a fixed
 * buffer with a separate length in bytes. Writing and reading go through one value in the
 * settings, and both depend on its section being there already; WriteToolbarOnOff creates it. Some
 * tests plant or inspect that value directly to reach lengths and types the writer does not
 * produce.
 */
#include "core/ToolbarLayout.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "tests/support/Fixtures.h"

namespace {

class ToolbarLayoutTest : public testing_support::VeltraTest {
protected:
    // Goes around WriteToolbarLayout, so values of any length can be planted. It returns void
    // because ASSERT_TRUE may only be used in such functions.
    static void StoreLayout(const QByteArray& bytes) {
        core::SettingsStore store(QStringLiteral("Veltra for Inspectors"));
        store.SetBytes("Display Appearance", "Toolbar buttons", bytes);
        ASSERT_TRUE(store.Save());
    }
    static std::optional<QByteArray> StoredLayout() {
        return core::SettingsStore(QStringLiteral("Veltra for Inspectors"))
            .Bytes("Display Appearance", "Toolbar buttons");
    }
};

TEST_F(ToolbarLayoutTest, DefaultLayoutHoldsTheThirtyTwoItemsInListOrder) {
    core::SetDefaultToolbarLayout();
    const auto& iv = S().core;
    EXPECT_EQ(iv.lDefaultToolbarLayoutLength, 128);
    std::vector<int32_t> expected;
    // Identifiers follow the position in the list, and a separator uses up a number too: 109, 122
    // and 128 are missing. The 29 buttons and 3 separators make 32 entries of 4 bytes, hence the
    // length of 128.
    for (int32_t id = 100; id <= 108; ++id)
        expected.push_back(id);
    expected.push_back(-1);
    for (int32_t id = 110; id <= 121; ++id)
        expected.push_back(id);
    expected.push_back(-1);
    for (int32_t id = 123; id <= 127; ++id)
        expected.push_back(id);
    expected.push_back(-1);
    for (int32_t id = 129; id <= 131; ++id)
        expected.push_back(id);
    EXPECT_EQ(core::LayoutEntries(iv.byDefaultToolbarLayout), expected);
    // Little-endian: 100 is 64 00 00 00, a separator FF FF FF FF.
    EXPECT_EQ(iv.byDefaultToolbarLayout[0], 100);
    EXPECT_EQ(iv.byDefaultToolbarLayout[1], 0);
    // The first separator is entry 9, and 9 x 4 = 36 is its first byte.
    EXPECT_EQ(iv.byDefaultToolbarLayout[36], 0xFF);
    EXPECT_EQ(iv.byDefaultToolbarLayout[39], 0xFF);
}

TEST_F(ToolbarLayoutTest, ItemsAreNamedByTheirLayoutIdentifier) {
    ASSERT_EQ(core::kToolbarItems.size(), 32u);
    int buttons = 0;
    for (size_t n = 0; n < core::kToolbarItems.size(); ++n) {
        const auto& item = core::kToolbarItems[n];
        if (item.key) {
            ++buttons;
            // Inserting an item in the middle of the list would shift the identifiers behind it
            // and give layouts already stored another meaning.
            EXPECT_EQ(item.layoutId, int32_t(n) + 100) << item.key;
            EXPECT_EQ(core::ToolbarItemForLayoutId(item.layoutId)->key, item.key);
        }
    }
    EXPECT_EQ(buttons, 29);
    EXPECT_FALSE(core::ToolbarItemForLayoutId(109)) << "separator numbers never occur";
    EXPECT_STREQ(core::ToolbarItemForLayoutId(107)->toolTip, "Connect MCA");
    EXPECT_STREQ(core::ToolbarItemForLayoutId(107)->description, "Connect / Disconnect");
}

TEST_F(ToolbarLayoutTest, WithoutTheSectionNothingIsReadOrWritten) {
    core::ToolbarLayoutBuffer buffer{};
    int32_t length = 77;
    // Without the section even the length is left as it was, so a caller has to set it beforehand.
    // A value that is present but unusable sets it to 0 instead.
    core::ReadToolbarLayout(buffer, length);
    EXPECT_EQ(length, 77);

    core::SetDefaultToolbarLayout();
    const auto& iv = S().core;
    core::WriteToolbarLayout(iv.byDefaultToolbarLayout, iv.lDefaultToolbarLayoutLength);
    EXPECT_FALSE(StoredLayout());
    EXPECT_FALSE(
        core::SettingsStore(QStringLiteral("Veltra for Inspectors")).HasSection("Display Appearance"));
}

TEST_F(ToolbarLayoutTest, LayoutBytesRoundTripForEveryInstance) {
    core::WriteToolbarOnOff(true); // the section now exists
    core::SetDefaultToolbarLayout();
    const auto& iv = S().core;
    S().main.nInstance = 2;
    core::WriteToolbarLayout(iv.byDefaultToolbarLayout, iv.lDefaultToolbarLayoutLength);
    EXPECT_EQ(StoredLayout()->size(), 128);

    // Written as instance 2 and read as instance 3: the layout is shared by all instances and not
    // kept per instance.
    S().main.nInstance = 3;
    core::ToolbarLayoutBuffer buffer{};
    int32_t length = 0;
    core::ReadToolbarLayout(buffer, length);
    ASSERT_EQ(length, 128);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 128, iv.byDefaultToolbarLayout.begin()));

    // A rearranged layout with fewer buttons replaces the old value whole.
    const QByteArray shorter = core::LayoutBytes({131, -1, 100});
    core::ToolbarLayoutBuffer custom{};
    std::copy(shorter.begin(), shorter.end(), custom.begin());
    core::WriteToolbarLayout(custom, 12);
    core::ReadToolbarLayout(buffer, length);
    ASSERT_EQ(length, 12);
    EXPECT_EQ(core::LayoutEntries(std::span(buffer).first(12)), (std::vector<int32_t>{131, -1, 100}));
}

// The limit lies at 200 bytes: 204 are refused as a whole rather than cut, and 200 are read
// completely. A refused value sets the length to 0, so callers must go by the length and not by
// the buffer, which keeps its old bytes. Text in place of bytes is treated the same way.
TEST_F(ToolbarLayoutTest, ValuesLongerThanTheBufferReadAsEmpty) {
    core::ToolbarLayoutBuffer buffer{};
    buffer.fill(0xAA);
    int32_t length = 5;
    StoreLayout(QByteArray(204, '\x01'));
    core::ReadToolbarLayout(buffer, length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(buffer[0], 0xAA) << "the buffer is left alone";

    StoreLayout(QByteArray(200, '\x02'));
    core::ReadToolbarLayout(buffer, length);
    EXPECT_EQ(length, 200);
    EXPECT_EQ(buffer[199], 0x02);

    core::SettingsStore store(QStringLiteral("Veltra for Inspectors"));
    store.SetText("Display Appearance", "Toolbar buttons", "not bytes");
    ASSERT_TRUE(store.Save());
    length = 5;
    core::ReadToolbarLayout(buffer, length);
    EXPECT_EQ(length, 0);
}

TEST_F(ToolbarLayoutTest, WritingNeverReadsBeyondTheBuffer) {
    core::WriteToolbarOnOff(false);
    const std::array<uint8_t, 8> small = {1, 2, 3, 4, 5, 6, 7, 8};
    // The length asked for is held between 0 and the size of the buffer: 500 stores the 8 bytes
    // there are, and -4 stores an empty value, which still replaces the old one.
    core::WriteToolbarLayout(small, 500);
    EXPECT_EQ(StoredLayout()->size(), 8);
    core::WriteToolbarLayout(small, -4);
    EXPECT_EQ(StoredLayout()->size(), 0);
}

} // namespace
