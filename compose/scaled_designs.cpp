#include "compose/scaled_designs.h"

#include <algorithm>

#include "compose/resample.h"

namespace {
// Rows a band has at least. A band reads the design rows behind its own rows
// and the filter's reach beyond them, about two rows each side: shorter bands
// would read much of the design again.
constexpr int kBandRows = 32;
constexpr int kMostBands = 16;
}  // namespace

ScaledDesigns::Scaled::Scaled(int width, int height, int bands)
    : width(width), height(height), bands(bands), pixels(std::size_t(width) * height * 3)
{
}

ScaledDesigns::ScaledDesigns(const unsigned char* rgb, int width, int height,
                             Placement placement, Bound kept)
    : source(rgb), sourceWidth(width), sourceHeight(height), placement(placement), bound(kept)
{
}

std::shared_ptr<const ScaledDesigns::Scaled> ScaledDesigns::For(const KeyBox& box)
{
    const std::shared_ptr<Scaled> scaled = Entry(box);
    Help(*scaled, box);
    if (!scaled->failed)
        return scaled;
    // Asked for again, it is tried again.
    std::lock_guard<std::mutex> lock(mutex);
    kept.remove(scaled);
    return nullptr;
}

std::shared_ptr<ScaledDesigns::Scaled> ScaledDesigns::Entry(const KeyBox& box)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (auto at = kept.begin(); at != kept.end(); ++at) {
        if ((*at)->Fits(box)) {
            kept.splice(kept.begin(), kept, at);
            return kept.front();
        }
    }
    const int bands = std::clamp(box.height / kBandRows, 1, kMostBands);
    kept.push_front(std::shared_ptr<Scaled>(new Scaled(box.width, box.height, bands)));
    // The oldest beyond the bounds go; any still in use live on with their users.
    std::size_t count = 0, bytes = 0;
    for (auto at = kept.begin(); at != kept.end();) {
        bytes += (*at)->pixels.size();
        if (++count > 1 && (count > bound.sizes || bytes > bound.bytes))
            at = kept.erase(at);
        else
            ++at;
    }
    return kept.front();
}

void ScaledDesigns::Help(Scaled& scaled, const KeyBox& box)
{
    const DesignFit fit = FitDesign(placement, sourceWidth, sourceHeight, box);
    const std::size_t rowBytes = std::size_t(scaled.width) * 3;
    std::unique_lock<std::mutex> lock(scaled.mutex);
    while (scaled.begun < scaled.bands) {
        const int band = scaled.begun++;
        lock.unlock();
        // Bands of the whole: the rows of a region are those of the whole
        // scaled design.
        const int top = int(std::int64_t(scaled.height) * band / scaled.bands);
        const int bottom = int(std::int64_t(scaled.height) * (band + 1) / scaled.bands);
        DesignFit part = fit;
        part.y += top;
        const bool made = ResampleRegion(source, sourceWidth, sourceHeight, part, scaled.width,
                                         bottom - top, scaled.pixels.data() + top * rowBytes);
        lock.lock();
        scaled.failed = scaled.failed || !made;
        if (++scaled.done == scaled.bands)
            scaled.finished.notify_all();
    }
    scaled.finished.wait(lock, [&] { return scaled.done == scaled.bands; });
}
