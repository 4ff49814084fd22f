#pragma once
// The start-up connectivity probe: one HTTP GET of a public page. A good
// answer sets the online flag, any failure (refused, unreachable, an HTTP
// error, no answer in time) clears it. The update check asks the flag.
//
// The request runs on a worker thread of its own (a plain HTTP/1.1 GET over
// a socket; https through the engine's lazily loaded libcurl), so it never
// holds up the start and the player needs no network library of its own. A
// hard bound (2 s unless told) on the owner's thread ends the probe with
// "offline" when the server neither answers nor refuses, even while the
// worker still waits for the name lookup. The answer comes back on the
// owner's thread: connect to finished() or call whenFinished().
//
// The page: QUIRA_PROBE_URL when set, else a small public page that exists
// for exactly this purpose. Behind a proxy the desktop names (http_proxy,
// no_proxy; https_proxy is libcurl's to read) the page is asked of the proxy.
//
// UI thread (the owner's thread). No exception leaves it. Destroying a
// running probe never waits for its worker: the worker owns what it uses and
// drops its answer.

#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>

class QTimer;

namespace quira {

class ConnectivityProbe final : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 2000;
    static QUrl defaultUrl();

    explicit ConnectivityProbe(QObject* parent = nullptr);
    ~ConnectivityProbe() override;

    // One request at a time; a second start() while one runs is ignored.
    void start(const QUrl& url = defaultUrl(), int timeoutMs = kDefaultTimeoutMs);

    bool isFinished() const { return m_finished; }
    bool isOnline() const { return m_online; }

    // Calls `callback` with the online flag once the probe has finished: at
    // once when it already has.
    void whenFinished(std::function<void(bool online)> callback);

signals:
    void finished(bool online);

private:
    struct Attempt;  // shared with the worker thread (connectivity_probe.cpp)

    void onAnswer(const Attempt* attempt, bool online);
    void finish(bool online);

    std::shared_ptr<Attempt> m_attempt;  // only while a request runs
    QTimer* m_deadline = nullptr;
    bool m_running = false;
    bool m_finished = false;
    bool m_online = false;
};

}  // namespace quira
