// A device context used by one thread and deleted by another ends with the deletion: the bitmap it had
// selected can be deleted at once, and the other thread's next call with the old handle fails cleanly.
#include "platform/graphics/gdi.h"
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace qel {
namespace {

TEST(RasterThreadsHandles, ADeviceContextDeletedOnAnotherThreadEndsThere) {
    for (int round = 0; round < 20; ++round) {
        HDC src = CreateCompatibleDC(nullptr);
        HBITMAP srcBmp = CreateCompatibleBitmap(nullptr, 8, 8);
        HGDIOBJ srcOld = SelectObject(src, srcBmp);
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bmp = CreateCompatibleBitmap(nullptr, 8, 8);
        SelectObject(dc, bmp);

        std::mutex lock;
        std::condition_variable changed;
        int stage = 0;
        bool drewBefore = false, drewAfter = true;
        std::thread worker([&] {
            drewBefore = BitBlt(dc, 0, 0, 8, 8, src, 0, 0, SRCCOPY);
            {
                std::lock_guard g(lock);
                stage = 1;
            }
            changed.notify_all();
            std::unique_lock g(lock);
            changed.wait(g, [&] { return stage == 2; });
            drewAfter = BitBlt(dc, 0, 0, 8, 8, src, 0, 0, SRCCOPY);
        });
        {
            std::unique_lock g(lock);
            changed.wait(g, [&] { return stage == 1; });
        }
        EXPECT_TRUE(DeleteDC(dc)); // with the bitmap still selected
        EXPECT_TRUE(DeleteObject(bmp)) << "the deleted DC no longer holds its bitmap";
        {
            std::lock_guard g(lock);
            stage = 2;
        }
        changed.notify_all();
        worker.join();
        EXPECT_TRUE(drewBefore);
        EXPECT_FALSE(drewAfter);
        SelectObject(src, srcOld);
        DeleteObject(srcBmp);
        DeleteDC(src);
    }
}

} // namespace
} // namespace qel
