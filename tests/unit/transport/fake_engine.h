/*
 * Stands in for TransportEngine and PlayableList so transport tests can run without audio.
 * FakeEngine keeps a state code where -1 is stopped and 1 and 2 alternate on pause. It logs every
 * path passed to play and counts pause and stop calls; a test ends a track with end(). FakeList
 * holds plain paths and a selected index that its setter and remove keep either valid or -1.
 */
#pragma once
// A fake engine and list for the transport's tests where timing does not
// matter: it records what it was asked and ends a track when told.

#include <QString>
#include <QStringList>
#include <vector>

#include "core/shell/transport.h"

namespace quira::test {

class FakeEngine final : public TransportEngine {
public:
    // An empty path replays the current file, and the path is logged either way. Position goes
    // back to 0, and the state becomes 1 only if some file has been set; play("") before any file
    // leaves the state at -1.
    void play(const QString& path) override {
        plays.push_back(path);
        if (!path.isEmpty()) {
            current = path;
        }
        position = 0;
        state = current.isEmpty() ? -1 : 1;
    }
    // Pause switches 1 to 2 and 2 to 1, and also turns state 0 into 1. A stopped engine stays at
    // -1, but the call is still counted.
    void pause() override {
        ++pauses;
        if (state == 1) {
            state = 2;
        } else if (state == 2 || state == 0) {
            state = 1;
        }
    }
    void stop() override {
        ++stops;
        state = -1;
    }
    int status() const override { return state; }
    double secondsPosition() const override { return position; }
    void setSecondsPosition(double seconds) override { position = seconds; }
    // A stopped engine reports zero length; otherwise the length is the `length` member, 61.7 s
    // unless a test changes it.
    double secondsLength() const override { return state < 0 ? 0 : length; }
    void setVolume(int value) override { volume = value; }
    void setBalance(int value) override { balance = value; }
    // Any current path beginning with http counts as radio.
    bool isRadio() const override { return current.startsWith(u"http"); }
    QString timePosition() const override { return QString::number(position); }
    QString timeLength() const override { return QString::number(length); }
    // A stream title set by the test takes precedence over the path.
    QString title() const override { return streamTitle.isEmpty() ? current : streamTitle; }
    QString fileName() const override { return current; }
    int kHz() const override { return 44100; }
    int kbps() const override { return 128; }
    QString channelsText() const override { return QStringLiteral("stereo"); }

    // The stream played to its end: the engine stops and frees it.
    void end() { state = -1; }
    QString lastPlay() const { return plays.empty() ? QString() : plays.back(); }

    std::vector<QString> plays;
    QString current;
    QString streamTitle;  // a radio stream's latest title
    int state = -1;
    double position = 0;
    double length = 61.7;
    int volume = 100;
    int balance = 0;
    int pauses = 0;
    int stops = 0;
};

// Entries named "e0", "e1", ...
class FakeList final : public PlayableList {
public:
    explicit FakeList(int n, const QString& prefix = QStringLiteral("e")) {
        for (int i = 0; i < n; ++i) {
            paths << prefix + QString::number(i);
        }
    }
    int count() const override { return static_cast<int>(paths.size()); }
    QString path(int index) const override {
        // Indexes that ValidIndex rejects give an empty path rather than a failure.
        return ValidIndex(index, count()) ? paths.at(index) : QString();
    }
    QString displayLine(int index) const override {
        return QStringLiteral("[00:10] ") + path(index);
    }
    int selectedIndex() const override { return selected; }
    void setSelectedIndex(int index) override {
        selected = ValidIndex(index, count()) ? index : -1;
    }
    void remove(int index) override {
        if (ValidIndex(index, count())) {
            paths.removeAt(index);
            // The same index is selected again, which after the removal names the entry that
            // followed. When no entry remains at that index, setSelectedIndex stores -1.
            setSelectedIndex(index);
        }
    }
    QStringList paths;
    int selected = -1;
};

}  // namespace quira::test
