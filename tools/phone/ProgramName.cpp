/*
 * Holds the reporting name as one atomic pointer without copying its text, so readers need no
 * lock.
 */
#include "tools/phone/ProgramName.h"

#include <atomic>

namespace phone {
namespace {

std::atomic<const char*> programName{"quillphone"};

}  // namespace

const char* ProgramName() { return programName.load(std::memory_order_relaxed); }

void SetProgramName(const char* name) { programName.store(name, std::memory_order_relaxed); }

}  // namespace phone
