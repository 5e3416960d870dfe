/*
 * Checks the hand-over of pictures that worker threads decode ahead of use. prefetchResourceImages
 * starts a set, takePrefetchedImage gives each listed entry away once, and loadResourceImage takes
 * from the set before it decodes by itself. The set is shared by the whole process, so each test
 * clears it on leaving and a new set replaces the old one. Whatever route a picture takes, its
 * pixels must equal a plain decoding of the resource.
 */
#include "UiTestHelpers.h"

#include "modules/KD_core/ui/ImageAssets.h"
#include "modules/KD_core/ui/ImagePrefetch.h"

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using kd::test::samePixels;

// The reference decoding goes past both the prefetched set and the image cache, so it takes no
// entry that a test still expects to find.
juce::Image decodeDirectly (const char* resourceName)
{
    const auto found = findNamedResource (resourceName);
    return found.data != nullptr ? juce::ImageFileFormat::loadFrom (found.data, (size_t) found.size) : juce::Image();
}

// Leaves nothing prefetched for the next test, also when this one fails.
struct ReleasedAfterwards
{
    // A failed ASSERT returns from the test body at once, and the destructor still runs on that
    // path.
    ~ReleasedAfterwards() { kd::releasePrefetchedImages(); }
};
} // namespace

TEST (ImagePrefetch, EachListedPictureIsServedOnceWithTheDecodersOwnPixels)
{
    // Without artwork the served pictures would be invalid and the pixel comparison would show
    // nothing.
    if (findNamedResource ("background_jpg").data == nullptr)
        GTEST_SKIP() << "no embedded artwork yet";

    ReleasedAfterwards release;
    kd::prefetchResourceImages ({ "background_jpg", "Lamp_0000_png", "Lamp_0000_png", "NoSuchPicture", "FaderHandle_png" }, 2);

    struct Case
    {
        const char* what;
        const char* name;
        bool served;
    };
    // The rows depend on their order, since each successful take uses up one entry. Lamp_0000_png
    // was listed twice, so two takes succeed and the third gets nothing. An unknown name that was
    // listed is still served, as an invalid image, which differs from getting no value.
    const Case takes[] = {
        { "listed", "background_jpg", true },
        { "already taken", "background_jpg", false },
        { "listed twice, first taker", "Lamp_0000_png", true },
        { "listed twice, second taker", "Lamp_0000_png", true },
        { "listed twice, third taker", "Lamp_0000_png", false },
        { "listed but not a resource: invalid, as its decoding", "NoSuchPicture", true },
        { "not listed", "FaderHandle_hover_png", false },
        { "no name", nullptr, false },
    };
    for (const auto& c : takes)
    {
        SCOPED_TRACE (c.what);
        const auto taken = kd::takePrefetchedImage (c.name);
        ASSERT_EQ (taken.has_value(), c.served);
        if (taken)
        {
            EXPECT_TRUE (samePixels (*taken, decodeDirectly (c.name)));
        }
    }

    // The lookups take from the prefetch: the picture is the one they decode.
    EXPECT_TRUE (samePixels (loadResourceImage ("FaderHandle_png"), decodeDirectly ("FaderHandle_png")));
    // No row of the table took FaderHandle_png, so its one entry was still there until
    // loadResourceImage ran.
    EXPECT_FALSE (kd::takePrefetchedImage ("FaderHandle_png").has_value()) << "the lookup took it";
}

TEST (ImagePrefetch, ReleaseWaitsForTheWorkersAndDropsWhatNobodyTook)
{
    ReleasedAfterwards release;
    // Twelve entries give the workers enough to do that the release may well arrive in the middle.
    // The checks hold however far they got.
    const std::vector<const char*> names (12, "background_jpg");
    kd::prefetchResourceImages (names, 3);
    kd::releasePrefetchedImages(); // while they decode

    EXPECT_FALSE (kd::takePrefetchedImage ("background_jpg").has_value());
    EXPECT_TRUE (samePixels (loadResourceImage ("background_jpg"), decodeDirectly ("background_jpg"))) << "decoded as before";

    // A new set replaces the old one.
    kd::prefetchResourceImages ({ "FaderHandle_png" }, 1);
    // The first set is neither taken nor released before this call, so the call itself has to drop
    // it.
    kd::prefetchResourceImages ({ "info_png" }, 1);
    EXPECT_FALSE (kd::takePrefetchedImage ("FaderHandle_png").has_value());
    EXPECT_TRUE (kd::takePrefetchedImage ("info_png").has_value());
}

// Several takers compete for the same name while workers may still be decoding, which must neither
// lose an entry nor hand one out twice.
TEST (ImagePrefetch, TakersOnSeveralThreadsGetEveryCopyExactlyOnce)
{
    ReleasedAfterwards release;
    constexpr int copies = 24, takers = 4;
    const std::vector<const char*> names (copies, "FaderHandle_png");
    kd::prefetchResourceImages (names, 3);

    // The threads only count, in atomics, and the checks run after the joins.
    std::atomic<int> served { 0 }, invalid { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < takers; ++t)
        threads.emplace_back ([&]
                              {
                                  // A taker stops at the first empty answer. An entry still being
                                  // decoded must therefore not be reported as gone, or all takers
                                  // could quit before 24 were served.
                                  while (const auto image = kd::takePrefetchedImage ("FaderHandle_png"))
                                  {
                                      ++served;
                                      if (! image->isValid())
                                          ++invalid;
                                  }
                              });
    for (auto& t : threads)
        t.join();

    EXPECT_EQ (served.load(), copies);
    // Entries without a resource are served too, so the invalid count is either 0 or all 24.
    EXPECT_EQ (invalid.load(), findNamedResource ("FaderHandle_png").data != nullptr ? 0 : copies);
}
