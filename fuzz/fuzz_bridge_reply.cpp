// The bridge library's parser on any bytes: a body is refused or read, and
// what it reads encodes back to the very same bytes, within the bounds.
#include "bridge/protocol.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto reply = bridge::decode_reply({data, size});
    if (!reply) return 0;
    if (reply->data.size() > bridge::max_data || reply->nodes.size() > bridge::max_nodes) std::abort();
    std::vector<uint8_t> frame = bridge::encode(*reply);
    if (frame.size() != size + bridge::frame_header_size ||
        !std::equal(frame.begin() + bridge::frame_header_size, frame.end(), data))
        std::abort();
    return 0;
}
