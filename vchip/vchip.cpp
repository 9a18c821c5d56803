// The virtual FT232R: D2XX's entry points over simulated chips. Behaviour,
// settings, log and VCD formats are described in README.md beside this file.
#include "vchip/vchip.h"
#include "vchip/library.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using namespace vchip::entry;
using vchip::description_size;
using vchip::serial_size;

// ---- the entry points ----

extern "C" {

// Every entry point builds a Call, which holds the library mutex until the call returns and loads
// the settings on first use. Arguments are recorded before the fault check, so faulted calls are
// still logged with them. This call takes a new snapshot each time.
FT_STATUS FT_API FT_CreateDeviceInfoList(uint32_t* lpdwNumDevs) {
    Call c(ep_CreateDeviceInfoList);
    if (c.faulted()) return c.fault();
    if (!lpdwNumDevs) return c.finish(FT_INVALID_PARAMETER);
    take_snapshot(c.library());
    *lpdwNumDevs = static_cast<uint32_t>(c.library().snapshot.size());
    return c.finish(FT_OK);
}

FT_STATUS FT_API FT_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE* pDest, uint32_t* lpdwNumDevs) {
    Call c(ep_GetDeviceInfoList);
    if (c.faulted()) return c.fault();
    if (!pDest || !lpdwNumDevs) return c.finish(FT_INVALID_PARAMETER);
    Library& l = c.library();
    // Reuses the last snapshot. pDest receives one node per snapshot entry, even for a chip that
    // has gone since.
    if (!l.have_snapshot) take_snapshot(l);
    for (size_t i = 0; i < l.snapshot.size(); ++i) {
        const Chip& ch = l.chips[l.snapshot[i]];
        FT_DEVICE_LIST_INFO_NODE& node = pDest[i];
        // A gone chip is never shown as open, even while its handle is held.
        bool open = ch.handle && !ch.gone;
        node.Flags = open ? uint32_t{FT_FLAGS_OPENED} : 0u;
        node.Type = FT_DEVICE_232R;
        node.ID = chip_id;
        node.LocId = ch.locid;
        put_field(node.SerialNumber, serial_size, ch.serial);
        put_field(node.Description, description_size, ch.description);
        node.ftHandle = open ? reinterpret_cast<FT_HANDLE>(static_cast<uintptr_t>(ch.handle)) : nullptr;
    }
    *lpdwNumDevs = static_cast<uint32_t>(l.snapshot.size());
    return c.finish(FT_OK);
}

// dwIndex counts into the snapshot, not into the current list of chips.
FT_STATUS FT_API FT_GetDeviceInfoDetail(uint32_t dwIndex, uint32_t* lpdwFlags, uint32_t* lpdwType,
                                        uint32_t* lpdwID, uint32_t* lpdwLocId, void* lpSerialNumber,
                                        void* lpDescription, FT_HANDLE* pftHandle) {
    Call c(ep_GetDeviceInfoDetail);
    c.arg("index", dwIndex);
    if (c.faulted()) return c.fault();
    if (!lpdwFlags || !lpdwType || !lpdwID || !lpdwLocId || !lpSerialNumber || !lpDescription || !pftHandle)
        return c.finish(FT_INVALID_PARAMETER);
    Library& l = c.library();
    if (!l.have_snapshot) take_snapshot(l);
    if (dwIndex >= l.snapshot.size()) return c.finish(FT_DEVICE_NOT_FOUND);
    const Chip& ch = l.chips[l.snapshot[dwIndex]];
    bool open = ch.handle && !ch.gone;
    *lpdwFlags = open ? uint32_t{FT_FLAGS_OPENED} : 0u;
    *lpdwType = FT_DEVICE_232R;
    *lpdwID = chip_id;
    *lpdwLocId = ch.locid;
    put_field(lpSerialNumber, serial_size, ch.serial);
    put_field(lpDescription, description_size, ch.description);
    *pftHandle = open ? reinterpret_cast<FT_HANDLE>(static_cast<uintptr_t>(ch.handle)) : nullptr;
    return c.finish(FT_OK);
}

FT_STATUS FT_API FT_ListDevices(void* pArg1, void* pArg2, uint32_t Flags) {
    Call c(ep_ListDevices);
    // With FT_LIST_BY_INDEX, pArg1 carries the index as its pointer value.
    if (Flags & FT_LIST_BY_INDEX) c.arg("index", reinterpret_cast<uintptr_t>(pArg1));
    c.hex("flags", Flags);
    if (c.faulted()) return c.fault();
    Library& l = c.library();
    std::vector<size_t> chips = present(l);
    // The count uses the chips present now, not the snapshot.
    if (Flags & FT_LIST_NUMBER_ONLY) {
        if (!pArg1) return c.finish(FT_INVALID_PARAMETER);
        *static_cast<uint32_t*>(pArg1) = static_cast<uint32_t>(chips.size());
        return c.finish(FT_OK);
    }
    if (!(Flags & (FT_LIST_BY_INDEX | FT_LIST_ALL))) return c.finish(FT_INVALID_PARAMETER);
    if (Flags & FT_OPEN_BY_LOCATION) return c.finish(FT_NOT_SUPPORTED);
    bool by_serial = Flags & FT_OPEN_BY_SERIAL_NUMBER, by_description = Flags & FT_OPEN_BY_DESCRIPTION;
    // Exactly one of serial and description must be asked for.
    if (by_serial == by_description) return c.finish(FT_INVALID_PARAMETER);
    auto put = [&](void* dest, const Chip& ch) {
        if (by_serial)
            put_field(dest, serial_size, ch.serial);
        else
            put_field(dest, description_size, ch.description);
    };
    if (Flags & FT_LIST_BY_INDEX) {
        auto index = reinterpret_cast<uintptr_t>(pArg1);
        if (!pArg2) return c.finish(FT_INVALID_PARAMETER);
        if (index >= chips.size()) return c.finish(FT_DEVICE_NOT_FOUND);
        put(pArg2, l.chips[chips[index]]);
        return c.finish(FT_OK);
    }
    if (!pArg1 || !pArg2) return c.finish(FT_INVALID_PARAMETER);
    char** buffers = static_cast<char**>(pArg1);
    // Stops at the first null buffer; pArg2 still gets the number of present chips.
    for (size_t i = 0; i < chips.size() && buffers[i]; ++i)
        put(buffers[i], l.chips[chips[i]]);
    *static_cast<uint32_t*>(pArg2) = static_cast<uint32_t>(chips.size());
    return c.finish(FT_OK);
}

FT_STATUS FT_API FT_Open(int deviceNumber, FT_HANDLE* pHandle) {
    Call c(ep_Open);
    c.arg("index", std::to_string(deviceNumber));
    if (c.faulted()) return c.fault();
    if (!pHandle) return c.finish(FT_INVALID_PARAMETER);
    Library& l = c.library();
    std::vector<size_t> chips = present(l);
    // The index counts only chips not gone.
    if (deviceNumber < 0 || static_cast<size_t>(deviceNumber) >= chips.size())
        return c.finish(FT_DEVICE_NOT_FOUND);
    return c.finish(open_chip(l, l.chips[chips[deviceNumber]], pHandle));
}

FT_STATUS FT_API FT_OpenEx(void* pArg1, uint32_t Flags, FT_HANDLE* pHandle) {
    Call c(ep_OpenEx);
    const OpenTarget target = open_target(pArg1, Flags);
    // Logs the target, or the raw flags when there is none.
    if (!log_target(c, target)) c.hex("flags", Flags);
    if (c.faulted()) return c.fault();
    // Unknown flags or a null text leave target.named false.
    if (!pHandle || !target.named) return c.finish(FT_INVALID_PARAMETER);
    Chip* ch = find_chip(c.library(), target);
    return c.finish(ch ? open_chip(c.library(), *ch, pHandle) : FT_DEVICE_NOT_FOUND);
}

FT_STATUS FT_API FT_Close(FT_HANDLE ftHandle) {
    Call c(ep_Close);
    c.handle(ftHandle);
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    // A gone chip can still be closed: only an unknown handle fails.
    if (c.chip(ftHandle, ch) == FT_INVALID_HANDLE) return c.finish(FT_INVALID_HANDLE);
    close_chip(*ch);
    return c.finish(FT_OK);
}

FT_STATUS FT_API FT_Write(FT_HANDLE ftHandle, void* lpBuffer, uint32_t dwBytesToWrite,
                          uint32_t* lpBytesWritten) {
    Call c(ep_Write);
    c.handle(ftHandle).arg("n", dwBytesToWrite);
    const auto* data = static_cast<const uint8_t*>(lpBuffer);
    // Only for the log: a long stream's writes are megabytes of hex.
    if (c.library().log.enabled())
        c.arg("data", data ? vchip::hex_bytes(data, dwBytesToWrite) : std::string());
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    // Relies on FT_OK being 0: any other status, including FT_IO_ERROR for a gone chip, ends the
    // call.
    if (FT_STATUS st = c.chip(ftHandle, ch)) return c.finish(st);
    // A null buffer is allowed when there are 0 bytes.
    if (!lpBytesWritten || (!data && dwBytesToWrite)) return c.finish(FT_INVALID_PARAMETER);
    Library& l = c.library();
    const int64_t until =
        vchip::accept_write(l.s.timing, l.s.unplug_after, *ch, c.time(), data, dwBytesToWrite);
    *lpBytesWritten = dwBytesToWrite;
    // The result is logged before the wait, so the log keeps call order.
    FT_STATUS st = c.finish(FT_OK);
    // The lock is released before waiting, so other calls run while this write blocks.
    c.unlock();
    if (until > 0) vchip::wait_until(until);
    return st;
}

FT_STATUS FT_API FT_Read(FT_HANDLE ftHandle, void* lpBuffer, uint32_t dwBytesToRead,
                         uint32_t* lpBytesReturned) {
    Call c(ep_Read);
    c.handle(ftHandle).arg("n", dwBytesToRead);
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    if (FT_STATUS st = c.chip(ftHandle, ch)) return c.finish(st);
    if (!lpBytesReturned || (!lpBuffer && dwBytesToRead)) return c.finish(FT_INVALID_PARAMETER);
    // Outside bit-bang mode nothing is ever received.
    if (ch->mode != FT_BITMODE_ASYNC_BITBANG) {
        *lpBytesReturned = 0;
        return c.finish(FT_OK);
    }
    vchip::advance(*ch, c.time());
    // Each byte returned is the current pin level, after advancing to the call's time. The call
    // never waits.
    if (dwBytesToRead) std::memset(lpBuffer, ch->level, dwBytesToRead);
    *lpBytesReturned = dwBytesToRead;
    return c.finish(FT_OK);
}

FT_STATUS FT_API FT_ResetDevice(FT_HANDLE ftHandle) {
    Call c(ep_ResetDevice);
    c.handle(ftHandle);
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    // Only checks the handle; the queue is left as it is.
    return c.finish(c.chip(ftHandle, ch));
}

FT_STATUS FT_API FT_Purge(FT_HANDLE ftHandle, uint32_t Mask) {
    Call c(ep_Purge);
    c.handle(ftHandle).arg("mask", Mask);
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    // Only checks the handle; nothing is purged.
    return c.finish(c.chip(ftHandle, ch));
}

FT_STATUS FT_API FT_SetTimeouts(FT_HANDLE ftHandle, uint32_t ReadTimeout, uint32_t WriteTimeout) {
    Call c(ep_SetTimeouts);
    c.handle(ftHandle).arg("read", ReadTimeout).arg("write", WriteTimeout);
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    return c.finish(c.chip(ftHandle, ch)); // nothing here ever waits for data
}

FT_STATUS FT_API FT_GetQueueStatus(FT_HANDLE ftHandle, uint32_t* dwRxBytes) {
    Call c(ep_GetQueueStatus);
    c.handle(ftHandle);
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    if (FT_STATUS st = c.chip(ftHandle, ch)) return c.finish(st);
    if (!dwRxBytes) return c.finish(FT_INVALID_PARAMETER);
    *dwRxBytes = 0;
    return c.finish(FT_OK);
}

FT_STATUS FT_API FT_GetStatus(FT_HANDLE ftHandle, uint32_t* dwRxBytes, uint32_t* dwTxBytes,
                              uint32_t* dwEventDWord) {
    Call c(ep_GetStatus);
    c.handle(ftHandle);
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    if (FT_STATUS st = c.chip(ftHandle, ch)) return c.finish(st);
    if (!dwRxBytes || !dwTxBytes || !dwEventDWord) return c.finish(FT_INVALID_PARAMETER);
    vchip::advance(*ch, c.time());
    *dwRxBytes = 0;
    *dwTxBytes = vchip::bytes_pending(*ch);
    *dwEventDWord = 0;
    return c.finish(FT_OK);
}

FT_STATUS FT_API FT_SetLatencyTimer(FT_HANDLE ftHandle, uint8_t ucLatency) {
    Call c(ep_SetLatencyTimer);
    c.handle(ftHandle).arg("latency", ucLatency);
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    if (FT_STATUS st = c.chip(ftHandle, ch)) return c.finish(st);
    // Values below 2 are rejected. The value is only stored, for FT_GetLatencyTimer.
    if (ucLatency < 2) return c.finish(FT_INVALID_PARAMETER);
    ch->latency = ucLatency;
    return c.finish(FT_OK);
}

FT_STATUS FT_API FT_GetLatencyTimer(FT_HANDLE ftHandle, uint8_t* pucLatency) {
    Call c(ep_GetLatencyTimer);
    c.handle(ftHandle);
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    if (FT_STATUS st = c.chip(ftHandle, ch)) return c.finish(st);
    if (!pucLatency) return c.finish(FT_INVALID_PARAMETER);
    *pucLatency = ch->latency;
    return c.finish(FT_OK);
}

FT_STATUS FT_API FT_GetDeviceInfo(FT_HANDLE ftHandle, FT_DEVICE* lpftDevice, uint32_t* lpdwID,
                                  char* SerialNumber, char* Description, void* /*Dummy*/) {
    Call c(ep_GetDeviceInfo);
    c.handle(ftHandle);
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    if (FT_STATUS st = c.chip(ftHandle, ch)) return c.finish(st);
    if (!lpftDevice || !lpdwID || !SerialNumber || !Description) return c.finish(FT_INVALID_PARAMETER);
    *lpftDevice = FT_DEVICE_232R;
    *lpdwID = chip_id;
    put_field(SerialNumber, serial_size, ch->serial);
    put_field(Description, description_size, ch->description);
    return c.finish(FT_OK);
}

FT_STATUS FT_API FT_SetBitMode(FT_HANDLE ftHandle, uint8_t ucMask, uint8_t ucEnable) {
    Call c(ep_SetBitMode);
    char mask[8];
    // Logs the mask as two hex digits.
    std::snprintf(mask, sizeof mask, "0x%02X", ucMask);
    c.handle(ftHandle).arg("mask", mask).arg("mode", ucEnable);
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    if (FT_STATUS st = c.chip(ftHandle, ch)) return c.finish(st);
    if (ucEnable == 0x04 || ucEnable == 0x20)
        return c.finish(FT_NOT_SUPPORTED); // synchronous and CBUS bit-bang
    if (ucEnable != FT_BITMODE_RESET && ucEnable != FT_BITMODE_ASYNC_BITBANG)
        return c.finish(FT_INVALID_PARAMETER);
    vchip::set_bit_mode(*ch, c.time(), ucMask, ucEnable);
    return c.finish(FT_OK);
}

FT_STATUS FT_API FT_GetBitMode(FT_HANDLE ftHandle, uint8_t* pucMode) {
    Call c(ep_GetBitMode);
    c.handle(ftHandle);
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    if (FT_STATUS st = c.chip(ftHandle, ch)) return c.finish(st);
    if (!pucMode) return c.finish(FT_INVALID_PARAMETER);
    // Returns the pin levels at the call's time, not the mode.
    vchip::advance(*ch, c.time());
    *pucMode = ch->level;
    return c.finish(FT_OK);
}

FT_STATUS FT_API FT_SetBaudRate(FT_HANDLE ftHandle, uint32_t BaudRate) {
    Call c(ep_SetBaudRate);
    c.handle(ftHandle).arg("baud", BaudRate);
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    if (FT_STATUS st = c.chip(ftHandle, ch)) return c.finish(st);
    vchip::BaudChoice choice = vchip::choose_divisor(BaudRate);
    if (!choice.ok) return c.finish(FT_INVALID_BAUD_RATE);
    // Stores the rate the divisor really gives, and schedule_write's byte period follows from it.
    // A rejected rate leaves the old rate in place.
    ch->baud = choice.actual;
    return c.finish(FT_OK);
}

// Not simulated: they say so instead of pretending.
#define VCHIP_UNSUPPORTED(name, params, ...)                                                                 \
    FT_STATUS FT_API FT_##name params {                                                                      \
        Call c(ep_##name);                                                                                   \
        c.handle(ftHandle);                                                                                  \
        if (c.faulted()) return c.fault();                                                                   \
        return c.finish(FT_NOT_SUPPORTED);                                                                   \
    }

// These entry points do not check the handle, so any handle gets FT_NOT_SUPPORTED. Call counting
// and fault rules still apply to them.
VCHIP_UNSUPPORTED(SetDtr, (FT_HANDLE ftHandle))
VCHIP_UNSUPPORTED(ClrDtr, (FT_HANDLE ftHandle))
VCHIP_UNSUPPORTED(SetRts, (FT_HANDLE ftHandle))
VCHIP_UNSUPPORTED(ClrRts, (FT_HANDLE ftHandle))
VCHIP_UNSUPPORTED(GetModemStatus, (FT_HANDLE ftHandle, uint32_t*))
VCHIP_UNSUPPORTED(SetChars, (FT_HANDLE ftHandle, uint8_t, uint8_t, uint8_t, uint8_t))
VCHIP_UNSUPPORTED(SetDataCharacteristics, (FT_HANDLE ftHandle, uint8_t, uint8_t, uint8_t))
VCHIP_UNSUPPORTED(SetFlowControl, (FT_HANDLE ftHandle, uint16_t, uint8_t, uint8_t))
VCHIP_UNSUPPORTED(SetBreakOn, (FT_HANDLE ftHandle))
VCHIP_UNSUPPORTED(SetBreakOff, (FT_HANDLE ftHandle))
VCHIP_UNSUPPORTED(ResetPort, (FT_HANDLE ftHandle))
VCHIP_UNSUPPORTED(EE_UASize, (FT_HANDLE ftHandle, uint32_t*))
VCHIP_UNSUPPORTED(EE_UARead, (FT_HANDLE ftHandle, uint8_t*, uint32_t, uint32_t*))
VCHIP_UNSUPPORTED(EE_UAWrite, (FT_HANDLE ftHandle, uint8_t*, uint32_t))
VCHIP_UNSUPPORTED(SetEventNotification, (FT_HANDLE ftHandle, uint32_t, void*))
VCHIP_UNSUPPORTED(GetEventStatus, (FT_HANDLE ftHandle, uint32_t*))

void VChip_Reload() {
    Library& l = lib();
    // Takes the lock directly rather than through Call, so a reload is neither counted nor logged.
    // It invalidates every open handle.
    std::lock_guard<std::mutex> lock(l.m);
    load(l);
}

} // extern "C"
