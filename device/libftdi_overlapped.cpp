// FTDI's Win32-style overlapped writes over libftdi1: a write is one submitted
// bulk transfer (ftdi_write_data_submit), and waiting for it handles libusb's
// events until it has ended.
#include "device/libftdi_backend.h"

#include <sys/time.h>

namespace libftdi_backend {

namespace {

// Each overlapped write must be one transfer: libftdi1 submits the pieces of
// a longer one only as each ends, and a later write's transfer would get in
// between them.
constexpr int max_overlapped_write = 65536;

// Stores the code for lf_W32_GetLastError and returns FALSE, so each failing path is a single
// return; a null handle stores nothing.
FT_BOOL failed(Handle* handle, uint32_t error) {
    if (handle) handle->last_error = error;
    return 0;
}

// A pending write's transfer lives in the caller's FT_OVERLAPPED Internal field; zero means none
// is pending.
ftdi_transfer_control* transfer_of(const FT_OVERLAPPED* overlapped) {
    return reinterpret_cast<ftdi_transfer_control*>(overlapped->Internal);
}

FT_HANDLE FT_API lf_W32_CreateFile(const char* name, uint32_t, uint32_t, void*, uint32_t, uint32_t flags,
                                   void*) {
    // Only the open-by bits are kept, because lf_OpenEx refuses flags that are not exactly one of
    // them.
    const uint32_t by = flags & (FT_OPEN_BY_SERIAL_NUMBER | FT_OPEN_BY_DESCRIPTION | FT_OPEN_BY_LOCATION);
    FT_HANDLE h = nullptr;
    if (lf_OpenEx(const_cast<char*>(name), by, &h) != FT_OK) return FT_INVALID_HANDLE_VALUE;
    Handle* handle = handle_of(h);
    handle->overlapped = (flags & FT_FILE_FLAG_OVERLAPPED) != 0;
    // Chunks of 65536 bytes make each overlapped write at most one submitted transfer.
    if (handle->overlapped) lib.ftdi_write_data_set_chunksize(handle->ftdi, max_overlapped_write);
    return h;
}

FT_BOOL FT_API lf_W32_CloseHandle(FT_HANDLE h) {
    return lf_Close(h) == FT_OK;
}

FT_BOOL FT_API lf_W32_WriteFile(FT_HANDLE h, void* data, uint32_t n, uint32_t* written,
                                FT_OVERLAPPED* overlapped) {
    Handle* handle = handle_of(h);
    if (!handle) return 0;
    // Non-overlapped handles, a missing OVERLAPPED, empty writes and writes over 65536 bytes are
    // written at once; the OVERLAPPED then holds the count as already finished and keeps the
    // caller's event.
    if (!handle->overlapped || !overlapped || n == 0 || n > max_overlapped_write) {
        uint32_t done = 0;
        const FT_STATUS status = lf_Write(h, data, n, &done);
        if (written) *written = done;
        if (overlapped) *overlapped = FT_OVERLAPPED{0, done, 0, 0, overlapped->hEvent};
        if (status != FT_OK) return failed(handle, FT_ERROR_GEN_FAILURE);
        handle->last_error = FT_ERROR_SUCCESS;
        return 1;
    }
    ftdi_transfer_control* transfer =
        lib.ftdi_write_data_submit(handle->ftdi, static_cast<unsigned char*>(data), static_cast<int>(n));
    if (!transfer) return failed(handle, FT_ERROR_GEN_FAILURE);
    overlapped->Internal = reinterpret_cast<uintptr_t>(transfer);
    overlapped->InternalHigh = 0;
    if (written) *written = 0;
    // FALSE with IO_PENDING, as Win32 reports a started write; GetOverlappedResult must collect
    // it, which also frees the transfer.
    return failed(handle, FT_ERROR_IO_PENDING);
}

FT_BOOL FT_API lf_W32_GetOverlappedResult(FT_HANDLE h, FT_OVERLAPPED* overlapped, uint32_t* transferred,
                                          FT_BOOL wait) {
    Handle* handle = handle_of(h);
    if (!handle) return 0;
    if (!overlapped || !transferred) return failed(handle, FT_ERROR_INVALID_PARAMETER);
    ftdi_transfer_control* transfer = transfer_of(overlapped);
    if (transfer) {
        // libftdi1's own wait polls without a timeout, spinning; this one sleeps.
        timeval timeout{wait ? 1 : 0, 0};
        // When waiting, each pass sleeps in libusb for up to one second until the completed flag
        // is set; when not waiting, events are handled once. A libusb error ends the loop.
        do {
            if (lib.libusb_handle_events_timeout_completed(handle->ftdi->usb_ctx, &timeout,
                                                           &transfer->completed) < 0)
                break;
        } while (wait && !transfer->completed);
        // The transfer stays in Internal, so a later call can still collect it.
        if (!transfer->completed && !wait) return failed(handle, FT_ERROR_IO_INCOMPLETE);
        const int result = lib.ftdi_transfer_data_done(transfer); // frees it
        // Cleared because the transfer is freed; a repeat call then reports the stored
        // InternalHigh.
        overlapped->Internal = 0;
        if (result < 0) return failed(handle, FT_ERROR_GEN_FAILURE);
        overlapped->InternalHigh = static_cast<uintptr_t>(result);
    }
    *transferred = static_cast<uint32_t>(overlapped->InternalHigh);
    handle->last_error = FT_ERROR_SUCCESS;
    return 1;
}

// An unknown handle has no stored error, so FT_ERROR_INVALID_HANDLE is returned.
uint32_t FT_API lf_W32_GetLastError(FT_HANDLE h) {
    Handle* handle = handle_of(h);
    return handle ? handle->last_error : FT_ERROR_INVALID_HANDLE;
}

} // namespace

// Filling these makes has_overlapped_writes true for the libftdi1 table.
void bind_overlapped_writes(D2xxTable& table) {
#define LIBFTDI_W32(name) table.ft_##name = lf_##name;
    D2XX_W32_ENTRY_POINTS(LIBFTDI_W32)
#undef LIBFTDI_W32
}

} // namespace libftdi_backend
