// The helper's parser on any bytes: a body is refused or read, and what it
// reads encodes back to the very same bytes (one encoding per request), within
// the bounds.
#include "bridge/protocol.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= bridge::frame_header_size)
        (void)bridge::body_length(
            std::span<const uint8_t, bridge::frame_header_size>(data, bridge::frame_header_size));
    auto request = bridge::decode_request({data, size});
    if (!request) return 0;
    if (request->data.size() > bridge::max_data || size > bridge::max_body) std::abort();
    std::vector<uint8_t> frame = bridge::encode(*request);
    if (frame.size() != size + bridge::frame_header_size ||
        !std::equal(frame.begin() + bridge::frame_header_size, frame.end(), data))
        std::abort();
    return 0;
}
