// Critical sections. Each initialised record names a lock in a table by its
// handle, so a record that was never initialised (or was deleted) names
// none: trying it fails and entering or leaving it does nothing, where
// Windows would misbehave.
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "plat.h"

namespace {

struct Lock {
    std::mutex m;
    std::condition_variable freed;
    std::thread::id owner;
    LONG depth = 0;
};

std::mutex g_tableLock;
std::map<HANDLE, std::shared_ptr<Lock>>& table() {
    static auto* t = new std::map<HANDLE, std::shared_ptr<Lock>>();
    return *t;
}

std::shared_ptr<Lock> find(LPCRITICAL_SECTION cs) {
    if (!cs || !cs->lock) return nullptr;
    std::lock_guard<std::mutex> l(g_tableLock);
    auto it = table().find(cs->lock);
    return it == table().end() ? nullptr : it->second;
}

}  // namespace

extern "C" {

PLATAPI void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs) {
    if (!cs) return;
    cs->lock = 0;
    for (DWORD& r : cs->reserved) r = 0;
    auto lock = std::make_shared<Lock>();
    HANDLE h = PLAT_NewHandle();
    std::lock_guard<std::mutex> l(g_tableLock);
    table()[h] = lock;
    cs->lock = h;
}

// TRUE when the section was free or is already held by this thread (the
// depth grows); FALSE at once when another thread holds it.
PLATAPI BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
    auto lock = find(cs);
    if (!lock) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> l(lock->m);
    std::thread::id me = std::this_thread::get_id();
    if (lock->depth > 0 && lock->owner != me) return FALSE;
    lock->owner = me;
    lock->depth++;
    return TRUE;
}

// Waits while another thread holds the section.
PLATAPI void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs) {
    auto lock = find(cs);
    if (!lock) return;
    std::unique_lock<std::mutex> l(lock->m);
    std::thread::id me = std::this_thread::get_id();
    lock->freed.wait(l, [&] { return lock->depth == 0 || lock->owner == me; });
    lock->owner = me;
    lock->depth++;
}

// Only the owner releases; a leave by another thread is ignored.
PLATAPI void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs) {
    auto lock = find(cs);
    if (!lock) return;
    std::lock_guard<std::mutex> l(lock->m);
    if (lock->depth == 0 || lock->owner != std::this_thread::get_id()) return;
    if (--lock->depth == 0) {
        lock->owner = std::thread::id();
        lock->freed.notify_all();
    }
}

PLATAPI void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs) {
    if (!cs || !cs->lock) return;
    {
        std::lock_guard<std::mutex> l(g_tableLock);
        table().erase(cs->lock);
    }
    cs->lock = 0;
}

}  // extern "C"
