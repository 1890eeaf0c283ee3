// Frame.cpp — length-prefixed frames (see Frame.hpp).
#include "hwt/remote/Frame.hpp"

#include <cstring>

namespace hwt::remote {

void putFrameHeader(uint8_t out[4], uint32_t len) noexcept
{
    // Big-endian length. For example, 258 becomes 00 00 01 02.
    out[0] = static_cast<uint8_t>(len >> 24);
    out[1] = static_cast<uint8_t>(len >> 16);
    out[2] = static_cast<uint8_t>(len >> 8);
    out[3] = static_cast<uint8_t>(len);
}

void FrameDecoder::feed(const uint8_t *data, size_t len)
{
    // Once the decoder is Bad, further input is dropped.
    if (bad_ || len == 0) return;
    // Compact before growing so a long-lived connection does not keep every
    // byte it ever received.
    if (start_ > 0 && start_ == buf_.size()) {
        buf_.clear();
        start_ = 0;
    } else if (start_ > (1u << 20) && start_ * 2 > buf_.size()) {
        buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buf_.insert(buf_.end(), data, data + len);
}

FrameStatus FrameDecoder::next(std::vector<uint8_t> &body)
{
    if (bad_) return FrameStatus::Bad;
    size_t avail = buf_.size() - start_;
    // pending_ holds a body length whose header is already consumed. A call that lacks body bytes
    // returns NeedMore, and the next call resumes at the body without re-reading the header.
    if (pending_ == 0) {
        if (avail < kFrameHeaderBytes) return FrameStatus::NeedMore;
        const uint8_t *p = buf_.data() + start_;
        uint32_t len = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
        // An empty or oversized frame sets bad_ permanently. Every later call returns Bad, and
        // error_ holds the reason.
        if (len == 0) {
            bad_ = true;
            error_ = "The message is empty (a frame of length 0)";
            return FrameStatus::Bad;
        }
        if (len > max_) {
            bad_ = true;
            error_ = "The message of " + std::to_string(len) + " bytes is larger than the limit of " +
                     std::to_string(max_) + " bytes";
            return FrameStatus::Bad;
        }
        pending_ = len;
        start_ += kFrameHeaderBytes;
        avail -= kFrameHeaderBytes;
    }
    if (avail < pending_) return FrameStatus::NeedMore;
    const uint8_t *p = buf_.data() + start_;
    // The body is copied out, so buf_ can be compacted by a later feed without affecting it.
    body.assign(p, p + pending_);
    start_ += pending_;
    pending_ = 0;
    return FrameStatus::Complete;
}

} // namespace hwt::remote
