// The 36 D2XX entry points of the bridge library: the eight the program calls
// go to the helper, the others answer FT_NOT_SUPPORTED without a round trip.
#include "bridge/client.h"

#if defined(_WIN32)
// Marks the entry points for export from the DLL; the branch below gives them default visibility
// in a shared object.
#define BRIDGE_EXPORT __declspec(dllexport)
#else
#define BRIDGE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// Declares every entry point listed by D2XX_ENTRY_POINTS with the export attribute. Two extern "C"
// functions of one name cannot differ in type, so each definition below must match its listed
// parameters or the build fails.
#define BRIDGE_DECLARE(name, params) BRIDGE_EXPORT FT_STATUS FT_API FT_##name params;
D2XX_ENTRY_POINTS(BRIDGE_DECLARE)
#undef BRIDGE_DECLARE

FT_STATUS FT_API FT_CreateDeviceInfoList(uint32_t* lpdwNumDevs) {
    // Each of the eight carried calls forwards to the one shared Client, which checks the pointers
    // and holds its lock.
    return bridge::client().create_device_info_list(lpdwNumDevs);
}

FT_STATUS FT_API FT_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE* pDest, uint32_t* lpdwNumDevs) {
    return bridge::client().get_device_info_list(pDest, lpdwNumDevs);
}

// deviceNumber goes to the helper unchanged, negative values included.
FT_STATUS FT_API FT_Open(int deviceNumber, FT_HANDLE* pHandle) {
    return bridge::client().open(deviceNumber, pHandle);
}

FT_STATUS FT_API FT_SetBitMode(FT_HANDLE ftHandle, uint8_t ucMask, uint8_t ucEnable) {
    return bridge::client().set_bit_mode(ftHandle, ucMask, ucEnable);
}

FT_STATUS FT_API FT_SetBaudRate(FT_HANDLE ftHandle, uint32_t BaudRate) {
    return bridge::client().set_baud_rate(ftHandle, BaudRate);
}

// lpBuffer is non-const to match the D2XX signature, and the client takes it as const void*.
FT_STATUS FT_API FT_Write(FT_HANDLE ftHandle, void* lpBuffer, uint32_t dwBytesToWrite,
                          uint32_t* lpBytesWritten) {
    return bridge::client().write(ftHandle, lpBuffer, dwBytesToWrite, lpBytesWritten);
}

FT_STATUS FT_API FT_Read(FT_HANDLE ftHandle, void* lpBuffer, uint32_t dwBytesToRead,
                         uint32_t* lpBytesReturned) {
    return bridge::client().read(ftHandle, lpBuffer, dwBytesToRead, lpBytesReturned);
}

// Returns FT_OK for a handle whose connection is already gone.
FT_STATUS FT_API FT_Close(FT_HANDLE ftHandle) {
    return bridge::client().close(ftHandle);
}

// Defines a stub that ignores its unnamed parameters and answers FT_NOT_SUPPORTED without touching
// the client or its connection.
#define BRIDGE_NOT_CARRIED(name, params)                                                                     \
    FT_STATUS FT_API FT_##name params {                                                                      \
        return FT_NOT_SUPPORTED;                                                                             \
    }
// These parameter lists must agree with D2XX_ENTRY_POINTS, or each stub clashes with its
// declaration above.
BRIDGE_NOT_CARRIED(GetDeviceInfoDetail,
                   (uint32_t, uint32_t*, uint32_t*, uint32_t*, uint32_t*, void*, void*, FT_HANDLE*))
BRIDGE_NOT_CARRIED(ListDevices, (void*, void*, uint32_t))
BRIDGE_NOT_CARRIED(OpenEx, (void*, uint32_t, FT_HANDLE*))
BRIDGE_NOT_CARRIED(ResetDevice, (FT_HANDLE))
BRIDGE_NOT_CARRIED(Purge, (FT_HANDLE, uint32_t))
BRIDGE_NOT_CARRIED(SetTimeouts, (FT_HANDLE, uint32_t, uint32_t))
BRIDGE_NOT_CARRIED(GetQueueStatus, (FT_HANDLE, uint32_t*))
BRIDGE_NOT_CARRIED(SetDtr, (FT_HANDLE))
BRIDGE_NOT_CARRIED(ClrDtr, (FT_HANDLE))
BRIDGE_NOT_CARRIED(SetRts, (FT_HANDLE))
BRIDGE_NOT_CARRIED(ClrRts, (FT_HANDLE))
BRIDGE_NOT_CARRIED(GetModemStatus, (FT_HANDLE, uint32_t*))
BRIDGE_NOT_CARRIED(SetChars, (FT_HANDLE, uint8_t, uint8_t, uint8_t, uint8_t))
BRIDGE_NOT_CARRIED(SetLatencyTimer, (FT_HANDLE, uint8_t))
BRIDGE_NOT_CARRIED(GetLatencyTimer, (FT_HANDLE, uint8_t*))
BRIDGE_NOT_CARRIED(SetDataCharacteristics, (FT_HANDLE, uint8_t, uint8_t, uint8_t))
BRIDGE_NOT_CARRIED(SetFlowControl, (FT_HANDLE, uint16_t, uint8_t, uint8_t))
BRIDGE_NOT_CARRIED(SetBreakOn, (FT_HANDLE))
BRIDGE_NOT_CARRIED(SetBreakOff, (FT_HANDLE))
BRIDGE_NOT_CARRIED(ResetPort, (FT_HANDLE))
BRIDGE_NOT_CARRIED(GetDeviceInfo, (FT_HANDLE, FT_DEVICE*, uint32_t*, char*, char*, void*))
BRIDGE_NOT_CARRIED(EE_UASize, (FT_HANDLE, uint32_t*))
BRIDGE_NOT_CARRIED(EE_UARead, (FT_HANDLE, uint8_t*, uint32_t, uint32_t*))
BRIDGE_NOT_CARRIED(EE_UAWrite, (FT_HANDLE, uint8_t*, uint32_t))
BRIDGE_NOT_CARRIED(GetBitMode, (FT_HANDLE, uint8_t*))
BRIDGE_NOT_CARRIED(SetEventNotification, (FT_HANDLE, uint32_t, void*))
BRIDGE_NOT_CARRIED(GetStatus, (FT_HANDLE, uint32_t*, uint32_t*, uint32_t*))
BRIDGE_NOT_CARRIED(GetEventStatus, (FT_HANDLE, uint32_t*))
#undef BRIDGE_NOT_CARRIED

} // extern "C"
