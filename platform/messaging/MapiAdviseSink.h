// IMAPIAdviseSink and the notifications it receives.
//
// The store keeps a journal of every change of every program of the device;
// a session's advise sinks are told of each change in commit order, once,
// on the thread that runs the registering program's message loop
// (QueueLoopTask / PumpMessages of platform/windows/Window.h), within 100 ms.
#pragma once

#include "platform/base/Com.h"
#include "platform/messaging/MapiTypes.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

inline constexpr ULONG fnevCriticalError = 0x00000001;
inline constexpr ULONG fnevNewMail = 0x00000002;
inline constexpr ULONG fnevObjectCreated = 0x00000004;
inline constexpr ULONG fnevObjectDeleted = 0x00000008;
inline constexpr ULONG fnevObjectModified = 0x00000010;
inline constexpr ULONG fnevObjectMoved = 0x00000020;
inline constexpr ULONG fnevObjectCopied = 0x00000040;

// One object event. Entry ids and the tag list live as long as the
// OnNotify call; a sink copies what it keeps.
//  created:  lpEntryID the new object, lpParentID its folder
//  deleted:  lpEntryID the object that is gone, lpParentID its folder
//  modified: lpEntryID the object, lpParentID its folder, lpPropTagArray the
//            tags changed
//  moved:    lpEntryID the object (moves keep entry ids), lpParentID the new
//            folder, lpOldID the entry id before, lpOldParentID the old folder
//  copied:   lpEntryID the new copy, lpParentID its folder, lpOldID the
//            original, lpOldParentID the original's folder
struct OBJECT_NOTIFICATION {
    ULONG cbEntryID = 0;
    ENTRYID* lpEntryID = nullptr;
    ULONG ulObjType = 0;
    ULONG cbParentID = 0;
    ENTRYID* lpParentID = nullptr;
    ULONG cbOldID = 0;
    ENTRYID* lpOldID = nullptr;
    ULONG cbOldParentID = 0;
    ENTRYID* lpOldParentID = nullptr;
    SPropTagArray* lpPropTagArray = nullptr;
};

struct NOTIFICATION {
    ULONG ulEventType = 0;
    ULONG ulAlignPad = 0;
    struct {
        OBJECT_NOTIFICATION obj;
    } info;
};

class IMAPIAdviseSink : public IUnknown {
public:
    static constexpr IID kIid = {0x9E1D000A, 0x4D51, 0x4C6D,
                                 {0x8A, 0x10, 0x51, 0x4D, 0x41, 0x50, 0x49, 0x0A}};

    // Called with `count` notifications (the platform passes one at a time).
    // The return value is ignored.
    virtual ULONG OnNotify(ULONG count, NOTIFICATION* notifications) = 0;
};

#pragma GCC visibility pop
