// The organizer's pictures: the thirty pictures of the icon menu's slots, the
// tray icon and the About logo.
//
// Each slot has a freedesktop icon name, taken from the installed icon theme
// when it has one, and a picture of its own drawn in code, so that a machine
// without the theme still shows a distinct picture in every slot. Pictures are
// made at the device pixel ratio asked for, so they stay sharp at any scale.
#pragma once

#include <QIcon>
#include <QPixmap>

#include "platform/base/WinTypes.h"

// The picture of icon slot `slot` (0 to 29), `size` device-independent
// pixels square, for a screen with `devicePixelRatio`. A slot out of range
// gives the picture of slot 0.
QPixmap MenuPicture(DWORD slot, int size, qreal devicePixelRatio);

// The drawn picture of a slot, whatever the theme holds.
QPixmap DrawnMenuPicture(DWORD slot, int size, qreal devicePixelRatio);

// The program's own icon: the tray icon and the windows' icon.
QIcon ProgramIcon();

// The About box's logo, `size` device-independent pixels square.
QPixmap ProgramLogo(int size, qreal devicePixelRatio);
