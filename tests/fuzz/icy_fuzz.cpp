// ICY demux and stream titles: any body, any chunking. The first two bytes
// pick the metadata interval, the third the chunk size; the split must not
// depend on the chunking, and every block's title must decode. The body is
// also sniffed for its bit rate.
#include "fuzz_target.h"

#include <QByteArray>

#include <cstdlib>
#include <vector>

#include "core/engine/icy_demux.h"
#include "core/engine/stream_meta.h"
#include "core/engine/stream_rate.h"

using namespace quira::engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const int interval = (data[0] << 8 | data[1]) % 4097;  // 0: no metadata
    const int chunk = 1 + data[2];
    const QByteArrayView body(reinterpret_cast<const char*>(data) + 3, static_cast<qsizetype>(size - 3));

    IcyDemuxer whole(interval);
    QByteArray audioWhole;
    std::vector<IcyMetaBlock> blocksWhole;
    whole.feed(body, &audioWhole, &blocksWhole);

    IcyDemuxer pieces(interval);
    QByteArray audioPieces;
    std::vector<IcyMetaBlock> blocksPieces;
    for (qsizetype i = 0; i < body.size(); i += chunk) {
        pieces.feed(body.sliced(i, std::min<qsizetype>(chunk, body.size() - i)), &audioPieces, &blocksPieces);
    }
    if (audioWhole != audioPieces || blocksWhole.size() != blocksPieces.size() ||
        whole.audioOffset() != audioWhole.size()) {
        std::abort();
    }
    for (size_t i = 0; i < blocksWhole.size(); ++i) {
        const IcyMetaBlock& block = blocksWhole[i];
        if (block.text != blocksPieces[i].text || block.audioOffset != blocksPieces[i].audioOffset ||
            block.text.size() > IcyDemuxer::kMaxMetaBytes || (interval > 0 && block.audioOffset % interval != 0)) {
            std::abort();
        }
        if (const auto title = extractStreamTitle(block.text)) {
            (void)decodeStreamText(*title, true);
            (void)decodeStreamText(*title, false);
        }
    }
    const int kbps = quira::engine::sniffBitrateKbps(body);
    if (kbps < 0 || kbps > 100'000) {
        std::abort();
    }
    (void)extractStreamTitle(body);
    (void)decodeStreamText(body, true);
    return 0;
}
