#include "core/shell/now_playing.h"

#include <QFileInfo>
#include <QLocale>

#include "core/shell/transport_inputs.h"
#include "core/tags/bass_deck_tag.h"

namespace quira {

QString NowPlayingBuiltInText(int key) {
    switch (key) {
        case 196:
            return QStringLiteral("Неизвестный исполнитель");
        case 197:
            return QStringLiteral("Quira Player");
        case 198:
            return QStringLiteral("Неизвестный альбом");
        case 199:
            return QStringLiteral("Без названия");
        case 200:
            return QStringLiteral("Треков:");
        case 261:
            return QStringLiteral("Неизвестный жанр");
        case 275:
            return QStringLiteral("Предыдущий трек");
        case 276:
            return QStringLiteral("Следующий трек");
        default:
            return QString();
    }
}

QString HintTitle(const QString& displayLine) {
    const qsizetype bracket = displayLine.lastIndexOf(u']');
    // Past the bracket, the blank that follows it is dropped.
    return displayLine.mid(bracket + 2);
}

QString JournalLine(const QDateTime& when, const QString& title) {
    const QLocale locale = QLocale::system();
    // The long time format of some locales carries the time zone: the
    // journal shows the clock time only.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(u't');
    return u'[' + locale.toString(when.date(), QLocale::ShortFormat) + QStringLiteral(" - ") +
           locale.toString(when.time(), timeFormat.trimmed()) + QStringLiteral("] ") + title;
}

void RecordJournalLine(QStringList& journal, const QString& line) {
    journal.append(line);
    if (journal.size() == 500) {
        journal.removeFirst();
    }
}

NowPlaying::NowPlaying(Inputs inputs) : m_in(std::move(inputs)) {}

QString NowPlaying::text(int key) const {
    return m_in.text ? m_in.text(key) : NowPlayingBuiltInText(key);
}

namespace {

QString orMissing(const QString& value, const QString& missing) {
    return value.trimmed().isEmpty() ? missing : value;
}

}  // namespace

void NowPlaying::BassTitle() {
    TransportEngine& engine = *m_in.engine;
    const NowPlayingOptions options = m_in.options ? m_in.options() : NowPlayingOptions{};
    const bool radio = engine.isRadio();
    const QString engineTitle = engine.title();

    artist.clear();
    title.clear();
    album.clear();
    year.clear();
    cover = QImage();

    QString genre;
    if (radio) {
        memoText = QStringLiteral("Radio Stream\r\n") + engineTitle;
    } else {
        TBassTagStruct tag;
        qint64 size = 0;
        if (m_in.tagReader != nullptr) {
            m_in.tagReader->LoadFile(engine.fileName());
            // A file the reader cannot read has no tags: the previous file's
            // must not show under this one's name.
            if (m_in.tagReader->Loaded()) {
                tag = m_in.tagReader->tag;
                size = tag.FileSize;
                QImage picture;
                if (m_in.tagReader->getPicture(&picture)) {
                    cover = picture;
                }
            }
        }
        if (size <= 0) {
            size = QFileInfo(engine.fileName()).size();
        }
        artist = orMissing(tag.Artist, text(196));
        title = orMissing(tag.Title, text(199));
        album = orMissing(tag.Album, text(198));
        genre = orMissing(tag.Genre, text(261));
        year = tag.Year;
        formatText = QString::number(engine.kHz()) + QStringLiteral(" Hz .::. ") +
                     engine.channelsText() + QStringLiteral(" .::. ") +
                     QString::number(engine.kbps()) + QStringLiteral(" kbps ");
        sizeText = QString::number(static_cast<double>(size) / 1024.0 / 1024.0, 'f', 2) +
                   QStringLiteral(" MB");
    }

    if (radio) {
        artist = QStringLiteral("Radio");
        title = engineTitle;
        year.clear();
        lineText = QStringLiteral(" Internet Radio .::. ") + engineTitle + QStringLiteral(" ") +
                   QStringLiteral(" .::. Internet Radio .::. ") + engineTitle +
                   QStringLiteral(" ") + QStringLiteral(" .::. Internet Radio .::. ") +
                   engineTitle + QStringLiteral(" ");
    } else {
        lineText = u' ' + artist + QStringLiteral(" - ") + title + QStringLiteral(" .::. ") +
                   album + QStringLiteral(" .::. ") + formatText + QStringLiteral(" .::. ") +
                   genre + QStringLiteral(" .::. ") + text(197) + u' ';
        timeLabelShown = true;
    }

    const int entries = m_in.playlistCount ? m_in.playlistCount() : 0;
    countText = text(200) + u' ' + QString::number(entries);

    panelArtist = artist;
    panelTitle = title;
    panelSeconds = options.barTime;

    if (options.showBar) {
        if (m_skipPanelOnce) {
            m_skipPanelOnce = false;
        } else if (OnShowPanel) {
            OnShowPanel();
        }
    }
    if (options.autoEQ && OnAutoEqualizer) {
        OnAutoEqualizer();
    }
    if (options.history && m_in.journal != nullptr) {
        const QDateTime when = m_in.now ? m_in.now() : QDateTime::currentDateTime();
        RecordJournalLine(*m_in.journal, JournalLine(when, engineTitle));
    }
    if (OnJournalChanged) {
        OnJournalChanged();
    }

    sampleRateText = QString::number(engine.kHz()) + QStringLiteral(" Hz");
    channelText = engine.channelsText();
    bitRateText =
        radio ? QStringLiteral("Radio") : QString::number(engine.kbps()) + QStringLiteral(" kbps");
    lengthText = engine.timeLength();
    if (m_in.playlistSelection) {
        currentEntryIndex = m_in.playlistSelection();
    }

    if (PlayableList* list = m_in.playingList ? m_in.playingList() : nullptr) {
        const int index = list->selectedIndex();
        const int count = list->count();
        const bool selected = ValidIndex(index, count);
        if (selected && index > 0) {
            previousHint =
                text(275) + QStringLiteral(" [") + HintTitle(list->displayLine(index - 1)) + u']';
        }
        if (selected && index + 1 < count) {
            nextHint =
                text(276) + QStringLiteral(" [") + HintTitle(list->displayLine(index + 1)) + u']';
        }
    }

    ++refreshCount;
    if (OnRefreshed) {
        OnRefreshed();
    }
}

}  // namespace quira
