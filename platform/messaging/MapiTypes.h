// Shared types of the phone's messaging interface: property tags and types,
// property values and rows, entry-id lists, address lists, object types,
// flags, result codes, and the buffers that the calls hand out.
//
// Memory: every array of values or rows that a call returns is one buffer
// owned by the caller. Values (SPropValue arrays) are freed with
// MAPIFreeBuffer, which also frees every text and byte string they point to;
// row sets are freed with FreeProws, which frees each row's values and the
// set. MapiBuffer and RowSet hold them RAII-style.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/base/WinTypes.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

using SCODE = HRESULT;
using ULONG_PTR = std::uintptr_t;

// ---- Property types and tags --------------------------------------------

inline constexpr ULONG PT_UNSPECIFIED = 0x0000;
inline constexpr ULONG PT_NULL = 0x0001;
inline constexpr ULONG PT_I2 = 0x0002;
inline constexpr ULONG PT_LONG = 0x0003;
inline constexpr ULONG PT_ERROR = 0x000A;
inline constexpr ULONG PT_BOOLEAN = 0x000B;
inline constexpr ULONG PT_OBJECT = 0x000D;
inline constexpr ULONG PT_I8 = 0x0014;
inline constexpr ULONG PT_UNICODE = 0x001F;
inline constexpr ULONG PT_SYSTIME = 0x0040;
inline constexpr ULONG PT_BINARY = 0x0102;

constexpr ULONG PROP_TAG(ULONG type, ULONG id) { return (id << 16) | type; }
constexpr ULONG PROP_TYPE(ULONG tag) { return tag & 0xFFFF; }
constexpr ULONG PROP_ID(ULONG tag) { return tag >> 16; }
constexpr ULONG CHANGE_PROP_TYPE(ULONG tag, ULONG type) { return (tag & 0xFFFF0000u) | type; }

inline constexpr ULONG PR_NULL = PROP_TAG(PT_NULL, 0);

inline constexpr ULONG PR_CONTENT_LENGTH = 0x00090003;
inline constexpr ULONG PR_MESSAGE_CLASS = 0x001A001F;
inline constexpr ULONG PR_SUBJECT = 0x0037001F;
inline constexpr ULONG PR_SUBJECT_PREFIX = 0x003D001F;
inline constexpr ULONG PR_SENDER_NAME = 0x0C1A001F;
inline constexpr ULONG PR_SENDER_EMAIL_ADDRESS = 0x0C1F001F;
inline constexpr ULONG PR_RECIPIENT_TYPE = 0x0C150003;
inline constexpr ULONG PR_MESSAGE_DELIVERY_TIME = 0x0E060040;
inline constexpr ULONG PR_MESSAGE_FLAGS = 0x0E070003;
inline constexpr ULONG PR_MESSAGE_SIZE = 0x0E080003;
inline constexpr ULONG PR_PARENT_ENTRYID = 0x0E090102;
inline constexpr ULONG PR_MESSAGE_RECIPIENTS = 0x0E12000D;
inline constexpr ULONG PR_MESSAGE_ATTACHMENTS = 0x0E13000D;
inline constexpr ULONG PR_MSG_STATUS = 0x0E170003;
inline constexpr ULONG PR_HASATTACH = 0x0E1B000B;
inline constexpr ULONG PR_ATTACH_SIZE = 0x0E200003;
inline constexpr ULONG PR_ATTACH_NUM = 0x0E210003;
inline constexpr ULONG PR_ENTRYID = 0x0FFF0102;
inline constexpr ULONG PR_OBJECT_TYPE = 0x0FFE0003;
inline constexpr ULONG PR_BODY_W = 0x1000001F;
inline constexpr ULONG PR_ROWID = 0x30000003;
inline constexpr ULONG PR_DISPLAY_NAME = 0x3001001F;
inline constexpr ULONG PR_ADDRTYPE = 0x3002001F;
inline constexpr ULONG PR_EMAIL_ADDRESS = 0x3003001F;
inline constexpr ULONG PR_LAST_MODIFICATION_TIME = 0x30080040;
inline constexpr ULONG PR_CONTENT_COUNT = 0x36020003;
inline constexpr ULONG PR_SUBFOLDERS = 0x360A000B;
inline constexpr ULONG PR_ATTACH_DATA_BIN = 0x37010102;
inline constexpr ULONG PR_ATTACH_FILENAME = 0x3704001F;
inline constexpr ULONG PR_ATTACH_METHOD = 0x37050003;
inline constexpr ULONG PR_SERVICE_NAME = 0x3D09001F;
inline constexpr ULONG PR_IPM_SUBTREE_ENTRYID = 0x35E00102;
inline constexpr ULONG PR_IPM_OUTBOX_ENTRYID = 0x35E20102;
inline constexpr ULONG PR_IPM_WASTEBASKET_ENTRYID = 0x35E30102;
inline constexpr ULONG PR_IPM_SENTMAIL_ENTRYID = 0x35E40102;
inline constexpr ULONG PR_IPM_DRAFTS_ENTRYID = 0x36D70102;

// ---- Values of some properties --------------------------------------------

inline constexpr ULONG MSGFLAG_READ = 0x0001;
inline constexpr ULONG MSGFLAG_UNSENT = 0x0008;
inline constexpr ULONG MSGFLAG_SUBMIT = 0x0004;
inline constexpr ULONG MSGFLAG_FROMME = 0x0020;

// PR_MSG_STATUS of a text message, as the phone's SMS transport marks it.
inline constexpr ULONG MSGSTATUS_RECTYPE_SMS = 0x40000;

inline constexpr ULONG MAPI_ORIG = 0;
inline constexpr ULONG MAPI_TO = 1;
inline constexpr ULONG MAPI_CC = 2;
inline constexpr ULONG MAPI_BCC = 3;

inline constexpr ULONG ATTACH_BY_VALUE = 1;

// ---- Object types (PR_OBJECT_TYPE, OpenEntry) -----------------------------

inline constexpr ULONG MAPI_STORE = 1;
inline constexpr ULONG MAPI_ADDRBOOK = 2;
inline constexpr ULONG MAPI_FOLDER = 3;
inline constexpr ULONG MAPI_ABCONT = 4;
inline constexpr ULONG MAPI_MESSAGE = 5;
inline constexpr ULONG MAPI_MAILUSER = 6;
inline constexpr ULONG MAPI_ATTACH = 7;

// ---- Flags ----------------------------------------------------------------

inline constexpr ULONG MAPI_UNICODE = 0x80000000u;
inline constexpr ULONG MAPI_MODIFY = 0x00000001;
inline constexpr ULONG MAPI_CREATE = 0x00000002;
inline constexpr ULONG MAPI_DEFERRED_ERRORS = 0x00000008;
inline constexpr ULONG MAPI_BEST_ACCESS = 0x00000010;
inline constexpr ULONG OPEN_IF_EXISTS = 0x00000001;     // CreateFolder
inline constexpr ULONG FOLDER_GENERIC = 1;              // CreateFolder folder type
inline constexpr ULONG MESSAGE_MOVE = 0x00000001;       // CopyMessages
inline constexpr ULONG MODRECIP_ADD = 0x00000002;       // ModifyRecipients
inline constexpr ULONG MODRECIP_MODIFY = 0x00000004;
inline constexpr ULONG MODRECIP_REMOVE = 0x00000008;
inline constexpr ULONG DEL_MESSAGES = 0x00000008;       // DeleteFolder
inline constexpr ULONG DEL_FOLDERS = 0x00000004;
inline constexpr ULONG STATFLAG_NONAME = 1;             // IStream::Stat

// ---- Result codes ---------------------------------------------------------

inline constexpr HRESULT MAPI_E_CALL_FAILED = E_FAIL;
inline constexpr HRESULT MAPI_E_NOT_ENOUGH_MEMORY = E_OUTOFMEMORY;
inline constexpr HRESULT MAPI_E_INVALID_PARAMETER = E_INVALIDARG;
inline constexpr HRESULT MAPI_E_INTERFACE_NOT_SUPPORTED = E_NOINTERFACE;
inline constexpr HRESULT MAPI_E_NO_SUPPORT = static_cast<HRESULT>(0x80040102);
inline constexpr HRESULT MAPI_E_INVALID_ENTRYID = static_cast<HRESULT>(0x80040107);
inline constexpr HRESULT MAPI_E_NOT_FOUND = static_cast<HRESULT>(0x8004010F);
inline constexpr HRESULT MAPI_E_NO_ACCESS = static_cast<HRESULT>(0x80070005);
inline constexpr HRESULT MAPI_E_COLLISION = static_cast<HRESULT>(0x80040604);
inline constexpr HRESULT MAPI_E_LOGON_FAILED = static_cast<HRESULT>(0x80040111);
inline constexpr HRESULT STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005);

// ---- Values, tag lists, rows ----------------------------------------------

// An entry id: an opaque byte string, 16 bytes on the device. Passed as a
// length and a pointer to its first byte.
using ENTRYID = BYTE;

struct SBinary {
    ULONG cb = 0;
    BYTE* lpb = nullptr;
};

// The value of one property. Which member is set follows PROP_TYPE(ulPropTag):
// PT_I2 i, PT_LONG l/ul, PT_BOOLEAN b, PT_SYSTIME ft, PT_UNICODE lpszW
// (zero-terminated), PT_BINARY bin, PT_I8 li, PT_ERROR err (the property is
// missing: MAPI_E_NOT_FOUND), PT_NULL x.
union PropValueUnion {
    PropValueUnion() : bin() {}
    std::int64_t li;
    short i;
    LONG l;
    ULONG ul;
    unsigned short b;
    FILETIME ft;
    char16_t* lpszW;
    SBinary bin;
    SCODE err;
    LONG x;
};

struct SPropValue {
    ULONG ulPropTag = PR_NULL;
    ULONG dwAlignPad = 0;
    PropValueUnion Value;
};

// A list of property tags: `cValues` tags at `aulPropTag`, not owned.
//   const ULONG tags[] = {PR_ENTRYID, PR_DISPLAY_NAME};
//   SPropTagArray columns{2, tags};
struct SPropTagArray {
    ULONG cValues = 0;
    const ULONG* aulPropTag = nullptr;
};

// A problem array of SetProps; the platform never reports problems.
struct SPropProblemArray;

// One row of a table: `cValues` values at `lpProps`, freed with MAPIFreeBuffer.
struct SRow {
    ULONG ulAdrEntryPad = 0;
    ULONG cValues = 0;
    SPropValue* lpProps = nullptr;
};

// The rows that QueryRows returns; free with FreeProws.
struct SRowSet {
    ULONG cRows = 0;
    SRow* aRow = nullptr;
};

// A list of entry ids (CopyMessages, DeleteMessages), not owned.
struct ENTRYLIST {
    ULONG cValues = 0;
    SBinary* lpbin = nullptr;
};

// One recipient for ModifyRecipients: `cValues` values at `rgPropVals`.
struct ADRENTRY {
    ULONG ulReserved1 = 0;
    ULONG cValues = 0;
    SPropValue* rgPropVals = nullptr;
};

struct ADRLIST {
    ULONG cEntries = 0;
    ADRENTRY* aEntries = nullptr;
};

// ---- Buffers --------------------------------------------------------------

// Allocates `size` zeroed bytes as a new buffer owned by the caller.
SCODE MAPIAllocateBuffer(ULONG size, void** buffer);
// Allocates `size` zeroed bytes that are freed together with `parent`.
SCODE MAPIAllocateMore(ULONG size, void* parent, void** buffer);
// Frees a buffer of MAPIAllocateBuffer and everything allocated onto it. Null is ignored.
ULONG MAPIFreeBuffer(void* buffer);
// Frees the values of every row and the row set itself. Null is ignored.
void FreeProws(SRowSet* rows);

struct MapiBufferDeleter {
    void operator()(void* buffer) const { MAPIFreeBuffer(buffer); }
};
struct RowSetDeleter {
    void operator()(SRowSet* rows) const { FreeProws(rows); }
};

// RAII holders for what GetProps and QueryRows return:
//   SPropValue* raw = nullptr; ... GetProps(&tags, 0, &count, &raw);
//   MapiBuffer<SPropValue> values(raw);   // values[i]
template <class T>
using MapiBuffer = std::unique_ptr<T[], MapiBufferDeleter>;
using RowSet = std::unique_ptr<SRowSet, RowSetDeleter>;

#pragma GCC visibility pop
