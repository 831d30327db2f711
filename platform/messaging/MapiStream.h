// IStream: the byte stream of one large property (a message body, an
// attachment's data), as IMAPIProp::OpenProperty hands it out.
//
// A stream reads the property as it was when the stream was opened. A stream
// opened with MAPI_MODIFY writes through: every Write is committed to the
// store at once, and the property then holds exactly the bytes written up to
// the end of the last write (a body or attachment is written whole, so a
// shorter new text never keeps the tail of an older one).
// Failure injection names: "IStream::Read", "IStream::Write", "IStream::Seek",
// "IStream::SetSize", "IStream::Stat".
#pragma once

#include <cstdint>

#include "platform/base/Com.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

struct ULARGE_INTEGER {
    std::uint64_t QuadPart = 0;
};
struct LARGE_INTEGER {
    std::int64_t QuadPart = 0;
};

inline constexpr DWORD STGTY_STREAM = 2;

// What Stat reports. With STATFLAG_NONAME pwcsName stays null; the platform
// never gives a name.
struct STATSTG {
    char16_t* pwcsName = nullptr;
    DWORD type = STGTY_STREAM;
    ULARGE_INTEGER cbSize;
};

inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;

class IStream : public IUnknown {
public:
    static constexpr IID kIid = {0x9E1D0003, 0x4D51, 0x4C6D,
                                 {0x8A, 0x10, 0x51, 0x4D, 0x41, 0x50, 0x49, 0x03}};

    // Reads up to `size` bytes from the current position into `buffer`;
    // *read (may be null) gets the count, which is smaller only at the end.
    virtual HRESULT Read(void* buffer, ULONG size, ULONG* read) = 0;
    // Writes `size` bytes at the current position and commits them.
    // STG_E_ACCESSDENIED on a stream opened without MAPI_MODIFY.
    virtual HRESULT Write(const void* data, ULONG size, ULONG* written) = 0;
    // Moves the position; *newPosition (may be null) gets it.
    virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) = 0;
    // Cuts or extends (with zero bytes) the stream and commits it.
    virtual HRESULT SetSize(ULARGE_INTEGER size) = 0;
    // Nothing to do: writes are committed when they are made.
    virtual HRESULT Commit(DWORD flags) = 0;
    // The stream's size in cbSize.
    virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
};

#pragma GCC visibility pop
