#include "core/ui/skin_layout.h"

#include <type_traits>

namespace quira {
namespace {

void readValue(const IniDocument& doc, QStringView section, QStringView key,
               std::optional<int>& out) {
    out = doc.readIntegerValue(section, key);
}

void readValue(const IniDocument& doc, QStringView section, QStringView key,
               std::optional<bool>& out) {
    // Booleans are stored as integers: any nonzero value reads true and 0 reads false. A missing
    // or unparsable value leaves the option empty.
    if (const auto v = doc.readIntegerValue(section, key)) {
        out = *v != 0;
    } else {
        out.reset();
    }
}

void readValue(const IniDocument& doc, QStringView section, QStringView key,
               std::optional<QString>& out) {
    out = doc.value(section, key);
}

void readValue(const IniDocument& doc, QStringView section, QStringView key,
               std::optional<SkinTabSide>& out) {
    // The option is reset first so that text which is not one of the four exact names leaves it
    // empty instead of holding an older side.
    out.reset();
    if (const auto text = doc.value(section, key)) {
        out = parseSkinTabSide(*text);
    }
}

void writeValue(IniDocument& doc, QStringView section, QStringView key, int value) {
    doc.writeInteger(section, key, value);
}
void writeValue(IniDocument& doc, QStringView section, QStringView key, bool value) {
    doc.writeBool(section, key, value);
}
void writeValue(IniDocument& doc, QStringView section, QStringView key, const QString& value) {
    doc.writeString(section, key, value);
}
void writeValue(IniDocument& doc, QStringView section, QStringView key, SkinTabSide value) {
    doc.writeString(section, key, skinTabSideText(value));
}

template <class T>
void readSection(const IniDocument& doc, QStringView section, T& out) {
    T::keys([&](QStringView key, auto member) { readValue(doc, section, key, out.*member); });
    // Only sections derived from SkinBoldText get this step. Because bold is then always present
    // after a parse, applyOnto always copies it over the current layout, while every other absent
    // key keeps its current value.
    if constexpr (std::is_base_of_v<SkinBoldText, T>) {
        // Bold is cleared by any skin that does not set it.
        if (!out.bold) {
            out.bold = false;
        }
    }
}

}  // namespace

std::optional<SkinTabSide> parseSkinTabSide(QStringView text) {
    if (text == u"Top") {
        return SkinTabSide::Top;
    }
    if (text == u"Left") {
        return SkinTabSide::Left;
    }
    if (text == u"Right") {
        return SkinTabSide::Right;
    }
    if (text == u"Down") {
        return SkinTabSide::Down;
    }
    return std::nullopt;
}

QString skinTabSideText(SkinTabSide side) {
    switch (side) {
    case SkinTabSide::Top:
        return QStringLiteral("Top");
    case SkinTabSide::Left:
        return QStringLiteral("Left");
    case SkinTabSide::Right:
        return QStringLiteral("Right");
    case SkinTabSide::Down:
        return QStringLiteral("Down");
    }
    return {};
}

SkinLayout SkinLayout::fromDocument(const IniDocument& document) {
    SkinLayout layout;
    sections([&](QStringView name, auto section) { readSection(document, name, layout.*section); });
    return layout;
}

SkinLayout SkinLayout::fromBytes(QByteArrayView bytes) {
    return fromDocument(IniDocument::fromBytes(bytes));
}

IniDocument SkinLayout::toDocument() const {
    IniDocument doc;
    sections([&](QStringView name, auto section) {
        const auto& values = this->*section;
        using T = std::remove_cvref_t<decltype(values)>;
        T::keys([&](QStringView key, auto member) {
            // Each present value goes through the writeValue overload for its type, and absent
            // ones produce no key. That is what lets fromDocument read the same layout back.
            if (const auto& v = values.*member) {
                writeValue(doc, name, key, *v);
            }
        });
    });
    return doc;
}

SkinSliderLook skinBalanceLook(const SkinLayout& layout) {
    SkinSliderLook look;
    look.color = layout.balance.color;
    look.colorFill = layout.balance.colorFill;
    look.colorHover = layout.balance.colorHover;
    look.colorPicker = layout.balance.colorPicker;
    look.pickerOffset = layout.position.pickerOffset;
    look.pickerWidth = layout.position.pickerWidth;
    return look;
}

void SkinLayout::applyOnto(SkinLayout& current) const {
    sections([&](QStringView, auto section) {
        const auto& from = this->*section;
        auto& into = current.*section;
        using T = std::remove_cvref_t<decltype(from)>;
        T::keys([&](QStringView, auto member) {
            // Only present values overwrite, so merging a layout parsed from an empty file changes
            // nothing in `current`.
            if ((from.*member).has_value()) {
                into.*member = from.*member;
            }
        });
    });
}

}  // namespace quira
