#include "core/cs/ZUVCSSharedMemory.h"

#include "core/cs/ZUVCoreServices.h"

#include <cerrno>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

constexpr int kOwnerOnly = 0600;
constexpr uint32_t kKeysToTry = 10000;
constexpr size_t kProbeSize = 8;

// A key is free only when no segment has it. A segment of another user
// (EACCES) or a smaller one (EINVAL) is there all the same.
int32_t segmentExists(int32_t key, void *) {
    return shmget(static_cast<key_t>(key), kProbeSize, 0) >= 0 || errno != ENOENT;
}

} // namespace

ZUVErr zuvCSSharedMemory_init(ZUVCSSharedMemory *shm, int32_t key, uint32_t size, int32_t createFlag) {
    ZUVCS_REQUIRE(shm);
    std::memset(shm, 0, sizeof *shm);
    shm->m_key = key;
    shm->m_id = shmget(static_cast<key_t>(key), size, kOwnerOnly | (createFlag ? IPC_CREAT : 0));
    if (shm->m_id < 0) {
        shm->m_error = errno;
        return createFlag ? ZUVPLUGIN_MEMALLOC_ERR : ZUVPLUGIN_RESOURCE_NOT_FOUND_ERR;
    }
    void *pointer = shmat(shm->m_id, nullptr, 0);
    if (pointer == reinterpret_cast<void *>(-1)) {
        shm->m_error = errno;
        return ZUVPLUGIN_GENERIC_ERR;
    }
    shm->m_pointer = pointer;
    if (createFlag) {
        shmid_ds status{};
        size_t segmentSize = shmctl(shm->m_id, IPC_STAT, &status) == 0 ? status.shm_segsz : size;
        std::memset(pointer, 0, segmentSize);
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSSharedMemory_free(ZUVCSSharedMemory *shm) {
    ZUVCS_REQUIRE(shm);
    if (shm->m_pointer) {
        shmdt(shm->m_pointer);
        shmid_ds status{};
        if (shmctl(shm->m_id, IPC_STAT, &status) == 0 && status.shm_nattch == 0) shmctl(shm->m_id, IPC_RMID, nullptr);
    }
    std::memset(shm, 0, sizeof *shm);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSSharedMemoryPrv_findKeyWithProbe(int32_t startKey, int32_t *foundKey, ZUVCSSharedMemoryKeyProbe isTaken,
                                             void *context) {
    ZUVCS_REQUIRE(foundKey && isTaken);
    for (uint32_t i = 0; i < kKeysToTry; ++i) {
        // Keys run on past the largest one into the negative range.
        const auto key = static_cast<int32_t>(static_cast<uint32_t>(startKey) + i);
        // IPC_PRIVATE always makes a new segment: it is never a key to share.
        if (key == IPC_PRIVATE) continue;
        if (!isTaken(key, context)) {
            *foundKey = key;
            return ZUVPLUGIN_NOERR;
        }
    }
    return ZUVPLUGIN_NOT_FOUND_ERR;
}

ZUVErr zuvCSSharedMemory_findKey(int32_t startKey, int32_t *foundKey) {
    return zuvCSSharedMemoryPrv_findKeyWithProbe(startKey, foundKey, segmentExists, nullptr);
}
