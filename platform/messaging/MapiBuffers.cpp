#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/messaging/MapiTypes.h"

// A buffer is a header and the caller's bytes. Buffers allocated "more" onto
// a parent hang on the parent's chain and are freed with it.
namespace {

struct alignas(std::max_align_t) BufferHeader {
    BufferHeader* next = nullptr;
};

BufferHeader* HeaderOf(void* buffer) {
    return reinterpret_cast<BufferHeader*>(static_cast<char*>(buffer) - sizeof(BufferHeader));
}

void* Allocate(ULONG size) {
    void* block = std::calloc(1, sizeof(BufferHeader) + size);
    if (block == nullptr) return nullptr;
    new (block) BufferHeader();
    return static_cast<char*>(block) + sizeof(BufferHeader);
}

// Chains of one parent may grow from two threads only through misuse, but a
// lock is cheap insurance.
std::mutex chainMutex;

}  // namespace

SCODE MAPIAllocateBuffer(ULONG size, void** buffer) {
    if (buffer == nullptr) return MAPI_E_INVALID_PARAMETER;
    *buffer = Allocate(size);
    return *buffer == nullptr ? MAPI_E_NOT_ENOUGH_MEMORY : S_OK;
}

SCODE MAPIAllocateMore(ULONG size, void* parent, void** buffer) {
    if (buffer == nullptr || parent == nullptr) return MAPI_E_INVALID_PARAMETER;
    *buffer = Allocate(size);
    if (*buffer == nullptr) return MAPI_E_NOT_ENOUGH_MEMORY;
    std::lock_guard lock(chainMutex);
    BufferHeader* parentHeader = HeaderOf(parent);
    HeaderOf(*buffer)->next = parentHeader->next;
    parentHeader->next = HeaderOf(*buffer);
    return S_OK;
}

ULONG MAPIFreeBuffer(void* buffer) {
    if (buffer == nullptr) return 0;
    BufferHeader* header = HeaderOf(buffer);
    while (header != nullptr) {
        BufferHeader* next = header->next;
        header->~BufferHeader();
        std::free(header);
        header = next;
    }
    return 0;
}

void FreeProws(SRowSet* rows) {
    if (rows == nullptr) return;
    for (ULONG i = 0; i < rows->cRows; ++i) MAPIFreeBuffer(rows->aRow[i].lpProps);
    MAPIFreeBuffer(rows);
}
