// The stored toolbar layout: a binary value of the settings store that any program instance may have written
// or a person edited. Every entry must resolve to an item or to nothing, and a layout read into the
// program's buffer must never run past it.
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "core/ToolbarLayout.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QFile>

#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)fuzz::ProcessState(); // the layout lives in the store, not in the program state
    fuzz::Input input(data, size);
    const uint8_t mode = input.Byte();
    const QByteArray bytes = input.RestBytes();
    const std::span<const uint8_t> view(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                        size_t(bytes.size()));

    const std::vector<int32_t> entries = core::LayoutEntries(view);
    fuzz::Check(entries.size() == size_t(bytes.size()) / 4, "a layout's entries are its whole 32-bit words");
    for (const int32_t id : entries) {
        const auto item = core::ToolbarItemForLayoutId(id);
        if (item)
            fuzz::Check(item->layoutId == id || id == core::kSeparatorLayoutId,
                        "an entry names another item");
    }
    fuzz::Check(core::LayoutBytes(entries) == bytes.left(qsizetype(entries.size() * 4)),
                "a layout's entries do not give its bytes again");

    // Through the store, as the program reads it at start-up.
    const QString path = core::SettingsStore::FilePath(core::ApplicationName(1));
    {
        core::SettingsStore store(core::ApplicationName(1));
        if (mode & 1)
            store.SetText(QStringLiteral("Display Appearance"), QStringLiteral("Toolbar buttons"),
                          QString::fromUtf8(bytes));
        else
            store.SetBytes(QStringLiteral("Display Appearance"), QStringLiteral("Toolbar buttons"), bytes);
        fuzz::Check(store.Save(), "cannot write the store");
    }
    core::ToolbarLayoutBuffer buffer{};
    int32_t length = -1;
    core::ReadToolbarLayout(buffer, length);
    fuzz::Check(length >= 0 && size_t(length) <= buffer.size(), "a layout length beyond the buffer");
    if (length > 0 && !(mode & 1))
        fuzz::Check(length == bytes.size() &&
                        std::equal(buffer.begin(), buffer.begin() + length, view.begin()),
                    "a stored layout read back other than it was");
    core::WriteToolbarLayout(buffer, length);
    core::ToolbarLayoutBuffer again{};
    int32_t againLength = -1;
    core::ReadToolbarLayout(again, againLength);
    fuzz::Check(againLength == length && again == buffer, "a layout written back reads back otherwise");
    QFile::remove(path);
    return 0;
}
