#pragma once
// The per-user settings store: one INI file per application name in the user's configuration directory
// (<config>/Veltra/<application name>.ini). Values are addressed by section and key, both matched without
// regard to letter case, and held as text or as bytes. Keys may contain any character but "=" and line
// breaks, "/" included: nothing here treats it as a group separator.
//
// File form, UTF-8, one "key=value" per line under "[section]" headers. In a text value "\\", "\n" and "\r"
// stand for a backslash, a line feed and a carriage return, and a leading "@" is doubled; a byte value is
// written
// "@hex:" followed by two hex digits per byte.
#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace core {

class SettingsStore {
public:
    // Reads the file of the application name when there is one; a missing or unreadable file is an empty
    // store.
    explicit SettingsStore(const QString& applicationName);

    static QString FilePath(const QString& applicationName);

    [[nodiscard]] bool HasSection(const QString& section) const;
    // The stored text; nullopt when the key is missing or holds bytes.
    [[nodiscard]] std::optional<QString> Text(const QString& section, const QString& key) const;
    // The stored bytes; nullopt when the key is missing or holds text.
    [[nodiscard]] std::optional<QByteArray> Bytes(const QString& section, const QString& key) const;

    // Writing creates the section and the key as needed; an existing key takes the new spelling and value.
    void SetText(const QString& section, const QString& key, const QString& value);
    void SetBytes(const QString& section, const QString& key, const QByteArray& value);

    // Writes the file (atomically) when anything was set; false when it could not be written.
    [[nodiscard]] bool Save();

    // The file's text as it would be written; also how Save writes it.
    [[nodiscard]] QByteArray Serialize() const;
    void Parse(const QByteArray& text);

private:
    struct Entry {
        QString key;
        bool isBytes = false;
        QString text;
        QByteArray bytes;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };
    [[nodiscard]] const Entry* Find(const QString& section, const QString& key) const;
    Entry& Touch(const QString& section, const QString& key);

    QString path_;
    std::vector<Section> sections_;
    bool changed_ = false;
};

} // namespace core
