// The preview announces a frame only when it shows the latest values: a pass
// that ends after newer values were asked for made a stale frame, which is
// dropped, however the pass ended. The pass's end is where the request is
// made to land, through the preview's hook, so that the order is the same on
// every run and every machine.

#include "app/EffectPreview.h"

#include "tests/support/DibImage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(EffectPreviewTest, FrameSupersededWhenItsPassEndsIsNeverAnnounced)
{
    std::mt19937 random(3);
    const auto image = MakeDib(40, 30);
    FillRandom(*image, random);

    std::mutex mutex;
    std::condition_variable changed;
    int nPassesEnded = 0;
    // For each frame announced, how many passes had ended by then.
    std::vector<int> announced;
    CSkinEffectParameters first;
    first.m_nDetailVariation = 3;
    CSkinEffectParameters second;
    second.m_nDetailVariation = 11;
    {
        CEffectPreview preview(*image, TakeRandomSourceSnapshot(), [&] {
            const std::lock_guard lock(mutex);
            announced.push_back(nPassesEnded);
            changed.notify_all();
        });
        preview.SetPassEndedHook([&] {
            int nEnded = 0;
            {
                const std::lock_guard lock(mutex);
                nEnded = ++nPassesEnded;
            }
            // The newer values come just as the first pass is done.
            if (nEnded == 1)
                preview.Request(second);
        });
        preview.Request(first);
        std::unique_lock lock(mutex);
        // The deadline only ends a hang.
        EXPECT_TRUE(changed.wait_for(lock, 120s, [&] { return !announced.empty() && nPassesEnded >= 2; }));
        lock.unlock();
        // The preview's thread ends with it: nothing more is announced after.
    }
    EXPECT_EQ(nPassesEnded, 2);
    EXPECT_EQ(announced, std::vector<int>{2}) << "the first pass's frame was announced, though newer values waited";
}

}  // namespace
