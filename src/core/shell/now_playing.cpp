/*
 * Builds the now-playing texts from the engine, the tag reader and the playing list. BassTitle
 * reads everything once into m_read and the public fields, then composeTexts turns m_read into the
 * display strings. applyTexts reruns only composeTexts, so a language change rewords the last
 * refresh without reading the engine, the file or the list again. BassTitle fires its hooks in a
 * fixed order: panel, equalizer, journal change, and OnRefreshed last, after every field is set.
 * Language texts come from the injected text source, or from NowPlayingBuiltInText when none is
 * set.
 */
#include "core/shell/now_playing.h"

#include <QFileInfo>
#include <QLocale>

#include "core/shell/transport_inputs.h"
#include "core/tags/bass_deck_tag.h"

namespace quira {

// Keys without a built-in wording give an empty string, which composeTexts then uses as it is.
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
    // For "3. [03:12] Song" the last bracket sits at 9, so the title starts at 11: "Song".
    const qsizetype bracket = displayLine.lastIndexOf(u']');
    // Past the bracket, the blank that follows it is dropped.
    return displayLine.mid(bracket + 2);
}

QString JournalLine(const QDateTime& when, const QString& title) {
    const QLocale locale = QLocale::system();
    // The long time format of some locales carries the time zone: the
    // journal shows the clock time only.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // A format such as "HH:mm:ss t" becomes "HH:mm:ss ", and the trimming below drops the blank
    // left behind.
    timeFormat.remove(u't');
    return u'[' + locale.toString(when.date(), QLocale::ShortFormat) + QStringLiteral(" - ") +
           locale.toString(when.time(), timeFormat.trimmed()) + QStringLiteral("] ") + title;
}

void RecordJournalLine(QStringList& journal, const QString& line) {
    journal.append(line);
    // The check runs after the append, so a journal of 499 lines grows to 500 and then drops its
    // oldest, staying at 499.
    if (journal.size() == 500) {
        journal.removeFirst();
    }
}

NowPlaying::NowPlaying(Inputs inputs) : m_in(std::move(inputs)) {}

QString NowPlaying::text(int key) const {
    return m_in.text ? m_in.text(key) : NowPlayingBuiltInText(key);
}

namespace {

// Blank or whitespace-only values count as missing; any other value is kept untrimmed.
QString orMissing(const QString& value, const QString& missing) {
    return value.trimmed().isEmpty() ? missing : value;
}

}  // namespace

void NowPlaying::BassTitle() {
    TransportEngine& engine = *m_in.engine;
    const NowPlayingOptions options = m_in.options ? m_in.options() : NowPlayingOptions{};
    const bool radio = engine.isRadio();
    const QString engineTitle = engine.title();

    // Step 1: nothing of the previous track survives (the size label does,
    // for a stream).
    m_read = Read{};
    // Fields set in only one branch below keep their last value when the other kind plays:
    // memoText is set for streams only; the format, size and time label for files only.
    m_read.radio = radio;
    m_read.engineTitle = engineTitle;
    year.clear();
    cover = QImage();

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
        // A size of 0 from the tags falls back to the file's size on disk; with no tag reader, or
        // a file it cannot load, the disk is the only source.
        if (size <= 0) {
            size = QFileInfo(engine.fileName()).size();
        }
        m_read.artist = tag.Artist;
        m_read.title = tag.Title;
        m_read.album = tag.Album;
        m_read.genre = tag.Genre;
        year = tag.Year;
        formatText = QString::number(engine.kHz()) + QStringLiteral(" Hz .::. ") +
                     engine.channelsText() + QStringLiteral(" .::. ") +
                     QString::number(engine.kbps()) + QStringLiteral(" kbps ");
        // Bytes to megabytes with two decimals: 5,505,024 bytes / 1024 / 1024 = 5.25, shown as
        // "5.25 MB".
        sizeText = QString::number(static_cast<double>(size) / 1024.0 / 1024.0, 'f', 2) +
                   QStringLiteral(" MB");
        timeLabelShown = true;
    }
    m_read.entries = m_in.playlistCount ? m_in.playlistCount() : 0;

    if (PlayableList* list = m_in.playingList ? m_in.playingList() : nullptr) {
        const int index = list->selectedIndex();
        const int count = list->count();
        const bool selected = ValidIndex(index, count);
        if (selected && index > 0) {
            m_read.hasPrevious = true;
            m_read.previousTitle = HintTitle(list->displayLine(index - 1));
        }
        if (selected && index + 1 < count) {
            m_read.hasNext = true;
            m_read.nextTitle = HintTitle(list->displayLine(index + 1));
        }
    }
    composeTexts();
    panelSeconds = options.barTime;

    if (options.showBar) {
        // The flag starts true, so the first title after start shows no panel. It is cleared only
        // while showBar is on, so with the bar off the skip waits for the first title shown with
        // the bar on.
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
    // Called after every refresh, whether or not a journal line was added.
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

    ++refreshCount;
    if (OnRefreshed) {
        OnRefreshed();
    }
}

void NowPlaying::applyTexts() {
    // Before the first BassTitle m_read is empty, and the fields would fill with missing-tag texts
    // only.
    if (refreshCount == 0) {
        return;
    }
    composeTexts();
    if (OnRefreshed) {
        OnRefreshed();
    }
}

void NowPlaying::composeTexts() {
    const QString& t = m_read.engineTitle;
    // Streams ignore the tag fields: the engine's title stands as the title and appears three
    // times in the scrolling line.
    if (m_read.radio) {
        artist = QStringLiteral("Radio");
        title = t;
        album.clear();
        year.clear();
        lineText = QStringLiteral(" Internet Radio .::. ") + t + QStringLiteral(" ") +
                   QStringLiteral(" .::. Internet Radio .::. ") + t + QStringLiteral(" ") +
                   QStringLiteral(" .::. Internet Radio .::. ") + t + QStringLiteral(" ");
    } else {
        artist = orMissing(m_read.artist, text(196));
        title = orMissing(m_read.title, text(199));
        album = orMissing(m_read.album, text(198));
        const QString genre = orMissing(m_read.genre, text(261));
        lineText = u' ' + artist + QStringLiteral(" - ") + title + QStringLiteral(" .::. ") +
                   album + QStringLiteral(" .::. ") + formatText + QStringLiteral(" .::. ") +
                   genre + QStringLiteral(" .::. ") + text(197) + u' ';
    }
    // The prefix may carry its own trailing blank; one blank separates it
    // from the number.
    countText = text(200).trimmed() + u' ' + QString::number(m_read.entries);
    panelArtist = artist;
    panelTitle = title;
    // An unset flag leaves the previous hint text in place rather than clearing it.
    if (m_read.hasPrevious) {
        previousHint = text(275) + QStringLiteral(" [") + m_read.previousTitle + u']';
    }
    if (m_read.hasNext) {
        nextHint = text(276) + QStringLiteral(" [") + m_read.nextTitle + u']';
    }
}

}  // namespace quira
