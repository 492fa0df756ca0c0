// The preferences file (".p07") as a person may hand any file to File > Load in the preferences dialog: the
// reader must refuse or take it whole, and a file it takes must write back to the same entries.
#include "setup_dialogs/PreferencesFile.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InitProcess(); // the reader touches no program state
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto content = setup_dialogs::ParsePreferencesFile(bytes);
    if (!content)
        return 0;
    if (content->HasLayout())
        fuzz::Check(content->entries.toolbarLayout.size() <= setup_dialogs::kPreferencesLayoutMax,
                    "a layout beyond the longest a file may carry was taken");
    // What was taken is what the dialog shows and saves again: the saved file must read back the same.
    const QByteArray again = setup_dialogs::ComposePreferencesFile(content->entries);
    const auto reread = setup_dialogs::ParsePreferencesFile(again);
    fuzz::Check(reread.has_value(), "the entries of a read file do not read back once written");
    fuzz::Check(reread->version == setup_dialogs::kPreferencesFileVersion, "written with another version");
    setup_dialogs::PreferenceEntries expected = content->entries;
    if (!content->HasLayout())
        expected.toolbarLayout = reread->entries.toolbarLayout; // an old file carries none to compare
    fuzz::Check(reread->entries == expected, "the entries of a read file change when written and read back");
    return 0;
}
