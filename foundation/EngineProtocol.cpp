/*
 * Scans the constant command table in order; returned pointers stay valid throughout the program.
 */
#include "foundation/EngineProtocol.h"

const EngineCommandWord* FindEngineCommand(std::u16string_view text) {
    for (const EngineCommandWord& command : ENGINE_COMMANDS) {
        if (command.word == text) return &command;
    }
    return nullptr;
}
