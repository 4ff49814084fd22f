#pragma once
// The now-playing model: what the main window, the compact window and the
// information panel show of the current track, refreshed by BassTitle each
// time the engine's title changes (a new file or stream, or a new title of a
// radio stream). The views copy the fields they show after each refresh.
//
// Inputs: the engine (TransportEngine), the main window's tag reader, the
// playing list and its selection (the bookmarks while the transport is in
// bookmark mode), the number of playlist entries, the options that matter
// here, the journal's lines, and a text source for the language texts.
// Outputs: the fields below, and calls of the optional hooks.
//
// UI thread only. Nothing is thrown; a file the tag reader cannot read shows
// the missing-tag texts.

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>

namespace quira {

class PlayableList;
class TBassTag;
class TransportEngine;

// Language texts the refresh uses, by key: 196 missing artist, 199 missing
// title, 198 missing album, 261 missing genre, 197 closing text of the
// scrolling line, 200 entry-count prefix, 275 and 276 the previous and next
// hint prefixes. The built-in wording, until a language file gives its own.
QString NowPlayingBuiltInText(int key);

// The title a hint shows for a display line: the text after its last "]"
// without the character that follows the bracket.
QString HintTitle(const QString& displayLine);

// "[" + date + " - " + time + "] " + title, in the system's short date and
// long time formats.
QString JournalLine(const QDateTime& when, const QString& title);
// Appends `line`; a journal of exactly 500 lines then loses its first one.
void RecordJournalLine(QStringList& journal, const QString& line);

struct NowPlayingOptions {
    bool showBar = true;                    // "ShowBar"
    QString barTime = QStringLiteral("3");  // "BarTime"
    bool autoEQ = false;                    // "AutoEQ"
    bool history = false;                   // "History"
};

class NowPlaying {
public:
    struct Inputs {
        TransportEngine* engine = nullptr;
        TBassTag* tagReader = nullptr;  // the main window's idtag
        // The list whose neighbours the hints name (bookmarks in bookmark mode).
        std::function<PlayableList*()> playingList;
        std::function<int()> playlistCount;
        std::function<int()> playlistSelection;  // becomes CurrentEntryIndex
        std::function<NowPlayingOptions()> options;
        QStringList* journal = nullptr;        // the journal list's lines
        std::function<QString(int key)> text;  // absent: the built-in texts
        std::function<QDateTime()> now;        // absent: the clock
    };

    explicit NowPlaying(Inputs inputs);

    // The inputs that arrive after construction: the session's settings, its
    // journal and the window's text table.
    void setOptions(std::function<NowPlayingOptions()> options) { m_in.options = std::move(options); }
    void setJournal(QStringList* journal) { m_in.journal = journal; }
    void setText(std::function<QString(int key)> text) { m_in.text = std::move(text); }

    // The title refresh.
    void BassTitle();
    // The language changed: the texts of the last refresh are composed
    // again with the new wording (missing-tag texts, the scrolling line, the
    // count and the hint prefixes). Nothing else runs: no panel, no journal
    // line, no equalizer. Does nothing before the first refresh.
    void applyTexts();

    // Labels of the main window (Label5..Label8, Label11, Label12, Label32..35).
    QString artist, title, album, year;
    QString countText;           // Label11
    QString sizeText;            // Label12, kept for streams
    QString sampleRateText;      // Label32
    QString channelText;         // Label33
    QString bitRateText;         // Label34
    QString lengthText;          // Label35
    QString formatText;          // "44100 Hz .::. stereo .::. 128 kbps "
    QString lineText;            // TextMarquee2
    QString memoText;            // Memo1: "Radio Stream" CR LF title, for streams
    bool timeLabelShown = true;  // Label1
    // The cover; a null image means the default cover picture.
    QImage cover;
    // The information panel's texts (its Label1, Label2, Label3).
    QString panelArtist, panelTitle, panelSeconds;
    // The previous and next buttons' hints; unchanged at the list's ends.
    QString previousHint, nextHint;
    int currentEntryIndex = 0;
    int refreshCount = 0;

    // Hooks (each optional): the panel is to be shown (never for the first
    // title after start); the automatic equalizer is to run ("AutoEQ");
    // a journal line was recorded (the view selects the last line).
    std::function<void()> OnShowPanel;
    std::function<void()> OnAutoEqualizer;
    std::function<void()> OnJournalChanged;
    // Any refresh (the views copy the fields).
    std::function<void()> OnRefreshed;

private:
    QString text(int key) const;
    void composeTexts();

    Inputs m_in;
    bool m_skipPanelOnce = true;
    // What the last refresh read, so a language change can compose the
    // texts again without reading anything.
    struct Read {
        bool radio = false;
        QString engineTitle;
        QString artist, title, album, genre;  // empty: missing
        int entries = 0;
        bool hasPrevious = false, hasNext = false;
        QString previousTitle, nextTitle;
    } m_read;
};

}  // namespace quira
