#pragma once
// The start-up connectivity probe: one HTTP GET of a public page. A good
// answer sets the online flag, any failure (refused, unreachable, an HTTP
// error, no answer in time) clears it. The update check asks the flag.
//
// The probe runs in the background on the Qt event loop of the thread that
// owns it, so it never holds up the start; a hard bound (2 s unless told)
// ends it with "offline" when the server neither answers nor refuses.
// Whoever needs the answer connects to finished() or calls whenFinished().
//
// The page: QUIRA_PROBE_URL when set, else a small public page that exists
// for exactly this purpose.
//
// UI thread (the owner's thread). No exception leaves it.

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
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
    void onReplyFinished();
    void finish(bool online);

    QNetworkAccessManager* m_manager = nullptr;  // a child, only while a request runs
    QNetworkReply* m_reply = nullptr;
    QTimer* m_deadline = nullptr;
    bool m_running = false;
    bool m_finished = false;
    bool m_online = false;
};

}  // namespace quira
