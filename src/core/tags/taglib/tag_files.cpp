/*
 * Maps TagLib's file classes to the player's Kind values and back to their constructors, so a file
 * recognised once can be reopened as the same class on a name, a plain stream or a stream that
 * shows patched ID3v2 frame headers. The ID3v1 handler passes TagLib's ID3v1 text through the
 * host's decode and encode functions, converting via UTF-8 at the TagLib side. Opening with
 * patches creates the stream first and keeps it in OpenedFile beside the file that reads through
 * it.
 */
#include "core/tags/taglib/tag_files.h"

#include <QFile>

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/asffile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/tfilestream.h>
#include <taglib/trueaudiofile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>

namespace quira::tags {
namespace {

// Once installed, TagLib calls parse and render for each ID3v1 text field, so m_host must stay
// valid for as long as tags are read or written.
class HostId3v1Handler final : public TagLib::ID3v1::StringHandler {
public:
    explicit HostId3v1Handler(const TagHost* host) : m_host(host) {}
    TagLib::String parse(const TagLib::ByteVector& data) const override {
        return toTagString(m_host->decodeId3v1(QByteArrayView(data.data(), data.size())));
    }
    TagLib::ByteVector render(const TagLib::String& text) const override {
        const QByteArray bytes = m_host->encodeId3v1(fromTagString(text));
        return TagLib::ByteVector(bytes.constData(), static_cast<unsigned int>(bytes.size()));
    }

private:
    const TagHost* m_host;
};

}  // namespace

void installId3v1TextHandler(const TagHost* host) {
    // TagLib keeps the pointer; the handler lives as long as the module.
    static HostId3v1Handler handler(host);
    // The handler static is built on the first call only, so a host passed on a later call is
    // ignored; this second static makes setStringHandler run once however often installation is
    // requested.
    static const bool installed = [] {
        TagLib::ID3v1::Tag::setStringHandler(&handler);
        return true;
    }();
    (void)installed;
}

Kind kindOf(const TagLib::File* file) {
    if (file == nullptr) {
        return Kind::None;
    }
    // A null file returns None before any cast; otherwise the first class that matches decides the
    // kind.
    if (dynamic_cast<const TagLib::MPEG::File*>(file))
        return Kind::Mpeg;
    if (dynamic_cast<const TagLib::FLAC::File*>(file))
        return Kind::Flac;
    if (dynamic_cast<const TagLib::Ogg::Vorbis::File*>(file))
        return Kind::OggVorbis;
    if (dynamic_cast<const TagLib::Ogg::Opus::File*>(file))
        return Kind::OggOpus;
    if (dynamic_cast<const TagLib::Ogg::Speex::File*>(file))
        return Kind::OggSpeex;
    if (dynamic_cast<const TagLib::Ogg::FLAC::File*>(file))
        return Kind::OggFlac;
    if (dynamic_cast<const TagLib::ASF::File*>(file))
        return Kind::Asf;
    if (dynamic_cast<const TagLib::APE::File*>(file))
        return Kind::Ape;
    if (dynamic_cast<const TagLib::RIFF::WAV::File*>(file))
        return Kind::Wav;
    if (dynamic_cast<const TagLib::RIFF::AIFF::File*>(file))
        return Kind::Aiff;
    if (dynamic_cast<const TagLib::MPC::File*>(file))
        return Kind::Mpc;
    if (dynamic_cast<const TagLib::MP4::File*>(file))
        return Kind::Mp4;
    if (dynamic_cast<const TagLib::TrueAudio::File*>(file))
        return Kind::TrueAudio;
    if (dynamic_cast<const TagLib::WavPack::File*>(file))
        return Kind::WavPack;
    return Kind::None;  // tracker modules and the like: not tag files for the player
}

namespace {

// Shows TagLib patched frame headers in place of the file's own.
class PatchedFileStream final : public TagLib::FileStream {
public:
    // The true argument opens the file read-only, so the patches change only what TagLib sees,
    // never the file.
    PatchedFileStream(TagLib::FileName name, std::vector<HeaderPatch> patches)
        : TagLib::FileStream(name, true), m_patches(std::move(patches)) {}

    TagLib::ByteVector readBlock(unsigned long length) override {
        // The position is taken before reading because applyPatches needs the offset of the
        // block's first byte; a short read at the end of the file is patched only over the bytes
        // it got.
        const long position = tell();
        TagLib::ByteVector block = TagLib::FileStream::readBlock(length);
        applyPatches(m_patches, position, block.data(), block.size());
        return block;
    }

private:
    std::vector<HeaderPatch> m_patches;
};

template <typename Source>
std::unique_ptr<TagLib::File> open(Kind kind, Source source, bool readProps) {
    // The default frame factory goes to the classes whose constructors take one (MPEG, FLAC,
    // TrueAudio).
    auto* id3 = TagLib::ID3v2::FrameFactory::instance();
    switch (kind) {
        case Kind::Mpeg:
            return std::make_unique<TagLib::MPEG::File>(source, id3, readProps);
        case Kind::Flac:
            return std::make_unique<TagLib::FLAC::File>(source, id3, readProps);
        case Kind::OggVorbis:
            return std::make_unique<TagLib::Ogg::Vorbis::File>(source, readProps);
        case Kind::OggOpus:
            return std::make_unique<TagLib::Ogg::Opus::File>(source, readProps);
        case Kind::OggSpeex:
            return std::make_unique<TagLib::Ogg::Speex::File>(source, readProps);
        case Kind::OggFlac:
            return std::make_unique<TagLib::Ogg::FLAC::File>(source, readProps);
        case Kind::Asf:
            return std::make_unique<TagLib::ASF::File>(source, readProps);
        case Kind::Ape:
            return std::make_unique<TagLib::APE::File>(source, readProps);
        case Kind::Wav:
            return std::make_unique<TagLib::RIFF::WAV::File>(source, readProps);
        case Kind::Aiff:
            return std::make_unique<TagLib::RIFF::AIFF::File>(source, readProps);
        case Kind::Mpc:
            return std::make_unique<TagLib::MPC::File>(source, readProps);
        case Kind::Mp4:
            return std::make_unique<TagLib::MP4::File>(source, readProps);
        case Kind::TrueAudio:
            return std::make_unique<TagLib::TrueAudio::File>(source, id3, readProps);
        case Kind::WavPack:
            return std::make_unique<TagLib::WavPack::File>(source, readProps);
        case Kind::None:
            break;
    }
    // Kind::None yields a null file.
    return nullptr;
}

}  // namespace

std::unique_ptr<TagLib::File> openTagFile(Kind kind, TagLib::IOStream* stream) {
    // Audio properties are not parsed on this path.
    return open(kind, stream, false);
}

OpenedFile openTagFile(Kind kind, const QString& path, bool readProperties,
                       const std::vector<HeaderPatch>& patches) {
    const QByteArray name = QFile::encodeName(path);
    OpenedFile opened;
    // Without patches TagLib opens the file by name itself and opened.stream stays null.
    if (patches.empty()) {
        opened.file = open(kind, TagLib::FileName(name.constData()), readProperties);
    } else {
        // The stream is declared before file in OpenedFile, so it is destroyed after the file that
        // reads through it.
        opened.stream = std::make_unique<PatchedFileStream>(name.constData(), patches);
        opened.file = open(kind, opened.stream.get(), readProperties);
    }
    return opened;
}

}  // namespace quira::tags
