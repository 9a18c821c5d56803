// Asynchronous transfers, as libftdi1's ftdi_write_data_submit uses them: a
// bulk-out transfer is accepted at once and queues behind the ones before it,
// as the host controller queues them; it ends when a blocking transfer would
// have returned, and its callback runs in the event handling that finds it
// ended. Bulk-in and control transfers are not simulated.
#include "vusb/ft232r.h"
#include "vusb/library.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <sys/time.h>
#include <vector>

using namespace vusb;

namespace {

// The transfers ended (or cancelled) by now, taken out of the pending list.
std::vector<Pending> take_ended(Library& l, int64_t now) {
    std::vector<Pending> ended;
    auto split = std::stable_partition(l.pending.begin(), l.pending.end(),
                                       [&](const Pending& p) { return p.done > now && !p.cancelled; });
    ended.assign(split, l.pending.end());
    l.pending.erase(split, l.pending.end());
    return ended;
}

} // namespace

extern "C" {

VUSB_EXPORT struct libusb_transfer* LIBUSB_CALL libusb_alloc_transfer(int iso_packets) {
    if (iso_packets < 0) return nullptr;
    size_t size =
        sizeof(libusb_transfer) + sizeof(libusb_iso_packet_descriptor) * static_cast<size_t>(iso_packets);
    return static_cast<libusb_transfer*>(std::calloc(1, size));
}

VUSB_EXPORT void LIBUSB_CALL libusb_free_transfer(struct libusb_transfer* transfer) {
    if (transfer && (transfer->flags & LIBUSB_TRANSFER_FREE_BUFFER)) std::free(transfer->buffer);
    std::free(transfer);
}

// Logged and counted as bulk_out, as a blocking transfer is: the same fault
// rules reach both.
VUSB_EXPORT int LIBUSB_CALL libusb_submit_transfer(struct libusb_transfer* transfer) {
    const bool out =
        transfer && transfer->type == LIBUSB_TRANSFER_TYPE_BULK && transfer->endpoint == vusb::endpoint_out;
    Call c(out ? "bulk_out" : "libusb_submit_transfer");
    if (!out) return c.finish(LIBUSB_ERROR_NOT_SUPPORTED);
    c.args().add("n", std::to_string(transfer->length));
    if (transfer->buffer && transfer->length > 0 && c.library().log.enabled())
        c.args().add("data", vchip::hex_bytes(transfer->buffer, static_cast<uint32_t>(transfer->length)));
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    if (int e = c.chip(transfer->dev_handle, ch)) return c.finish(e);
    if (transfer->length < 0 || (!transfer->buffer && transfer->length > 0) || !transfer->callback)
        return c.finish(LIBUSB_ERROR_INVALID_PARAM);
    if (!transfer->dev_handle->claimed) return c.finish(LIBUSB_ERROR_IO);
    Library& l = c.library();
    const int64_t done = vchip::accept_write(l.s.timing, l.s.unplug_after, *ch, c.time(), transfer->buffer,
                                             static_cast<uint32_t>(transfer->length));
    transfer->actual_length = 0;
    l.pending.push_back({transfer, std::max(done, c.time()), false});
    return c.finish(LIBUSB_SUCCESS);
}

// The bytes already went to the chip's queue and still play out; the transfer
// ends at the next event handling, cancelled.
VUSB_EXPORT int LIBUSB_CALL libusb_cancel_transfer(struct libusb_transfer* transfer) {
    Library& l = lib();
    std::lock_guard<std::mutex> lock(l.m);
    for (Pending& p : l.pending)
        if (p.transfer == transfer && !p.cancelled) {
            p.cancelled = true;
            return LIBUSB_SUCCESS;
        }
    return LIBUSB_ERROR_NOT_FOUND;
}

// Waits until a transfer ends or the timeout passes, then runs the callbacks
// of every transfer ended by then. Returns at once when *completed is set.
VUSB_EXPORT int LIBUSB_CALL libusb_handle_events_timeout_completed(libusb_context*, struct timeval* tv,
                                                                   int* completed) {
    if (completed && *completed) return LIBUSB_SUCCESS;
    Library& l = lib();
    const int64_t now = vchip::now_ns();
    int64_t until = tv ? now + static_cast<int64_t>(tv->tv_sec) * 1000000000 + tv->tv_usec * 1000
                       : std::numeric_limits<int64_t>::max();
    {
        std::lock_guard<std::mutex> lock(l.m);
        for (const Pending& p : l.pending)
            until = std::min(until, p.cancelled ? now : p.done);
    }
    if (until == std::numeric_limits<int64_t>::max()) return LIBUSB_SUCCESS; // nothing could ever end
    if (until > now) vchip::wait_until(until);
    std::vector<Pending> ended;
    {
        std::lock_guard<std::mutex> lock(l.m);
        ended = take_ended(l, vchip::now_ns());
    }
    for (Pending& p : ended) {
        p.transfer->status = p.cancelled ? LIBUSB_TRANSFER_CANCELLED : LIBUSB_TRANSFER_COMPLETED;
        p.transfer->actual_length = p.transfer->length;
        p.transfer->callback(p.transfer);
    }
    return LIBUSB_SUCCESS;
}

VUSB_EXPORT int LIBUSB_CALL libusb_handle_events_timeout(libusb_context* ctx, struct timeval* tv) {
    return libusb_handle_events_timeout_completed(ctx, tv, nullptr);
}

} // extern "C"
