// Tracker music (mo3 xm mod s3m it mtm umx) through libopenmpt, rendered as
// stereo float. Modules are small, so the whole file is read into memory.

#include <libopenmpt/libopenmpt.hpp>

#include <QByteArray>

#include <ostream>
#include <streambuf>

#include "core/engine/core_decoders.h"

namespace quira::engine {
namespace {

// libopenmpt writes its warnings to a log stream; we have no use for them.
class NullBuffer final : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

class ModuleDecoder final : public Decoder {
public:
    ModuleDecoder(std::unique_ptr<ByteSource> source, int rate)
        : m_source(std::move(source)), m_rate(rate), m_log(&m_nullBuffer) {}

    bool open(QString* error) {
        constexpr std::int64_t kMaxModuleBytes = 64LL * 1024 * 1024;
        const std::int64_t size = m_source->size();
        if (size <= 0 || size > kMaxModuleBytes) {
            *error = QStringLiteral("openmpt: empty or oversized module");
            return false;
        }
        QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
        std::int64_t done = 0;
        while (done < size) {
            const std::int64_t got = m_source->read(bytes.data() + done, size - done);
            if (got <= 0) {
                break;
            }
            done += got;
        }
        bytes.truncate(static_cast<qsizetype>(done));
        try {
            m_module = std::make_unique<openmpt::module>(bytes.constData(), static_cast<std::size_t>(bytes.size()),
                                                         m_log);
            // Play once: the player decides what comes next, not the module.
            m_module->set_repeat_count(0);
            m_lengthFrames = static_cast<std::int64_t>(m_module->get_duration_seconds() * m_rate);
        } catch (const std::exception& e) {
            *error = QStringLiteral("openmpt: ") + QString::fromUtf8(e.what());
            m_module.reset();
            return false;
        } catch (...) {
            *error = QStringLiteral("openmpt: not a module");
            m_module.reset();
            return false;
        }
        return true;
    }

    AudioFormat format() const override { return {m_rate, 2}; }

    std::int64_t read(float* out, std::int64_t frames) override {
        try {
            return static_cast<std::int64_t>(
                m_module->read_interleaved_stereo(m_rate, static_cast<std::size_t>(frames), out));
        } catch (...) {
            return -1;
        }
    }

    bool seek(std::int64_t frame) override {
        try {
            m_module->set_position_seconds(static_cast<double>(frame) / m_rate);
            return true;
        } catch (...) {
            return false;
        }
    }

    std::int64_t lengthFrames() const override { return m_lengthFrames; }
    std::int64_t sourceBytes() const override { return m_source->size(); }
    QString formatName() const override { return QStringLiteral("MOD"); }

private:
    std::unique_ptr<ByteSource> m_source;
    int m_rate;
    NullBuffer m_nullBuffer;
    std::ostream m_log;
    std::unique_ptr<openmpt::module> m_module;
    std::int64_t m_lengthFrames = 0;
};

}  // namespace

std::unique_ptr<Decoder> openModuleDecoder(std::unique_ptr<ByteSource> source, int moduleRate,
                                           QString* error) {
    auto decoder = std::make_unique<ModuleDecoder>(std::move(source), moduleRate);
    if (!decoder->open(error)) {
        return nullptr;
    }
    return decoder;
}

std::unique_ptr<Decoder> openCoreDecoder(CoreFormat format, std::unique_ptr<ByteSource> source,
                                         int moduleRate, QString* error) {
    switch (format) {
    case CoreFormat::Mpeg:
        return openMpegDecoder(std::move(source), error);
    case CoreFormat::Vorbis:
        return openVorbisDecoder(std::move(source), error);
    case CoreFormat::Sndfile:
        return openSndfileDecoder(std::move(source), error);
    case CoreFormat::Module:
        return openModuleDecoder(std::move(source), moduleRate, error);
    }
    return nullptr;
}

bool coreFormatForName(const QString& name, CoreFormat* format) {
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    if (dot < 0 || dot < slash) {
        return false;
    }
    const QString ext = name.mid(dot + 1).toLower();
    static const struct {
        const char16_t* ext;
        CoreFormat format;
    } kTable[] = {
        {u"mp3", CoreFormat::Mpeg},    {u"mp2", CoreFormat::Mpeg},    {u"mp1", CoreFormat::Mpeg},
        {u"ogg", CoreFormat::Vorbis},  {u"wav", CoreFormat::Sndfile}, {u"aiff", CoreFormat::Sndfile},
        {u"aif", CoreFormat::Sndfile}, {u"mo3", CoreFormat::Module},  {u"xm", CoreFormat::Module},
        {u"mod", CoreFormat::Module},  {u"s3m", CoreFormat::Module},  {u"it", CoreFormat::Module},
        {u"mtm", CoreFormat::Module},  {u"umx", CoreFormat::Module},
    };
    for (const auto& row : kTable) {
        if (ext == QStringView(row.ext)) {
            *format = row.format;
            return true;
        }
    }
    return false;
}

bool sniffCoreFormat(const QByteArray& head, CoreFormat* format) {
    if (head.startsWith("OggS")) {
        *format = CoreFormat::Vorbis;
        return true;
    }
    if (head.startsWith("RIFF") || head.startsWith("FORM")) {
        *format = CoreFormat::Sndfile;
        return true;
    }
    if (head.startsWith("ID3") ||
        (head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0xFF &&
         (static_cast<unsigned char>(head[1]) & 0xE0) == 0xE0)) {
        *format = CoreFormat::Mpeg;
        return true;
    }
    return false;
}

}  // namespace quira::engine
