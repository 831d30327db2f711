// The messages that window_peer's window answers (see WindowPeer.cpp).
#pragma once

#include "platform/windows/Window.h"

inline constexpr UINT PEER_ECHO = WM_USER + 1;     // returns wParam * 2 + lParam
inline constexpr UINT PEER_COUNT = WM_USER + 2;    // counts, watching for overlap; returns the count
inline constexpr UINT PEER_STATS = WM_USER + 3;    // wParam 0 count, 1 overlaps, 2 off-thread, 3 notes,
                                                   // 4 notes that arrived inside PEER_NESTED
inline constexpr UINT PEER_NOTE = WM_USER + 4;     // adds wParam to the notes
inline constexpr UINT PEER_BLOCK = WM_USER + 5;    // waits for the release file; returns 1
inline constexpr UINT PEER_DESTROY = WM_USER + 6;  // destroys the window; returns 7
inline constexpr UINT PEER_NESTED = WM_USER + 7;   // pumps messages for a while inside the procedure

// Created in the device root by a test to end PEER_BLOCK.
inline constexpr char kReleaseFile[] = "release";
