// Frames and wire messages: bytes in arbitrary chunks through the frame
// decoder, every whole body through both message decoders. Anything may be
// refused with ProtocolError; nothing may crash, leak or over-allocate.
#include "hwt/remote/Frame.hpp"
#include "hwt/remote/WireMessage.hpp"

#include <cstddef>
#include <cstdint>

using namespace hwt::remote;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    // The first byte picks the chunk size, so splits land everywhere.
    size_t chunk = 1 + data[0] % 64;
    FrameDecoder decoder(1 << 20);
    std::vector<uint8_t> body;
    for (size_t i = 1; i < size; i += chunk) {
        decoder.feed(data + i, std::min(chunk, size - i));
        FrameStatus st;
        while ((st = decoder.next(body)) == FrameStatus::Complete) {
            try {
                Request r = decodeRequest(body.data(), body.size());
                std::vector<const hwt::Variant *> args;
                for (const auto &a : r.args) args.push_back(&a);
                encodeRequest(r.guid, r.method, args); // what decodes must encode again
            } catch (const ProtocolError &) {
            }
            try {
                Reply r = decodeReply(body.data(), body.size());
                encodeReplyFrame(r);
            } catch (const ProtocolError &) {
            }
        }
        if (st == FrameStatus::Bad) break;
    }
    // The whole input as one body too, without the frame.
    try {
        decodeRequest(data, size);
    } catch (const ProtocolError &) {
    }
    return 0;
}
