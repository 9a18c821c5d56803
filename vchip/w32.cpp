// The Win32-style entry points. A chip opened by FT_W32_CreateFile with
// FT_FILE_FLAG_OVERLAPPED takes a write and returns at once; the request ends
// when FT_Write would have returned, and FT_W32_GetOverlappedResult waits for
// that. Requests queue behind each other as USB transfers do, so the chip
// never waits for the host while one is pending.
#include "vchip/library.h"
#include "vchip/vchip.h"

#include <algorithm>
#include <cstring>
#include <string>
#if defined(_WIN32)
#include <windows.h>
#endif

using namespace vchip::entry;

namespace {

// Set on an OVERLAPPED by a pending write and cleared by end_request. FT_W32_GetOverlappedResult
// refuses an OVERLAPPED that still carries it but is not queued on the chip.
constexpr uintptr_t status_pending = 0x103; // Win32 leaves this in Internal while a request runs

// The log shows the invalid handle as -1, and any other handle as its pointer value printed as an
// unsigned number.
std::string handle_text(FT_HANDLE h) {
    return h == FT_INVALID_HANDLE_VALUE ? "-1" : std::to_string(reinterpret_cast<uintptr_t>(h));
}

// Shared failure exit: the Win32 error is stored on the chip, when one was resolved, so
// FT_W32_GetLastError can return it; the log gets 0 with the error, and the call returns FALSE.
// With a null chip, the error reaches only the log.
FT_BOOL fail(Call& c, Chip* ch, uint32_t error) {
    if (ch) ch->last_error = error;
    c.finish_with("0, error " + std::to_string(error));
    return 0;
}

// Clears the chip's last error so that a later FT_W32_GetLastError does not report an older
// failure.
FT_BOOL succeed(Call& c, Chip* ch) {
    if (ch) ch->last_error = FT_ERROR_SUCCESS;
    c.finish_with("1");
    return 1;
}

// A closed handle or an unplugged chip, as Win32 error codes.
uint32_t error_of(FT_STATUS st) {
    // Every status except FT_INVALID_HANDLE maps to a general failure, including the FT_IO_ERROR
    // that FT_W32_WriteFile passes for an injected fault.
    return st == FT_INVALID_HANDLE ? FT_ERROR_INVALID_HANDLE : FT_ERROR_GEN_FAILURE;
}

// Completes the request: Internal loses the pending value, InternalHigh takes the byte count, and
// on Windows the caller's event, if one is set, is signalled.
void end_request(FT_OVERLAPPED* ov, uint32_t bytes) {
    ov->Internal = 0;
    ov->InternalHigh = bytes;
#if defined(_WIN32)
    if (ov->hEvent) SetEvent(ov->hEvent);
#endif
}

} // namespace

extern "C" {

FT_HANDLE FT_API FT_W32_CreateFile(const char* lpszName, uint32_t dwAccess, uint32_t dwShareMode,
                                   void* lpSecurityAttributes, uint32_t dwCreate, uint32_t dwAttrsAndFlags,
                                   void* hTemplate) {
    (void)dwAccess, (void)dwShareMode, (void)lpSecurityAttributes, (void)dwCreate, (void)hTemplate;
    Call c(ep_W32_CreateFile);
    // Only the open-by flags decide how lpszName is read; other bits, such as the overlapped flag,
    // are kept out of the target.
    const OpenTarget target =
        open_target(lpszName, dwAttrsAndFlags &
                                  (FT_OPEN_BY_SERIAL_NUMBER | FT_OPEN_BY_DESCRIPTION | FT_OPEN_BY_LOCATION));
    log_target(c, target);
    c.hex("flags", dwAttrsAndFlags);
    FT_HANDLE h = FT_INVALID_HANDLE_VALUE;
    // An injected fault or an unnamed target leaves ch null, so the call returns
    // FT_INVALID_HANDLE_VALUE and opens nothing.
    Chip* ch = c.faulted() || !target.named ? nullptr : find_chip(c.library(), target);
    // The overlapped mode is stored per chip and only after a successful open. It decides whether
    // FT_W32_WriteFile may return before the write ends.
    if (ch && open_chip(c.library(), *ch, &h) == FT_OK)
        ch->overlapped = (dwAttrsAndFlags & FT_FILE_FLAG_OVERLAPPED) != 0;
    c.finish_with(handle_text(h));
    return h;
}

FT_BOOL FT_API FT_W32_CloseHandle(FT_HANDLE ftHandle) {
    Call c(ep_W32_CloseHandle);
    c.handle(ftHandle);
    Chip* ch = nullptr;
    // An injected fault fails before the handle is looked up, so the chip stays open.
    if (c.faulted()) return fail(c, nullptr, FT_ERROR_GEN_FAILURE);
    // Only FT_INVALID_HANDLE stops the close; any other status still closes the chip, and the null
    // chip leaves last_error untouched.
    if (c.chip(ftHandle, ch) == FT_INVALID_HANDLE) return fail(c, nullptr, FT_ERROR_INVALID_HANDLE);
    close_chip(*ch);
    return succeed(c, nullptr);
}

FT_BOOL FT_API FT_W32_WriteFile(FT_HANDLE ftHandle, void* lpBuffer, uint32_t nBufferSize,
                                uint32_t* lpBytesWritten, FT_OVERLAPPED* lpOverlapped) {
    Call c(ep_W32_WriteFile);
    c.handle(ftHandle).arg("n", nBufferSize);
    const auto* data = static_cast<const uint8_t*>(lpBuffer);
    // The payload is hex-encoded only while logging is on; a null buffer logs as an empty string.
    if (c.library().log.enabled()) c.arg("data", data ? vchip::hex_bytes(data, nBufferSize) : std::string());
    Chip* ch = nullptr;
    const FT_STATUS st = c.chip(ftHandle, ch);
    if (st == FT_INVALID_HANDLE) return fail(c, nullptr, FT_ERROR_INVALID_HANDLE);
    // On a known handle, a faulted call passes FT_IO_ERROR to error_of, so the caller reads
    // FT_ERROR_GEN_FAILURE.
    if (c.faulted() || st != FT_OK) return fail(c, ch, error_of(st == FT_OK ? FT_IO_ERROR : st));
    // The write runs overlapped only if the chip was opened with the flag and the caller passes an
    // OVERLAPPED; otherwise it blocks, even on an overlapped chip.
    const bool overlapped = ch->overlapped && lpOverlapped;
    // A null buffer is allowed only for zero bytes, and a blocking write must have somewhere to
    // put its count.
    if ((!data && nBufferSize) || (!overlapped && !lpBytesWritten))
        return fail(c, ch, FT_ERROR_INVALID_PARAMETER);
    Library& l = c.library();
    const int64_t done = vchip::accept_write(l.s.timing, l.s.unplug_after, *ch, c.time(), data, nBufferSize);
    // An overlapped write still running reports 0 here; its count comes later through
    // FT_W32_GetOverlappedResult. For example, 100 bytes ending 2 ms after the call report 0 now
    // and 100 then.
    if (lpBytesWritten) *lpBytesWritten = overlapped && done > c.time() ? 0 : nBufferSize;
    if (overlapped) {
        if (done <= c.time()) {
            end_request(lpOverlapped, nBufferSize);
            return succeed(c, ch);
        }
        // Marks the request pending and resets the event, so a waiter does not see a signal left
        // over from an earlier request.
        lpOverlapped->Internal = status_pending;
        lpOverlapped->InternalHigh = 0;
#if defined(_WIN32)
        if (lpOverlapped->hEvent) ResetEvent(lpOverlapped->hEvent);
#endif
        // The request is found again only by this pointer, so the caller's OVERLAPPED must stay
        // alive until its result is fetched.
        ch->requests.push_back({lpOverlapped, done, nBufferSize});
        // FALSE with FT_ERROR_IO_PENDING tells the caller the request was accepted and runs on.
        return fail(c, ch, FT_ERROR_IO_PENDING);
    }
    // Logged and unlocked before the wait, so calls on other threads proceed while this one sleeps
    // until the write's end time.
    succeed(c, ch);
    c.unlock();
    if (done > 0) vchip::wait_until(done);
    return 1;
}

FT_BOOL FT_API FT_W32_GetOverlappedResult(FT_HANDLE ftHandle, FT_OVERLAPPED* lpOverlapped,
                                          uint32_t* lpdwBytesTransferred, FT_BOOL bWait) {
    Call c(ep_W32_GetOverlappedResult);
    c.handle(ftHandle).arg("wait", bWait ? 1u : 0u);
    Chip* ch = nullptr;
    // Unlike FT_W32_CloseHandle, the handle is checked before the fault, so a faulted call on a
    // known handle stores its error on the chip.
    if (c.chip(ftHandle, ch) == FT_INVALID_HANDLE) return fail(c, nullptr, FT_ERROR_INVALID_HANDLE);
    if (c.faulted()) return fail(c, ch, FT_ERROR_GEN_FAILURE);
    if (!lpOverlapped || !lpdwBytesTransferred) return fail(c, ch, FT_ERROR_INVALID_PARAMETER);
    auto it = std::find_if(ch->requests.begin(), ch->requests.end(),
                           [&](const Request& r) { return r.overlapped == lpOverlapped; });
    if (it == ch->requests.end()) { // ended before, or never pending
        // An OVERLAPPED still marked pending but absent from this chip's queue is refused rather
        // than read.
        if (lpOverlapped->Internal == status_pending) return fail(c, ch, FT_ERROR_INVALID_PARAMETER);
        *lpdwBytesTransferred = static_cast<uint32_t>(lpOverlapped->InternalHigh);
        return succeed(c, ch);
    }
    // The request is copied before erase, because erase invalidates the iterator.
    const Request request = *it;
    // Without bWait, a request before its end time stays queued and reports
    // FT_ERROR_IO_INCOMPLETE.
    if (request.done > c.time() && !bWait) return fail(c, ch, FT_ERROR_IO_INCOMPLETE);
    // The request leaves the queue under the lock, so a second call with the same OVERLAPPED sees
    // it as ended. The wait itself then runs unlocked.
    ch->requests.erase(it);
    succeed(c, ch);
    c.unlock();
    if (request.done > c.time()) vchip::wait_until(request.done);
    // The request is completed only after the wait, so Internal stays pending while this thread
    // sleeps.
    end_request(lpOverlapped, request.bytes);
    *lpdwBytesTransferred = request.bytes;
    return 1;
}

// Returns the error stored by the chip's last Win32-style call; c.faulted() is not consulted, and
// an unknown handle yields FT_ERROR_INVALID_HANDLE.
uint32_t FT_API FT_W32_GetLastError(FT_HANDLE ftHandle) {
    Call c(ep_W32_GetLastError);
    c.handle(ftHandle);
    Chip* ch = nullptr;
    const uint32_t error =
        c.chip(ftHandle, ch) == FT_INVALID_HANDLE ? FT_ERROR_INVALID_HANDLE : ch->last_error;
    c.finish_with(std::to_string(error));
    return error;
}

} // extern "C"
