// quira-cli tags: shows, writes and extracts the tags of one audio file
// through the same tag accessor the player uses.
//
//   quira-cli tags FILE [--set field=value]... [--cover IMAGE] [--extract-cover OUT]
//
// Writes happen first (text fields, then the cover), then the file is read
// again and every field is printed as "key: value", so the output shows what
// the file now holds. Exit status: 0 done, 1 the file could not be read or
// written, 2 wrong arguments.

#include <QFileInfo>
#include <functional>
#include <utility>
#include <vector>

#include "cli/command.h"
#include "core/common/atomic_file.h"
#include "core/tags/bass_deck_tag.h"

namespace {

using quira::TBassTag;
using quira::TBassTagStruct;

// One line per value: line breaks and other control characters become spaces.
QString oneLine(QString text) {
    // Control characters below 0x20 and DEL each become one space, e.g. "a\r\nb" becomes "a  b".
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            c = QLatin1Char(' ');
        }
    }
    return text;
}

// Pairs a lower-case field name with the TBassTagStruct member that --set writes through a member
// pointer.
struct TextField {
    const char* key;
    QString TBassTagStruct::*member;
};

const std::vector<TextField>& textFields() {
    // Built once and kept for the program's life, so the pointers findTextField returns stay
    // valid.
    static const std::vector<TextField> fields = {
        {"album", &TBassTagStruct::Album},     {"artist", &TBassTagStruct::Artist},
        {"comment", &TBassTagStruct::Comment}, {"composer", &TBassTagStruct::Composer},
        {"genre", &TBassTagStruct::Genre},     {"title", &TBassTagStruct::Title},
        {"track", &TBassTagStruct::Track},     {"year", &TBassTagStruct::Year},
    };
    return fields;
}

const TextField* findTextField(const QString& key) {
    for (const TextField& field : textFields()) {
        // The match is exact; runTags lower-cases the key first, so "Title=x" finds "title".
        if (key == QLatin1String(field.key)) {
            return &field;
        }
    }
    return nullptr;
}

// Prints in a fixed order: the text and number fields alphabetically, then format, loaded,
// tagexists and picture.
void printTags(TBassTag& tag) {
    const TBassTagStruct& t = tag.tag;
    const auto line = [](const char* key, const QString& value) {
        quira::cli::printLine(QLatin1String(key) + QStringLiteral(": ") + oneLine(value));
    };
    line("album", t.Album);
    line("artist", t.Artist);
    line("bitrate", QString::number(t.BitRate));
    line("channelmode", t.ChannelMode);
    line("channels", QString::number(t.Channels));
    line("comment", t.Comment);
    line("composer", t.Composer);
    line("duration", QString::number(t.Duration));
    line("filesize", QString::number(t.FileSize));
    line("genre", t.Genre);
    line("samplerate", QString::number(t.SampleRate));
    line("title", t.Title);
    line("track", t.Track);
    line("year", t.Year);
    line("format", quira::formatName(tag.FileFormat()));
    line("loaded", tag.Loaded() ? QStringLiteral("1") : QStringLiteral("0"));
    line("tagexists", tag.TagExists() ? QStringLiteral("1") : QStringLiteral("0"));
    QByteArray picture;
    const QString mime = tag.AUDIOPictureExtract(&picture);
    // Prints "none" when there is no picture, otherwise the MIME type and byte count, e.g.
    // "image/jpeg 12345".
    line("picture",
         mime == u"none" ? mime : mime + QLatin1Char(' ') + QString::number(picture.size()));
}

int usage(const QString& reason) {
    quira::cli::printError(reason);
    quira::cli::printError(QStringLiteral(
        "usage: quira-cli tags FILE [--set field=value]... [--cover IMAGE] [--extract-cover OUT]"));
    return 2;
}

// Options may come in any order around the single file argument. A repeated --cover or
// --extract-cover keeps its last value, and repeated --set for one field are applied in order, so
// the last one wins.
int runTags(const QStringList& args) {
    QString file;
    QString cover;
    QString extractTo;
    std::vector<std::pair<const TextField*, QString>> sets;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == u"--set" || arg == u"--cover" || arg == u"--extract-cover") {
            if (!hasValue) {
                // An option at the end with nothing after it is a usage error.
                return usage(arg + QStringLiteral(" needs a value"));
            }
            const QString value = args[++i];
            if (arg == u"--cover") {
                cover = value;
            } else if (arg == u"--extract-cover") {
                extractTo = value;
            } else {
                // The value is split at the first '=', so "comment=a=b" sets comment to "a=b". eq
                // > 0 rejects an empty field name.
                const qsizetype eq = value.indexOf(QLatin1Char('='));
                const TextField* field = eq > 0 ? findTextField(value.left(eq).toLower()) : nullptr;
                if (field == nullptr) {
                    // With no '=' at all, eq is -1 and left(-1) returns the whole string, so the
                    // message quotes the entire value.
                    return usage(
                        QStringLiteral("cannot set \"%1\": the text fields are album, artist, "
                                       "comment, composer, genre, title, track and year")
                            .arg(value.left(eq)));
                }
                sets.emplace_back(field, value.mid(eq + 1));
            }
        } else if (arg.startsWith(u"--") || !file.isEmpty()) {
            return usage(QStringLiteral("unexpected argument: ") + arg);
        } else {
            file = arg;
        }
    }
    if (file.isEmpty()) {
        return usage(QStringLiteral("no file given"));
    }

    TBassTag tag;
    // A failed load is reported either as a missing file or as an existing file the tag code
    // refuses, with the tag library's reason when it gives one.
    tag.LoadFile(file);
    if (!tag.Loaded()) {
        QString reason = QStringLiteral("no such file");
        if (QFileInfo::exists(file)) {
            reason = quira::tagSupportError();
            if (reason.isEmpty()) {
                reason = QStringLiteral("not an audio file with tags");
            }
        }
        quira::cli::printError(file + QStringLiteral(": ") + reason);
        return 1;
    }
    if (!sets.empty()) {
        for (const auto& [field, value] : sets) {
            // Assigns through the member pointer, so a "title" field writes tag.tag.Title.
            tag.tag.*(field->member) = value;
        }
        QString error;
        // All text fields are saved in one write, before the cover.
        if (!tag.SaveToFile(&error)) {
            quira::cli::printError(oneLine(error));
            return 1;
        }
    }
    if (!cover.isEmpty()) {
        QString error;
        if (!tag.SavePictureByFile(cover, false, &error)) {
            quira::cli::printError(oneLine(error));
            return 1;
        }
    }
    // Reading the file again after any write makes the printed tags show what the file now holds,
    // not just the values that were set.
    if (!sets.empty() || !cover.isEmpty()) {
        tag.LoadFile(file);
        if (!tag.Loaded()) {
            quira::cli::printError(file + QStringLiteral(": cannot read the file after writing"));
            return 1;
        }
    }
    printTags(tag);
    if (!extractTo.isEmpty()) {
        QByteArray picture;
        // Extraction comes after printing, so with no picture the tags are still printed but the
        // exit status is 1.
        if (tag.AUDIOPictureExtract(&picture) == u"none") {
            quira::cli::printError(file + QStringLiteral(": no JPEG or PNG picture to extract"));
            return 1;
        }
        QString error;
        // The picture goes through writeFileAtomically, so a failed write leaves any earlier file
        // at OUT unchanged.
        if (!quira::writeFileAtomically(extractTo, picture, &error)) {
            quira::cli::printError(extractTo + QStringLiteral(": ") + oneLine(error));
            return 1;
        }
    }
    return 0;
}

}  // namespace

QUIRA_CLI_COMMAND(tags, "tags",
                  "tags FILE [--set field=value]... [--cover IMAGE] [--extract-cover OUT]",
                  runTags);
