// Opening an entry the engine was told about, when it is still a message.
#pragma once

#include <span>

#include "platform/messaging/MapiSession.h"

// The message with entry id `id`, opened through `session`; null when the
// entry cannot be opened (gone, moved away, unreadable) or is not a message.
// Reports nothing: the engine's watchers take every such entry for one that
// will never change again.
ComPtr<IMessage> OpenMessage(IMAPISession* session, std::span<const BYTE> id);
