/*
 * Parses INI text into sections whose lines keep their original text, so saving keeps comments,
 * blank lines and order, and an edit touches only the entries it changes. Lines before the first
 * header go into an unnamed first section that lookups never find. Section and key names match
 * without regard to case, and the first match wins. Values are cooked only when read: blanks are
 * trimmed, one pair of matching quotes is removed and the length is capped. IniFile loads a path
 * through the text decoder and saves it through writeFileAtomically in the encoding it found.
 */
#include "core/common/ini.h"

#include <QFile>

#include <limits>

#include "core/common/atomic_file.h"

namespace quira {
namespace {

// Only spaces and tabs count as blanks; other whitespace is kept.
bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

QStringView trimBlanks(QStringView s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isBlank(s[b])) {
        ++b;
    }
    while (e > b && isBlank(s[e - 1])) {
        --e;
    }
    return s.sliced(b, e - b);
}

bool sameName(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString cookValue(QStringView raw) {
    QStringView v = trimBlanks(raw);
    // One matching pair of double or single quotes is removed, e.g. ' "a b" ' gives a b. A lone
    // quote or two different quotes stay as they are.
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front()) {
        v = v.sliced(1, v.size() - 2);
    }
    // Values longer than kIniMaxValueLength are cut to that length.
    if (v.size() > kIniMaxValueLength) {
        v = v.first(kIniMaxValueLength);
    }
    return v.toString();
}

}  // namespace

// Accepts an optional sign, then "$" or "0x" for hexadecimal. Blanks inside the number or any
// other character make it fail.
std::optional<int> parseIniInteger(QStringView text) {
    QStringView s = trimBlanks(text);
    bool negative = false;
    if (!s.isEmpty() && (s.front() == u'-' || s.front() == u'+')) {
        negative = s.front() == u'-';
        s = s.sliced(1);
    }
    int base = 10;
    if (s.startsWith(u'$')) {
        base = 16;
        s = s.sliced(1);
    } else if (s.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        s = s.sliced(2);
    }
    if (s.isEmpty()) {
        return std::nullopt;
    }
    // Hexadecimal takes the full 32 bits ($FFFFFFFF is -1), decimal the signed range.
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFull
                                           : static_cast<std::uint64_t>(
                                                 std::numeric_limits<int>::max()) + (negative ? 1 : 0);
    // Decimal allows one more for a minus sign, so "-2147483648" parses but "2147483648" does not.
    std::uint64_t value = 0;
    for (const QChar c : s) {
        int digit = -1;
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9') {
            digit = u - u'0';
        } else if (base == 16 && u >= u'a' && u <= u'f') {
            digit = u - u'a' + 10;
        } else if (base == 16 && u >= u'A' && u <= u'F') {
            digit = u - u'A' + 10;
        }
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * base + digit;
        // Checking after every digit keeps value at or below 0xFFFFFFFF, so the next
        // multiplication cannot overflow 64 bits.
        if (value > limit) {
            return std::nullopt;
        }
    }
    // Hexadecimal is read as 32-bit two's complement: "$FFFFFFFF" gives -1, while "-$80000000"
    // becomes 2147483648 after negation and is rejected below.
    auto result = static_cast<std::int64_t>(base == 16 ? static_cast<std::int32_t>(
                                                             static_cast<std::uint32_t>(value))
                                                       : static_cast<std::int64_t>(value));
    if (negative) {
        result = -result;
    }
    if (result < std::numeric_limits<int>::min() || result > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(result);
}

// The headerless section pushed first collects the lines that come before any header.
IniDocument IniDocument::parse(QStringView text) {
    IniDocument doc;
    doc.m_sections.push_back(Section{});
    for (const QString& lineText : splitLines(text)) {
        const QStringView t = trimBlanks(lineText);
        if (t.startsWith(u'[')) {
            const qsizetype close = t.indexOf(u']');
            // Since t starts with '[', close > 0 just means a ']' was found; "[abc" without one
            // becomes an ordinary line. Any text after the bracket is dropped, because toText
            // rebuilds the header as "[name]".
            if (close > 0) {
                Section section;
                section.name = trimBlanks(t.sliced(1, close - 1)).toString();
                section.hasHeader = true;
                doc.m_sections.push_back(std::move(section));
                continue;
            }
        }
        Line line;
        line.text = lineText;
        const qsizetype eq = lineText.indexOf(u'=');
        // A line with '=' in its first column, or one starting with ';', is not an entry, but it
        // is still kept as text.
        if (eq > 0 && !t.startsWith(u';')) {
            const QStringView key = trimBlanks(QStringView(lineText).first(eq));
            if (!key.isEmpty()) {
                line.key = key.toString();
                // rawValue keeps its blanks; cookValue trims them when the value is read.
                line.rawValue = lineText.mid(eq + 1);
                line.isEntry = true;
            }
        }
        doc.m_sections.back().lines.push_back(std::move(line));
    }
    return doc;
}

IniDocument IniDocument::fromBytes(QByteArrayView bytes) { return parse(decodeText(bytes).text); }

QString IniDocument::toText() const {
    QString text;
    for (const Section& section : m_sections) {
        if (section.hasHeader) {
            // Every line, the last one included, ends with CRLF, whatever line endings the file
            // used before.
            text += u'[' + section.name + QStringLiteral("]\r\n");
        }
        for (const Line& line : section.lines) {
            text += line.text;
            text += QStringLiteral("\r\n");
        }
    }
    return text;
}

IniDocument::Section* IniDocument::findSection(QStringView name) {
    for (Section& s : m_sections) {
        if (s.hasHeader && sameName(s.name, name)) {
            return &s;
        }
    }
    return nullptr;
}

const IniDocument::Section* IniDocument::findSection(QStringView name) const {
    // Reuses the non-const lookup, which changes nothing.
    return const_cast<IniDocument*>(this)->findSection(name);
}

const IniDocument::Line* IniDocument::findLine(const Section& section, QStringView key) {
    for (const Line& line : section.lines) {
        if (line.isEntry && sameName(line.key, key)) {
            return &line;
        }
    }
    return nullptr;
}

bool IniDocument::hasSection(QStringView section) const { return findSection(section) != nullptr; }

bool IniDocument::hasKey(QStringView section, QStringView key) const {
    const Section* s = findSection(section);
    return s != nullptr && findLine(*s, key) != nullptr;
}

QStringList IniDocument::sectionNames() const {
    QStringList names;
    for (const Section& s : m_sections) {
        if (s.hasHeader) {
            names.append(s.name);
        }
    }
    return names;
}

QStringList IniDocument::keyNames(QStringView section) const {
    QStringList names;
    if (const Section* s = findSection(section)) {
        for (const Line& line : s->lines) {
            if (line.isEntry) {
                names.append(line.key);
            }
        }
    }
    return names;
}

std::optional<QString> IniDocument::value(QStringView section, QStringView key) const {
    const Section* s = findSection(section);
    if (s == nullptr) {
        return std::nullopt;
    }
    const Line* line = findLine(*s, key);
    if (line == nullptr) {
        return std::nullopt;
    }
    // A value that is present but empty gives an empty string, not nullopt.
    return cookValue(line->rawValue);
}

QString IniDocument::readString(QStringView section, QStringView key, const QString& fallback) const {
    return value(section, key).value_or(fallback);
}

std::optional<int> IniDocument::readIntegerValue(QStringView section, QStringView key) const {
    const std::optional<QString> v = value(section, key);
    // A value that is not a valid integer counts as missing, so readInteger returns its fallback.
    return v ? parseIniInteger(*v) : std::nullopt;
}

int IniDocument::readInteger(QStringView section, QStringView key, int fallback) const {
    return readIntegerValue(section, key).value_or(fallback);
}

bool IniDocument::readBool(QStringView section, QStringView key, bool fallback) const {
    // Any non-zero integer counts as true. Words such as "yes" are not integers, so they give the
    // fallback.
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniDocument::writeString(QStringView section, QStringView key, const QString& value) {
    Section* s = findSection(section);
    if (s == nullptr) {
        // A missing section is appended at the end of the document.
        m_sections.push_back(Section{section.toString(), true, {}});
        s = &m_sections.back();
    }
    for (Line& line : s->lines) {
        if (line.isEntry && sameName(line.key, key)) {
            line.rawValue = value;
            // The line is rebuilt as key=value. It keeps the stored key's spelling but loses its
            // original spacing, and the value is stored as given, without quotes.
            line.text = line.key + u'=' + value;
            return;
        }
    }
    Line line;
    line.key = key.toString();
    line.rawValue = value;
    line.text = line.key + u'=' + value;
    line.isEntry = true;
    // After the section's last entry, so trailing blank lines and comments stay
    // between this section and the next.
    auto pos = s->lines.begin();
    for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
        if (it->isEntry) {
            pos = it + 1;
        }
    }
    // If the section has no entries yet, pos stays at begin and the key goes to the top of the
    // section.
    s->lines.insert(pos, std::move(line));
}

void IniDocument::writeInteger(QStringView section, QStringView key, int value) {
    writeString(section, key, QString::number(value));
}

void IniDocument::writeBool(QStringView section, QStringView key, bool value) {
    writeInteger(section, key, value ? 1 : 0);
}

void IniDocument::eraseSection(QStringView section) {
    // Removes every section with that name, together with its lines.
    std::erase_if(m_sections,
                  [&](const Section& s) { return s.hasHeader && sameName(s.name, section); });
}

void IniDocument::deleteKey(QStringView section, QStringView key) {
    if (Section* s = findSection(section)) {
        // Only the first section with that name is searched, but every matching key in it is
        // removed.
        std::erase_if(s->lines,
                      [&](const Line& line) { return line.isEntry && sameName(line.key, key); });
    }
}

IniFile::IniFile(const QString& path) : m_path(path) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const DecodedText decoded = decodeText(file.readAll());
        m_document = IniDocument::parse(decoded.text);
        // The BOM is kept only for encodings other than Legacy. Every other file, legacy-encoded
        // ones included, will be saved as UTF-8 without a BOM.
        m_hadBom = decoded.hadBom && decoded.encoding != TextEncoding::Legacy;
        m_encoding = m_hadBom ? decoded.encoding : TextEncoding::Utf8;
    } else {
        // A missing or unreadable file starts as an empty document, so the first save creates it.
        m_document = IniDocument::parse(QString());
    }
}

bool IniFile::save(QString* error) const {
    // The whole file is rewritten through a temporary file, so a failed save leaves the old file
    // in place.
    return writeFileAtomically(m_path, encodeText(m_document.toText(), m_encoding, m_hadBom),
                               error);
}

}  // namespace quira
