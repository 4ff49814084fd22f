// addon_probe [--load FOLDER] [--map MODULE] [--decode FILE]: loads the
// add-ons of FOLDER, optionally maps MODULE as a plain shared object (what an
// add-on linked straight to FFmpeg would cost), optionally decodes FILE to
// its end, and prints the process's peak resident memory ("peak_kb N").
// addon_memory.sh compares runs.

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <cstdio>
#include <vector>

#include <dlfcn.h>

#include "core/engine/addon_registry.h"

namespace {

// The engine has its own file source; this tool keeps to the registry's seam.
class FileSource final : public quira::engine::ByteSource {
public:
    explicit FileSource(const QString& path) : m_file(path) {}
    bool open() { return m_file.open(QIODevice::ReadOnly); }
    std::int64_t read(void* buffer, std::int64_t size) override {
        return m_file.read(static_cast<char*>(buffer), size);
    }
    bool seekable() const override { return true; }
    bool seek(std::int64_t offset) override { return m_file.seek(offset); }
    std::int64_t position() const override { return m_file.pos(); }
    std::int64_t size() const override { return m_file.size(); }
    QString name() const override { return m_file.fileName(); }

private:
    QFile m_file;
};

long peakKilobytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString folder;
    QString file;
    QString module;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--load"))
            folder = args[i + 1];
        else if (args[i] == QLatin1String("--decode"))
            file = args[i + 1];
        else if (args[i] == QLatin1String("--map"))
            module = args[i + 1];
    }
    auto& registry = quira::engine::addonRegistry();
    if (!folder.isEmpty()) {
        const QString masks = quira::engine::loadAddonFolder(registry, folder);
        std::printf("masks %s\n", masks.toUtf8().constData());
    }
    if (!module.isEmpty() && !dlopen(QFile::encodeName(module).constData(), RTLD_NOW)) {
        std::fprintf(stderr, "cannot map %s\n", module.toUtf8().constData());
        return 1;
    }
    if (!file.isEmpty()) {
        auto source = std::make_unique<FileSource>(file);
        if (!source->open()) {
            std::fprintf(stderr, "cannot open %s\n", file.toUtf8().constData());
            return 1;
        }
        std::unique_ptr<quira::engine::ByteSource> base = std::move(source);
        auto decoder = registry.open(base);
        if (!decoder) {
            std::fprintf(stderr, "no add-on decodes %s\n", file.toUtf8().constData());
            return 1;
        }
        std::vector<float> block(4096 * std::size_t(decoder->format().channels));
        std::int64_t frames = 0;
        std::int64_t got = 0;
        while ((got = decoder->read(block.data(), 4096)) > 0)
            frames += got;
        std::printf("decoded_frames %lld\n", static_cast<long long>(frames));
    }
    std::printf("peak_kb %ld\n", peakKilobytes());
    return 0;
}
