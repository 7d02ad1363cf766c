#pragma once

#include <condition_variable>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "compose/placement.h"

// One design scaled for the key boxes of a run's templates, shared by every
// worker: each box size is scaled once for the run however many workers and
// templates ask for it, a tall one in bands that the workers asking at the
// time make together. The sizes last asked for are kept, up to a bound, so
// templates of a few sizes in turn are not scaled again each time.
class ScaledDesigns {
public:
    // Sizes kept once no template is using them: at most `sizes` of them, and
    // `bytes` together (a size in use is kept whatever its size). The run's
    // budget sets it.
    struct Bound {
        std::size_t sizes = 0;
        std::size_t bytes = 0;
    };

    // The design's pixels for one box size, box.width x box.height.
    class Scaled {
    public:
        const unsigned char* Pixels() const { return pixels.data(); }
        bool Fits(const KeyBox& box) const { return box.width == width && box.height == height; }

    private:
        friend class ScaledDesigns;
        Scaled(int width, int height, int bands);
        const int width;
        const int height;
        const int bands;
        std::vector<unsigned char> pixels;
        std::mutex mutex;  // guards the counts below
        std::condition_variable finished;
        int begun = 0;
        int done = 0;
        bool failed = false;
    };

    // Reads the `width` x `height` pixels at `rgb`, which must outlive it and
    // stay unchanged.
    ScaledDesigns(const unsigned char* rgb, int width, int height, Placement placement,
                  Bound kept);

    // The design scaled for `box` (Cover or Box placement); null when there
    // was no memory for it. Safe to call from several threads at once.
    std::shared_ptr<const Scaled> For(const KeyBox& box);

private:
    std::shared_ptr<Scaled> Entry(const KeyBox& box);
    // Makes bands of `scaled` not yet begun, then waits for the rest.
    void Help(Scaled& scaled, const KeyBox& box);

    const unsigned char* const source;
    const int sourceWidth;
    const int sourceHeight;
    const Placement placement;
    const Bound bound;

    std::mutex mutex;  // guards `kept`
    std::list<std::shared_ptr<Scaled>> kept;  // the most recently asked for first
};
