// Declarations of FTDI's D2XX programming interface, as its programmer's guide
// documents them: the types, the status values and the 36 entry points the
// program binds. Shared by the binding and by the virtual chip.
#pragma once
#include <cstdint>

#if defined(_WIN32)
#define FT_API __stdcall
#else
#define FT_API
#endif

typedef void* FT_HANDLE;
typedef uint32_t FT_STATUS; // ULONG
typedef uint32_t FT_DEVICE; // ULONG

enum : FT_STATUS {
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_INSUFFICIENT_RESOURCES = 5,
    FT_INVALID_PARAMETER = 6,
    FT_INVALID_BAUD_RATE = 7,
    FT_DEVICE_NOT_OPENED_FOR_ERASE = 8,
    FT_DEVICE_NOT_OPENED_FOR_WRITE = 9,
    FT_FAILED_TO_WRITE_DEVICE = 10,
    FT_EEPROM_READ_FAILED = 11,
    FT_EEPROM_WRITE_FAILED = 12,
    FT_EEPROM_ERASE_FAILED = 13,
    FT_EEPROM_NOT_PRESENT = 14,
    FT_EEPROM_NOT_PROGRAMMED = 15,
    FT_INVALID_ARGS = 16,
    FT_NOT_SUPPORTED = 17,
    FT_OTHER_ERROR = 18,
    FT_DEVICE_LIST_NOT_READY = 19,
};

enum : FT_DEVICE {
    FT_DEVICE_BM = 0,
    FT_DEVICE_AM = 1,
    FT_DEVICE_100AX = 2,
    FT_DEVICE_UNKNOWN = 3,
    FT_DEVICE_2232C = 4,
    FT_DEVICE_232R = 5, // FT232R and FT245R
};

// FT_SetBitMode modes.
enum : uint8_t { FT_BITMODE_RESET = 0x00, FT_BITMODE_ASYNC_BITBANG = 0x01 };

// Flags of a device list node.
enum : uint32_t { FT_FLAGS_OPENED = 1, FT_FLAGS_HISPEED = 2 };

// FT_ListDevices and FT_OpenEx flags.
enum : uint32_t {
    FT_LIST_NUMBER_ONLY = 0x80000000,
    FT_LIST_BY_INDEX = 0x40000000,
    FT_LIST_ALL = 0x20000000,
    FT_OPEN_BY_SERIAL_NUMBER = 1,
    FT_OPEN_BY_DESCRIPTION = 2,
    FT_OPEN_BY_LOCATION = 4,
};

typedef struct _ft_device_list_info_node {
    uint32_t Flags;
    uint32_t Type;
    uint32_t ID;
    uint32_t LocId;
    char SerialNumber[16];
    char Description[64];
    FT_HANDLE ftHandle;
} FT_DEVICE_LIST_INFO_NODE;

// X(name without FT_, parameter list) for the 36 entry points, in the order the
// program binds them. Every one returns FT_STATUS.
#define D2XX_ENTRY_POINTS(X)                                                                                 \
    X(GetDeviceInfoList, (FT_DEVICE_LIST_INFO_NODE * pDest, uint32_t * lpdwNumDevs))                         \
    X(GetDeviceInfoDetail,                                                                                   \
      (uint32_t dwIndex, uint32_t * lpdwFlags, uint32_t * lpdwType, uint32_t * lpdwID, uint32_t * lpdwLocId, \
       void* lpSerialNumber, void* lpDescription, FT_HANDLE* pftHandle))                                     \
    X(CreateDeviceInfoList, (uint32_t * lpdwNumDevs))                                                        \
    X(ListDevices, (void* pArg1, void* pArg2, uint32_t Flags))                                               \
    X(Write, (FT_HANDLE ftHandle, void* lpBuffer, uint32_t dwBytesToWrite, uint32_t* lpBytesWritten))        \
    X(Read, (FT_HANDLE ftHandle, void* lpBuffer, uint32_t dwBytesToRead, uint32_t* lpBytesReturned))         \
    X(Open, (int deviceNumber, FT_HANDLE* pHandle))                                                          \
    X(OpenEx, (void* pArg1, uint32_t Flags, FT_HANDLE* pHandle))                                             \
    X(Close, (FT_HANDLE ftHandle))                                                                           \
    X(ResetDevice, (FT_HANDLE ftHandle))                                                                     \
    X(Purge, (FT_HANDLE ftHandle, uint32_t Mask))                                                            \
    X(SetTimeouts, (FT_HANDLE ftHandle, uint32_t ReadTimeout, uint32_t WriteTimeout))                        \
    X(GetQueueStatus, (FT_HANDLE ftHandle, uint32_t * dwRxBytes))                                            \
    X(SetDtr, (FT_HANDLE ftHandle))                                                                          \
    X(ClrDtr, (FT_HANDLE ftHandle))                                                                          \
    X(SetRts, (FT_HANDLE ftHandle))                                                                          \
    X(ClrRts, (FT_HANDLE ftHandle))                                                                          \
    X(GetModemStatus, (FT_HANDLE ftHandle, uint32_t * pModemStatus))                                         \
    X(SetChars, (FT_HANDLE ftHandle, uint8_t EventChar, uint8_t EventCharEnabled, uint8_t ErrorChar,         \
                 uint8_t ErrorCharEnabled))                                                                  \
    X(SetLatencyTimer, (FT_HANDLE ftHandle, uint8_t ucLatency))                                              \
    X(GetLatencyTimer, (FT_HANDLE ftHandle, uint8_t * pucLatency))                                           \
    X(SetDataCharacteristics, (FT_HANDLE ftHandle, uint8_t WordLength, uint8_t StopBits, uint8_t Parity))    \
    X(SetFlowControl, (FT_HANDLE ftHandle, uint16_t FlowControl, uint8_t XonChar, uint8_t XoffChar))         \
    X(SetBreakOn, (FT_HANDLE ftHandle))                                                                      \
    X(SetBreakOff, (FT_HANDLE ftHandle))                                                                     \
    X(ResetPort, (FT_HANDLE ftHandle))                                                                       \
    X(GetDeviceInfo, (FT_HANDLE ftHandle, FT_DEVICE * lpftDevice, uint32_t * lpdwID, char* SerialNumber,     \
                      char* Description, void* Dummy))                                                       \
    X(EE_UASize, (FT_HANDLE ftHandle, uint32_t * lpdwSize))                                                  \
    X(EE_UARead, (FT_HANDLE ftHandle, uint8_t * pucData, uint32_t dwDataLen, uint32_t * lpdwBytesRead))      \
    X(EE_UAWrite, (FT_HANDLE ftHandle, uint8_t * pucData, uint32_t dwDataLen))                               \
    X(SetBitMode, (FT_HANDLE ftHandle, uint8_t ucMask, uint8_t ucEnable))                                    \
    X(GetBitMode, (FT_HANDLE ftHandle, uint8_t * pucMode))                                                   \
    X(SetEventNotification, (FT_HANDLE ftHandle, uint32_t Mask, void* Param))                                \
    X(GetStatus, (FT_HANDLE ftHandle, uint32_t * dwRxBytes, uint32_t * dwTxBytes, uint32_t * dwEventDWord))  \
    X(GetEventStatus, (FT_HANDLE ftHandle, uint32_t * dwEventDWord))                                         \
    X(SetBaudRate, (FT_HANDLE ftHandle, uint32_t BaudRate))

// Pointer types: PFN_FT_Open and so on.
#define D2XX_DECLARE_POINTER_TYPE(name, params) typedef FT_STATUS(FT_API* PFN_FT_##name) params;
D2XX_ENTRY_POINTS(D2XX_DECLARE_POINTER_TYPE)
#undef D2XX_DECLARE_POINTER_TYPE

// The Win32-style entry points, for overlapped writes: a chip opened with
// FT_FILE_FLAG_OVERLAPPED takes further writes while earlier ones are still
// going out, so the driver always holds the next bytes. Optional: a library
// without them still drives the chip with FT_Write.
typedef int32_t FT_BOOL; // Win32 BOOL

// Plain constants: they combine with the FT_OPEN_BY_ flags.
inline constexpr uint32_t FT_GENERIC_READ = 0x80000000, FT_GENERIC_WRITE = 0x40000000, FT_OPEN_EXISTING = 3,
                          FT_FILE_ATTRIBUTE_NORMAL = 0x80, FT_FILE_FLAG_OVERLAPPED = 0x40000000;

// FT_W32_GetLastError values (Win32 error codes).
inline constexpr uint32_t FT_ERROR_SUCCESS = 0, FT_ERROR_INVALID_HANDLE = 6, FT_ERROR_GEN_FAILURE = 31,
                          FT_ERROR_INVALID_PARAMETER = 87, FT_ERROR_IO_INCOMPLETE = 996,
                          FT_ERROR_IO_PENDING = 997;

// The layout of Win32's OVERLAPPED.
typedef struct _ft_overlapped {
    uintptr_t Internal;     // status: pending while the request runs
    uintptr_t InternalHigh; // bytes transferred
    uint32_t Offset;
    uint32_t OffsetHigh;
    void* hEvent; // a Win32 event on Windows, set when the request ends
} FT_OVERLAPPED;

inline const FT_HANDLE FT_INVALID_HANDLE_VALUE = reinterpret_cast<FT_HANDLE>(intptr_t{-1});

typedef FT_HANDLE(FT_API* PFN_FT_W32_CreateFile)(const char* lpszName, uint32_t dwAccess,
                                                 uint32_t dwShareMode, void* lpSecurityAttributes,
                                                 uint32_t dwCreate, uint32_t dwAttrsAndFlags,
                                                 void* hTemplate);
typedef FT_BOOL(FT_API* PFN_FT_W32_CloseHandle)(FT_HANDLE ftHandle);
typedef FT_BOOL(FT_API* PFN_FT_W32_WriteFile)(FT_HANDLE ftHandle, void* lpBuffer, uint32_t nBufferSize,
                                              uint32_t* lpBytesWritten, FT_OVERLAPPED* lpOverlapped);
typedef FT_BOOL(FT_API* PFN_FT_W32_GetOverlappedResult)(FT_HANDLE ftHandle, FT_OVERLAPPED* lpOverlapped,
                                                        uint32_t* lpdwBytesTransferred, FT_BOOL bWait);
typedef uint32_t(FT_API* PFN_FT_W32_GetLastError)(FT_HANDLE ftHandle);

// X(name without FT_) for the optional Win32-style entry points.
#define D2XX_W32_ENTRY_POINTS(X)                                                                             \
    X(W32_CreateFile) X(W32_CloseHandle) X(W32_WriteFile) X(W32_GetOverlappedResult) X(W32_GetLastError)
