/*
 * Keeps an INI file in memory as an ordered list of sections, each with an ordered list of text or
 * byte entries. The constructor parses the file, lookups go through Find, and both setters go
 * through Touch, which creates what is missing and marks the store as changed. Save does nothing
 * without that mark; otherwise it replaces the whole file with the output of Serialize. Parse and
 * Serialize mirror each other through the escaping helpers, so a change to one side of the format
 * needs the same change on the other.
 */
#include "core/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace core {
namespace {

// Cannot be confused with a text, because EscapeText doubles a leading "@": the text "@hex:00" is
// written as "@@hex:00".
const QLatin1String kBytesMark("@hex:");

bool Same(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Finds by name, without regard to case, in a list of sections or entries.
template <class List> auto FindIn(List& list, const QString& name, auto nameOf) -> decltype(&list.front()) {
    for (auto& item : list)
        if (Same(nameOf(item), name))
            return &item;
    return nullptr;
}

// Line breaks have to be escaped because Parse splits the file at them, and backslashes because
// they introduce the escapes.
QString EscapeText(const QString& value) {
    QString out;
    out.reserve(value.size() + 2);
    if (value.startsWith(QLatin1Char('@')))
        out += QLatin1Char('@');
    for (const QChar c : value) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else
            out += c;
    }
    return out;
}

QString UnescapeText(const QString& stored) {
    QString in = stored;
    // Only a doubled "@" loses a character, so a hand-written value with a single one is kept as
    // typed.
    if (in.startsWith(QLatin1String("@@")))
        in.remove(0, 1);
    QString out;
    out.reserve(in.size());
    // One pass from left to right consumes each pair whole, so an escaped backslash followed by
    // "n" does not turn into a line feed. Unknown pairs and a lone backslash at the end stay as
    // they are: "C:\data" reads unchanged, while "C:\new" would gain a line feed.
    for (qsizetype i = 0; i < in.size(); ++i) {
        const QChar c = in[i];
        if (c == QLatin1Char('\\') && i + 1 < in.size()) {
            const QChar n = in[i + 1];
            if (n == QLatin1Char('\\') || n == QLatin1Char('n') || n == QLatin1Char('r')) {
                out += n == QLatin1Char('n') ? QChar(u'\n') : n == QLatin1Char('r') ? QChar(u'\r') : n;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// QByteArray::fromHex skips invalid characters instead of failing, so length and characters are
// tested first. An empty text is valid and gives zero bytes.
std::optional<QByteArray> DecodeBytes(const QString& hex) {
    if (hex.size() % 2 != 0)
        return std::nullopt;
    for (const QChar c : hex)
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return std::nullopt;
    return QByteArray::fromHex(hex.toLatin1());
}

} // namespace

// Leaves changed_ false, so a Save without a preceding setter call does not touch the disk.
SettingsStore::SettingsStore(const QString& applicationName) : path_(FilePath(applicationName)) {
    QFile file(path_);
    if (file.open(QIODevice::ReadOnly))
        Parse(file.readAll());
}

QString SettingsStore::FilePath(const QString& applicationName) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1String("/Veltra/") + applicationName + QLatin1String(".ini");
}

// Replaces the sections but leaves changed_ alone. Comments, blank lines and lines without a
// usable key are not kept, so they vanish from the file at the next write.
void SettingsStore::Parse(const QByteArray& text) {
    sections_.clear();
    Section* current = nullptr;
    for (QByteArray rawLine : text.split('\n')) {
        if (rawLine.endsWith('\r'))
            rawLine.chop(1);
        const QString line = QString::fromUtf8(rawLine);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#')))
            continue;
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            const QString name = trimmed.mid(1, trimmed.size() - 2).trimmed();
            // A repeated header continues the earlier section. The pointer stays valid while
            // entries are added, since sections_ grows only here, where current is set anew.
            current = FindIn(sections_, name, [](const Section& x) { return x.name; });
            if (!current) {
                sections_.push_back(Section{name, {}});
                current = &sections_.back();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Drops lines with no "=", with nothing before it, or ahead of the first section header.
        if (eq <= 0 || !current)
            continue;
        const QString key = line.left(eq).trimmed();
        // Taken from the untrimmed line, so spaces around a value survive a save and a load; only
        // the key is trimmed.
        const QString value = line.mid(eq + 1);
        if (key.isEmpty() || FindIn(current->entries, key, [](const Entry& x) { return x.key; }))
            continue; // the first of two equal keys counts
        Entry entry{key, false, {}, {}};
        std::optional<QByteArray> bytes;
        if (value.startsWith(kBytesMark))
            bytes = DecodeBytes(value.mid(kBytesMark.size()));
        // A marked value with malformed hex, such as "@hex:1", is kept as text rather than lost.
        if (bytes) {
            entry.isBytes = true;
            entry.bytes = *bytes;
        } else {
            entry.text = UnescapeText(value);
        }
        current->entries.push_back(std::move(entry));
    }
}

// Writes sections and entries in their stored order, with a blank line between sections.
QByteArray SettingsStore::Serialize() const {
    QByteArray out;
    for (const Section& s : sections_) {
        if (!out.isEmpty())
            out += '\n';
        out += '[' + s.name.toUtf8() + "]\n";
        for (const Entry& e : s.entries) {
            out += e.key.toUtf8() + '=';
            if (e.isBytes)
                out += QByteArray(kBytesMark.data(), kBytesMark.size()) + e.bytes.toHex();
            else
                out += EscapeText(e.text).toUtf8();
            out += '\n';
        }
    }
    return out;
}

const SettingsStore::Entry* SettingsStore::Find(const QString& section, const QString& key) const {
    const Section* s = FindIn(sections_, section, [](const Section& x) { return x.name; });
    return s ? FindIn(s->entries, key, [](const Entry& x) { return x.key; }) : nullptr;
}

// Marks the store as changed even if the caller then sets an equal value. The reference must be
// used before the next insertion, which may move the entries. An existing section keeps its
// spelling, whereas an existing key takes the new one.
SettingsStore::Entry& SettingsStore::Touch(const QString& section, const QString& key) {
    changed_ = true;
    Section* s = FindIn(sections_, section, [](const Section& x) { return x.name; });
    if (!s) {
        sections_.push_back(Section{section, {}});
        s = &sections_.back();
    }
    if (Entry* e = FindIn(s->entries, key, [](const Entry& x) { return x.key; })) {
        e->key = key;
        return *e;
    }
    s->entries.push_back(Entry{key, false, {}, {}});
    return s->entries.back();
}

// Also true for a section that has a header but no entries.
bool SettingsStore::HasSection(const QString& section) const {
    return FindIn(sections_, section, [](const Section& x) { return x.name; }) != nullptr;
}

std::optional<QString> SettingsStore::Text(const QString& section, const QString& key) const {
    const Entry* e = Find(section, key);
    if (!e || e->isBytes)
        return std::nullopt;
    return e->text;
}

std::optional<QByteArray> SettingsStore::Bytes(const QString& section, const QString& key) const {
    const Entry* e = Find(section, key);
    if (!e || !e->isBytes)
        return std::nullopt;
    return e->bytes;
}

void SettingsStore::SetText(const QString& section, const QString& key, const QString& value) {
    Entry& e = Touch(section, key);
    // Setting one kind clears the other, so an entry does not carry a stale value of its former
    // kind.
    e.isBytes = false;
    e.text = value;
    e.bytes.clear();
}

void SettingsStore::SetBytes(const QString& section, const QString& key, const QByteArray& value) {
    Entry& e = Touch(section, key);
    e.isBytes = true;
    e.text.clear();
    e.bytes = value;
}

bool SettingsStore::Save() {
    if (!changed_)
        return true;
    if (!QDir().mkpath(QFileInfo(path_).absolutePath()))
        return false;
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The result is not tested here because QSaveFile remembers a write error and makes commit
    // fail, leaving the previous file in place.
    file.write(Serialize());
    if (!file.commit())
        return false;
    // Reached only after a successful commit; after a failure the mark stays, so a later Save
    // tries again.
    changed_ = false;
    return true;
}

} // namespace core
