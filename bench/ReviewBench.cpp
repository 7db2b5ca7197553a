#include "store/ReviewList.h"
#include "ui/foundation/ZephrinLookAndFeel.h"

#include <benchmark/benchmark.h>

namespace
{
ZephrinWeb::TProductReviews makeReviews (int count)
{
    ZephrinWeb::TProductReviews reviews;
    reviews.product_id = "7";
    reviews.num_reviews = count;

    for (int i = 0; i < count; ++i)
    {
        ZephrinWeb::TSingleProdReview r;
        r.title = "Review " + juce::String (i);
        r.rating = 1 + i % 5;
        r.username = "user" + juce::String (i);
        r.created_at = "2026-03-01 10:00:00";
        r.comment = i % 3 == 0 ? juce::String::repeatedString ("A comment long enough to wrap in the tab. ", 4)
                               : juce::String ("A short comment.");
        r.comment << (i % 7 == 0 ? "\nA second paragraph." : "");
        reviews.reviews.add (r);
    }

    return reviews;
}
}

// The product page's reviews tab (288 × 202) filled with a store reply; the argument is the review count.
static void BM_ReviewListSetData (benchmark::State& state)
{
    // The toolkit and the shared look stay for the program's other benchmarks, as in the product:
    // taking them down here left other benchmarks' cables with drawings already returned.
    static juce::ScopedJuceInitialiser_GUI gui;
    ZephrinLookAndFeel::Init();

    {
        const auto reviews = makeReviews ((int) state.range (0));
        ReviewList list;
        list.setSize (288, 202);

        for (auto _ : state)
        {
            list.SetData (reviews);
            benchmark::DoNotOptimize (list.getContent().getHeight());
        }

        state.SetItemsProcessed (state.iterations() * state.range (0));
    }
}
BENCHMARK (BM_ReviewListSetData)->Arg (10)->Arg (1000)->Unit (benchmark::kMillisecond);
