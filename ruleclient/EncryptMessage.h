// The transformation of an "Encrypt" rule: makes an incoming text message
// unreadable at a glance in the message store.
#pragma once

#include "foundation/Row.h"
#include "store/qMsg.h"

// For the method (part 1 of the engine's rule row, `Details1`) "Reverse
// words": reverses the characters of the copy's subject and of its body and
// writes the copy back into the message it refers to (qMsg::SetMAPI, which
// reports its own failures). An empty subject stays empty and is still
// written back. Any other method ("Other encrypt") changes and writes
// nothing. Returns 0.
int EncryptMessage(const xRow& rule, qMsg& copy);
