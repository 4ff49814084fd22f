// How the automatic device choice finds the sound server: a server whose
// socket answers gets a device that loads libpulse and connects only when the
// first stream opens; anything else is looked for through libpulse when the
// first stream opens, and with nobody there the streams play silently. Each
// test runs in its own process, so the maps start without libpulse.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

#include "core/engine/audio_layer.h"
#include "core/engine/audio_output.h"
#include "support/test_support.h"

namespace quira {
namespace {

bool libpulseMapped() {
    return test::readFileBytes(QStringLiteral("/proc/self/maps")).contains("/libpulse");
}

// Sets (or, for nullopt, unsets) a variable and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<QByteArray> value) : m_name(name) {
        if (qEnvironmentVariableIsSet(name)) {
            m_old = qgetenv(name);
        }
        value ? qputenv(name, *value) : qunsetenv(name);
    }
    ~ScopedEnv() { m_old ? qputenv(m_name, *m_old) : qunsetenv(m_name); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<QByteArray> m_old;
};

// A socket file nobody listens on any more, as a crashed server leaves.
bool makeStaleSocket(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    if (static_cast<std::size_t>(name.size()) >= sizeof(address.sun_path)) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::copy(name.begin(), name.end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                       ::listen(fd, 1) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return bound && QFile::exists(path);
}

// Opens a stream on the device and writes a tenth of a second of a tone.
void playShortTone(engine::OutputDevice& device) {
    QString error;
    auto stream = device.openStream(44100, 2, engine::SampleType::Float32, &error);
    ASSERT_TRUE(stream) << error.toStdString();
    std::vector<float> frames(4410 * 2);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        frames[i] = (i / 2) % 44 < 22 ? 0.25f : -0.25f;
    }
    EXPECT_TRUE(stream->write(frames.data(), 4410));
    stream->drain();
}

class PulseDevice : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QUIRA_TEST_PULSE")) {
            GTEST_SKIP() << "needs the PulseAudio server of test.sh";
        }
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_FALSE(libpulseMapped()) << "the test program itself links libpulse";
    }
    void TearDown() override { engine::freeDevice(); }

    QTemporaryDir m_dir;
};

TEST_F(PulseDevice, LiveServerIsFoundWithoutLibpulseAndTheFirstStreamConnects) {
    ASSERT_TRUE(engine::initDevice(engine::DeviceChoice::Automatic, 44100));
    EXPECT_FALSE(engine::deviceState().isNull);
    EXPECT_EQ(engine::deviceState().name, QStringLiteral("PulseAudio"));
    EXPECT_TRUE(engine::probeFloatOutput());
    EXPECT_FALSE(libpulseMapped());

    playShortTone(*engine::outputDevice());
    EXPECT_TRUE(libpulseMapped());
    // And the next stream, of another shape, connects as well.
    QString error;
    EXPECT_TRUE(engine::outputDevice()->openStream(22050, 1, engine::SampleType::S16, &error))
        << error.toStdString();
}

TEST_F(PulseDevice, ServerAskedForByNameIsConnectedAtOnceAndItsProbeStreamPlays) {
    ASSERT_TRUE(engine::initDevice(engine::DeviceChoice::Pulse, 44100));
    EXPECT_FALSE(engine::deviceState().isNull);
    EXPECT_TRUE(libpulseMapped());
    // The first stream of the probe's shape takes the probe's connection.
    playShortTone(*engine::outputDevice());
}

TEST_F(PulseDevice, SessionRuntimeFolderIsLookedInWhenNoVariableNamesTheServer) {
    // XDG_RUNTIME_DIR/pulse as a link to the test server's folder.
    const QString runtime = qEnvironmentVariable("PULSE_RUNTIME_PATH");
    ASSERT_FALSE(runtime.isEmpty());
    ASSERT_TRUE(QFile::link(runtime, m_dir.filePath(QStringLiteral("pulse"))));
    ScopedEnv server("PULSE_SERVER", std::nullopt);
    ScopedEnv runtimePath("PULSE_RUNTIME_PATH", std::nullopt);
    ScopedEnv xdg("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));

    ASSERT_TRUE(engine::initDevice(engine::DeviceChoice::Automatic, 44100));
    EXPECT_FALSE(engine::deviceState().isNull);
    EXPECT_FALSE(libpulseMapped());
}

// What the process writes to stderr while `body` runs.
template <typename Body>
QByteArray stderrOf(const QString& file, Body body) {
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
    body();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    return test::readFileBytes(file);
}

TEST_F(PulseDevice, ServerThatIsNotThereIsLookedForAtTheFirstStreamWhichThenPlaysSilently) {
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("stale"))));
    ASSERT_TRUE(makeStaleSocket(m_dir.filePath(QStringLiteral("stale/native"))));
    // No autospawn of a server of our own, whoever runs the test.
    const QString config = m_dir.filePath(QStringLiteral("client.conf"));
    ASSERT_TRUE(test::writeFileBytes(config, "autospawn = no\n"));
    ScopedEnv clientConfig("PULSE_CLIENTCONFIG", QFile::encodeName(config));
    ScopedEnv xdg("XDG_RUNTIME_DIR", std::nullopt);

    struct Case {
        const char* what;
        std::optional<QByteArray> server;
        QByteArray runtimePath;
    };
    const QByteArray dir = QFile::encodeName(m_dir.path());
    const Case cases[] = {
        {"a stale socket file", std::nullopt, dir + "/stale"},
        {"a missing runtime folder", std::nullopt, dir + "/missing"},
        {"PULSE_SERVER naming a missing socket", "unix:" + dir + "/missing/native", dir + "/stale"},
        {"PULSE_SERVER naming a closed port", QByteArray("tcp:127.0.0.1:1"), dir + "/stale"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv server("PULSE_SERVER", c.server);
        ScopedEnv runtimePath("PULSE_RUNTIME_PATH", c.runtimePath);

        // Nothing is asked at start, so nothing of libpulse is loaded (until
        // the first case's stream loads it for the process).
        ASSERT_TRUE(engine::initDevice(engine::DeviceChoice::Automatic, 44100));
        if (&c == &cases[0]) {
            EXPECT_FALSE(libpulseMapped());
        }
        // The first stream looks, finds nobody, plays silently and says why
        // once; the next one does not look again.
        const QByteArray said = stderrOf(m_dir.filePath(QStringLiteral("stderr.txt")), [] {
            playShortTone(*engine::outputDevice());
            playShortTone(*engine::outputDevice());
        });
        EXPECT_EQ(said.count("No sound server answers (PulseAudio: "), 1) << said.toStdString();
        EXPECT_EQ(said.count("playing silently"), 1) << said.toStdString();
        engine::freeDevice();

        // Asked for by name, the server's absence is an error at once.
        EXPECT_FALSE(engine::initDevice(engine::DeviceChoice::Pulse, 44100));
        EXPECT_FALSE(engine::deviceState().ready);
        engine::freeDevice();
    }
}

}  // namespace
}  // namespace quira
