#pragma once
// INI files with the rules of the desktop platform the formats come from, used
// by settings, skins, language files, equalizer profiles, the hand-over file
// and the update file.
//
// - Section and key names compare without regard to case; the first of two
//   equal keys wins when reading.
// - Values are returned with surrounding blanks and one pair of enclosing
//   quotation marks ("..." or '...') removed, cut to 2047 characters.
// - Integers: decimal, or hexadecimal with a "$" or "0x" prefix, optionally
//   signed; a value that does not parse, or does not fit 32 bits, counts as
//   absent. Booleans are integers, non-zero is true.
// - Writing keeps existing sections, keys, comments and blank lines in their
//   order, replaces the first matching key in place and appends new keys at
//   the end of their section, new sections at the end of the file.
//
// IniDocument is a pure codec (text in, model out, and back); IniFile adds
// reading from and atomic writing to a path.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

#include "core/common/text_codec.h"

namespace quira {

inline constexpr int kIniMaxValueLength = 2047;

std::optional<int> parseIniInteger(QStringView text);

class IniDocument {
public:
    static IniDocument parse(QStringView text);
    // Decodes by byte-order mark (text_codec.h), then parses.
    static IniDocument fromBytes(QByteArrayView bytes);

    // Lines joined with CR LF.
    QString toText() const;

    bool hasSection(QStringView section) const;
    bool hasKey(QStringView section, QStringView key) const;
    QStringList sectionNames() const;
    QStringList keyNames(QStringView section) const;

    std::optional<QString> value(QStringView section, QStringView key) const;
    QString readString(QStringView section, QStringView key, const QString& fallback = {}) const;
    std::optional<int> readIntegerValue(QStringView section, QStringView key) const;
    int readInteger(QStringView section, QStringView key, int fallback) const;
    bool readBool(QStringView section, QStringView key, bool fallback) const;

    void writeString(QStringView section, QStringView key, const QString& value);
    void writeInteger(QStringView section, QStringView key, int value);
    void writeBool(QStringView section, QStringView key, bool value);

    void eraseSection(QStringView section);
    void deleteKey(QStringView section, QStringView key);

private:
    struct Line {
        QString text;     // the line as it stands in the file
        QString key;      // empty for comments, blanks and other lines
        QString rawValue; // text after '=', untouched
        bool isEntry = false;
    };
    struct Section {
        QString name;  // empty for the lines before the first header
        bool hasHeader = false;
        std::vector<Line> lines;
    };

    Section* findSection(QStringView name);
    const Section* findSection(QStringView name) const;
    static const Line* findLine(const Section& section, QStringView key);

    std::vector<Section> m_sections;
};

class IniFile {
public:
    // A missing or unreadable file reads as empty.
    explicit IniFile(const QString& path);

    const QString& path() const { return m_path; }
    IniDocument& document() { return m_document; }
    const IniDocument& document() const { return m_document; }

    QString readString(QStringView section, QStringView key, const QString& fallback = {}) const {
        return m_document.readString(section, key, fallback);
    }
    int readInteger(QStringView section, QStringView key, int fallback) const {
        return m_document.readInteger(section, key, fallback);
    }
    bool readBool(QStringView section, QStringView key, bool fallback) const {
        return m_document.readBool(section, key, fallback);
    }
    void writeString(QStringView section, QStringView key, const QString& value) {
        m_document.writeString(section, key, value);
    }
    void writeInteger(QStringView section, QStringView key, int value) {
        m_document.writeInteger(section, key, value);
    }
    void writeBool(QStringView section, QStringView key, bool value) {
        m_document.writeBool(section, key, value);
    }

    // Atomic. A file read with a Unicode byte-order mark is written back in its
    // encoding; anything else as UTF-8.
    bool save(QString* error = nullptr) const;

private:
    QString m_path;
    IniDocument m_document;
    TextEncoding m_encoding = TextEncoding::Utf8;
    bool m_hadBom = false;
};

}  // namespace quira
