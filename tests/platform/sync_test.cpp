// Critical sections: recursive for the owner, tried without waiting by
// others, and inert before initialisation and after deletion.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "winapi.h"

namespace {

// Tells whether a section is free by trying it on a short-lived thread, because a try on the
// owner's own thread succeeds recursively and proves nothing. The thread leaves again if it got in
// and is joined before the result is read, so a probe does not change who holds the section. The
// tests alternate such probes, or a thread blocked in enter, with the owner's own calls.
BOOL TryFromAnotherThread(CRITICAL_SECTION* cs) {
    std::atomic<BOOL> got{FALSE};
    std::thread([&] {
        got = TryEnterCriticalSection(cs);
        if (got) LeaveCriticalSection(cs);
    }).join();
    return got;
}

}  // namespace

TEST(CriticalSection, RecursiveForItsOwner) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    EnterCriticalSection(&cs);
    EXPECT_FALSE(TryFromAnotherThread(&cs));
    // Two tries and one enter make three holds, so two leaves still keep other threads out.
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    EXPECT_FALSE(TryFromAnotherThread(&cs));  // still held once
    LeaveCriticalSection(&cs);
    EXPECT_TRUE(TryFromAnotherThread(&cs));
    DeleteCriticalSection(&cs);
}

TEST(CriticalSection, EnterWaitsForTheOwner) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    std::atomic<bool> entered{false};
    std::thread waiter([&] {
        EnterCriticalSection(&cs);
        entered = true;
        LeaveCriticalSection(&cs);
    });
    // Gives the waiter time to reach its enter; if that did not block, entered would be set by
    // now.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered);
    // A leave by a thread that does not own the section changes nothing.
    std::thread([&] { LeaveCriticalSection(&cs); }).join();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered);
    LeaveCriticalSection(&cs);
    waiter.join();
    EXPECT_TRUE(entered);
    DeleteCriticalSection(&cs);
}

TEST(CriticalSection, UninitialisedAndDeletedSectionsCannotBeTried) {
    CRITICAL_SECTION zero{};
    // Cleared so that the error checked below cannot be left over from an earlier call.
    SetLastError(0);
    EXPECT_FALSE(TryEnterCriticalSection(&zero));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    EXPECT_FALSE(TryEnterCriticalSection(nullptr));
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    DeleteCriticalSection(&cs);
    EXPECT_FALSE(TryEnterCriticalSection(&cs));
    EnterCriticalSection(&cs);  // returns at once
    LeaveCriticalSection(&cs);
}
