// Where the player looks for the per-user sound server before loading
// libpulse: only forms that name one local socket; anything else is left to
// libpulse's own search.

#include <gtest/gtest.h>

#include "core/engine/audio_output.h"

namespace quira {
namespace {

struct SocketCase {
    const char* server;
    const char* runtimePath;
    const char* xdgRuntimeDir;
    const char* expected;
};

TEST(PulseSocketPath, OnlyOneLocalSocketIsTakenAndTheVariablesWinInLibpulsesOrder) {
    const SocketCase cases[] = {
        // PULSE_SERVER wins over the folders, in its two local forms.
        {"unix:/run/a/native", "/run/b", "/run/user/0", "/run/a/native"},
        {"/run/a/native", "", "", "/run/a/native"},
        // Lists, hosts, tcp, machine prefixes and relative paths: libpulse's to read.
        {"unix:/run/a/native unix:/run/b/native", "/run/b", "", ""},
        {"tcp:127.0.0.1:4713", "/run/b", "", ""},
        {"localhost", "", "/run/user/0", ""},
        {"{0123abcd}unix:/run/a/native", "", "", ""},
        {"unix:native", "", "", ""},
        {"unix:", "", "", ""},
        // Then the runtime folder, then the session's runtime folder.
        {"", "/tmp/q/pulse", "/run/user/0", "/tmp/q/pulse/native"},
        {"", "", "/run/user/1000", "/run/user/1000/pulse/native"},
        {"", "relative/pulse", "/run/user/0", ""},
        // No folder known: the old ~/.pulse places are libpulse's.
        {"", "", "", ""},
    };
    for (const SocketCase& c : cases) {
        EXPECT_EQ(engine::pulseSocketPath(QString::fromUtf8(c.server), QString::fromUtf8(c.runtimePath),
                                          QString::fromUtf8(c.xdgRuntimeDir)),
                  QString::fromUtf8(c.expected))
            << "PULSE_SERVER=" << c.server << " PULSE_RUNTIME_PATH=" << c.runtimePath
            << " XDG_RUNTIME_DIR=" << c.xdgRuntimeDir;
    }
}

}  // namespace
}  // namespace quira
