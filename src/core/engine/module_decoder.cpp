// Tracker music (mo3 xm mod s3m it mtm umx) through libopenmpt, rendered as
// stereo float. Modules are small, so the whole file is read into memory.
// libopenmpt is loaded when the first module opens (decoder_libs.h), through
// its C interface: the C++ one cannot be looked up by name.

#include <QByteArray>

#include "core/engine/core_decoders.h"
#include "core/engine/decoder_libs.h"

namespace quira::engine {
namespace {

// libopenmpt writes its warnings to a log; we have no use for them.
void silentLog(const char*, void*) {}

// Errors are returned, not logged.
int storeError(int, void*) { return OPENMPT_ERROR_FUNC_RESULT_STORE; }

// Reads a whole module into memory in open(), hands it to libopenmpt, then renders stereo float at
// the caller's rate. read and seek use m_module directly, so open() must have succeeded first.
class ModuleDecoder final : public Decoder {
public:
    // m_mpt refers into the library table, which is loaded once and never unloaded, so it outlives
    // the decoder.
    ModuleDecoder(const OpenmptApi& mpt, std::unique_ptr<ByteSource> source, int rate)
        : m_mpt(mpt), m_source(std::move(source)), m_rate(rate) {}
    // A failed open leaves m_module null, so only a module that was actually created is destroyed.
    ~ModuleDecoder() override {
        if (m_module != nullptr) {
            m_mpt.module_destroy(m_module);
        }
    }
    ModuleDecoder(const ModuleDecoder&) = delete;
    ModuleDecoder& operator=(const ModuleDecoder&) = delete;

    bool open(QString* error) {
        // A size of 0 or less (empty or unknown) fails, as does anything over 64 MiB.
        constexpr std::int64_t kMaxModuleBytes = 64LL * 1024 * 1024;
        const std::int64_t size = m_source->size();
        if (size <= 0 || size > kMaxModuleBytes) {
            *error = QStringLiteral("openmpt: empty or oversized module");
            return false;
        }
        QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
        std::int64_t done = 0;
        // Reads until the whole size arrives or the source stops giving bytes. A short read is
        // truncated to what came in, and libopenmpt then judges whether those bytes form a module.
        while (done < size) {
            const std::int64_t got = m_source->read(bytes.data() + done, size - done);
            if (got <= 0) {
                break;
            }
            done += got;
        }
        bytes.truncate(static_cast<qsizetype>(done));
        int code = OPENMPT_ERROR_OK;
        const char* message = nullptr;
        // silentLog drops libopenmpt's warnings, and storeError makes it keep the error code and
        // message for the caller. The message string belongs to libopenmpt and is freed on both
        // the failure and success paths.
        m_module = m_mpt.module_create_from_memory2(bytes.constData(), static_cast<std::size_t>(bytes.size()),
                                                    silentLog, nullptr, storeError, nullptr, &code, &message,
                                                    nullptr);
        if (m_module == nullptr) {
            if (message != nullptr) {
                *error = QStringLiteral("openmpt: ") + QString::fromUtf8(message);
            } else {
                *error = QStringLiteral("openmpt: not a module");
            }
            freeMessage(message);
            return false;
        }
        freeMessage(message);
        // Play once: the player decides what comes next, not the module.
        m_mpt.module_set_repeat_count(m_module, 0);
        // Duration times rate, truncated toward zero: 90.5 s at 48000 Hz gives 4344000 frames.
        m_lengthFrames = static_cast<std::int64_t>(m_mpt.module_get_duration_seconds(m_module) * m_rate);
        return true;
    }

    AudioFormat format() const override { return {m_rate, 2}; }

    // Returns the number of frames rendered; with the repeat count at 0 this becomes 0 once the
    // module has played through.
    std::int64_t read(float* out, std::int64_t frames) override {
        return static_cast<std::int64_t>(
            m_mpt.module_read_interleaved_float_stereo(m_module, m_rate, static_cast<std::size_t>(frames), out));
    }

    bool seek(std::int64_t frame) override {
        // Converts frames to seconds: frame 96000 at 48000 Hz seeks to 2.0 s. The call always
        // reports success.
        m_mpt.module_set_position_seconds(m_module, static_cast<double>(frame) / m_rate);
        return true;
    }

    std::int64_t lengthFrames() const override { return m_lengthFrames; }
    std::int64_t sourceBytes() const override { return m_source->size(); }
    QString formatName() const override { return QStringLiteral("MOD"); }

private:
    void freeMessage(const char* message) const {
        if (message != nullptr) {
            m_mpt.free_string(message);
        }
    }

    const OpenmptApi& m_mpt;
    std::unique_ptr<ByteSource> m_source;
    int m_rate;
    openmpt_module* m_module = nullptr;
    std::int64_t m_lengthFrames = 0;
};

}  // namespace

// openmptApi loads libopenmpt on first use; `error` is set either by that load or by open().
std::unique_ptr<Decoder> openModuleDecoder(std::unique_ptr<ByteSource> source, int moduleRate,
                                           QString* error) {
    const OpenmptApi* mpt = openmptApi(error);
    if (mpt == nullptr) {
        return nullptr;
    }
    auto decoder = std::make_unique<ModuleDecoder>(*mpt, std::move(source), moduleRate);
    if (!decoder->open(error)) {
        return nullptr;
    }
    return decoder;
}

std::unique_ptr<Decoder> openCoreDecoder(CoreFormat format, std::unique_ptr<ByteSource> source,
                                         int moduleRate, QString* error) {
    // moduleRate matters only for modules; the other decoders take their rate from the file.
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
    // Reached only for a CoreFormat value outside the listed cases.
    return nullptr;
}

bool coreFormatForName(const QString& name, CoreFormat* format) {
    // The extension counts only when the last dot lies in the last path component: "a.b/track"
    // fails, while "song.XM" lowercases to "xm".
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
    // Matches whole extensions only, so "mpeg" or "oga" is not recognised.
    for (const auto& row : kTable) {
        if (ext == QStringView(row.ext)) {
            *format = row.format;
            return true;
        }
    }
    return false;
}

bool sniffCoreFormat(const QByteArray& head, CoreFormat* format) {
    // Decides by leading magic bytes. RIFF and FORM containers both go to libsndfile without
    // checking for WAVE or AIFF inside.
    if (head.startsWith("OggS")) {
        *format = CoreFormat::Vorbis;
        return true;
    }
    if (head.startsWith("RIFF") || head.startsWith("FORM")) {
        *format = CoreFormat::Sndfile;
        return true;
    }
    // Accepts an ID3 tag, or an MPEG frame sync: 0xFF followed by a byte whose top three bits are
    // set, as in 0xFF 0xFB. A head shorter than two bytes with no ID3 tag returns false.
    if (head.startsWith("ID3") ||
        (head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0xFF &&
         (static_cast<unsigned char>(head[1]) & 0xE0) == 0xE0)) {
        *format = CoreFormat::Mpeg;
        return true;
    }
    return false;
}

}  // namespace quira::engine
