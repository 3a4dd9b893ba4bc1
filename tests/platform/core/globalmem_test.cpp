/*
 * Checks the handle-based block allocator through its public calls. A block is allocated, locked
 * to get a pointer, written, read back with GlobalBytes and freed, after which every call must
 * refuse the handle. The second test covers size limits and GlobalReAlloc, which keeps the leading
 * bytes on success, leaves the block untouched on failure and will not move a locked block.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/core/globalmem.h"

using namespace qel;

TEST(GlobalMemory, BlocksKeepTheirBytesAndRefuseStaleHandles) {
    struct TCase {
        const char* Name;
        unsigned Flags;
        size_t Size;
    };
    // The empty case checks that a zero-byte block still gets a handle and a non-null lock
    // pointer.
    const TCase cases[] = {
        {"movable", GMEM_MOVEABLE, 64}, {"zeroed", GHND, 4096}, {"empty", GMEM_MOVEABLE, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        HGLOBAL h = GlobalAlloc(c.Flags, c.Size);
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(GlobalIsValid(h));
        EXPECT_EQ(GlobalSize(h), c.Size);
        auto* p = static_cast<uint8_t*>(GlobalLock(h));
        ASSERT_NE(p, nullptr);
        // GHND includes GMEM_ZEROINIT, so only the zeroed case reaches this check.
        if (c.Flags & GMEM_ZEROINIT) {
            for (size_t i = 0; i < c.Size; ++i) ASSERT_EQ(p[i], 0) << i;
        }
        // The pattern wraps through the uint8_t cast: i = 40 gives 280, which is stored as 24, so
        // each byte still differs from the one before it.
        for (size_t i = 0; i < c.Size; ++i) p[i] = static_cast<uint8_t>(i * 7);
        EXPECT_TRUE(GlobalLock(h) != nullptr); // locks nest
        // Two locks need two unlocks. The first unlock returns true because a lock is still held,
        // and the second returns false once none is left.
        EXPECT_TRUE(GlobalUnlock(h));          // still locked once
        EXPECT_FALSE(GlobalUnlock(h));
        std::string bytes = GlobalBytes(h);
        ASSERT_EQ(bytes.size(), c.Size);
        for (size_t i = 0; i < c.Size; ++i)
            EXPECT_EQ(static_cast<uint8_t>(bytes[i]), static_cast<uint8_t>(i * 7));
        EXPECT_EQ(GlobalFree(h), nullptr);
        // Freed: every call refuses the handle instead of touching freed memory.
        EXPECT_FALSE(GlobalIsValid(h));
        EXPECT_EQ(GlobalLock(h), nullptr);
        EXPECT_EQ(GlobalSize(h), 0u);
        // A failed free hands the handle back, while a successful one returns nullptr.
        EXPECT_EQ(GlobalFree(h), h);
        EXPECT_EQ(GlobalReAlloc(h, 10, 0), nullptr);
        EXPECT_TRUE(GlobalBytes(h).empty());
    }
    // A made-up handle value and nullptr are refused just as a freed handle is.
    HGLOBAL invented = reinterpret_cast<HGLOBAL>(uintptr_t(0x1234));
    EXPECT_EQ(GlobalLock(invented), nullptr);
    EXPECT_EQ(GlobalFree(invented), invented);
    EXPECT_EQ(GlobalLock(nullptr), nullptr);
}

TEST(GlobalMemory, AbsurdSizesFailAndReAllocKeepsThePrefix) {
    // Requests above GlobalMaxBlock fail with nullptr, and so does SIZE_MAX.
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, GlobalMaxBlock + 1), nullptr);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, SIZE_MAX), nullptr);

    HGLOBAL h = GlobalAllocBytes("abcdef");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalReAlloc(h, SIZE_MAX, 0), nullptr);
    EXPECT_EQ(GlobalBytes(h), "abcdef"); // unchanged by the failed resize
    ASSERT_EQ(GlobalReAlloc(h, 10, GMEM_ZEROINIT), h);
    // Growing from 6 to 10 bytes with GMEM_ZEROINIT keeps abcdef and fills the 4 new bytes with
    // zeros.
    EXPECT_EQ(GlobalBytes(h), std::string("abcdef\0\0\0\0", 10));
    ASSERT_EQ(GlobalReAlloc(h, 3, 0), h);
    EXPECT_EQ(GlobalBytes(h), "abc");
    // A locked block cannot move.
    ASSERT_NE(GlobalLock(h), nullptr);
    // ReAlloc returns nullptr while the lock is held; the unlock below is what lets the free
    // succeed.
    EXPECT_EQ(GlobalReAlloc(h, 100, 0), nullptr);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), nullptr);
}
