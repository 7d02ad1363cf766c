/*
 * Groups near-key pixels by whole runs instead of one by one. Each row is cut into runs, a
 * union-find structure joins runs that touch between neighbouring rows, and groups with enough key
 * pixels become areas. Sizes and centres are summed from the runs, and the label map is painted
 * last, once the area numbers are settled. Run coordinates are those of the image; label offsets
 * are relative to `box`.
 */
#include "compose/key_areas.h"

#include <algorithm>
#include <numeric>

#include "compose/key_colour.h"

namespace {
struct Run {
    int y, x0, x1;  // pixels x0..x1 of row y
    long keys;      // key pixels among them
};

// Finds the representative of a group and shortens the path on the way by pointing entries at
// their grandparents, which leaves the grouping unchanged.
int Root(std::vector<int>& parent, int i)
{
    while (parent[i] != i)
        i = parent[i] = parent[parent[i]];
    return i;
}

// Glare reaches past the key box; so does the near-key half of an edge.
constexpr int kMargin = 4;
}  // namespace

KeyAreas FindKeyAreas(const unsigned char* rgb, int width, int height, const KeyBox& keyBox)
{
    KeyAreas result;
    if (keyBox.Empty())
        return result;
    KeyBox& box = result.box;
    box.left = std::max(keyBox.left - kMargin, 0);
    box.top = std::max(keyBox.top - kMargin, 0);
    box.width = std::min(keyBox.left + keyBox.width + kMargin, width) - box.left;
    box.height = std::min(keyBox.top + keyBox.height + kMargin, height) - box.top;
    std::vector<Run> runs;
    std::vector<int> rowStart;
    for (int y = box.top; y < box.top + box.height; ++y) {
        rowStart.push_back(int(runs.size()));
        const unsigned char* row = rgb + std::size_t(y) * width * 3;
        for (int x = box.left; x < box.left + box.width; ++x) {
            const unsigned char* p = row + 3 * x;
            if (!NearKey(p[0], p[1], p[2]))  // every key pixel is near key
                continue;
            Run run{y, x, x, 0};
            for (; x < box.left + box.width && NearKey(p[0], p[1], p[2]); ++x, p += 3)
                run.keys += KeyMask(p[0], p[1], p[2]) & 1;
            // The loop stopped one past the run. Stepping back lets the outer ++x land on the
            // pixel that ended it, so two runs of a row never touch.
            run.x1 = --x;
            runs.push_back(run);
        }
    }
    // A closing entry, so that the runs of row r are rowStart[r] up to rowStart[r + 1], the last
    // row included.
    rowStart.push_back(int(runs.size()));
    std::vector<int> parent(runs.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (int r = 1; r < box.height; ++r) {
        int p = rowStart[r - 1];
        for (int i = rowStart[r]; i < rowStart[r + 1]; ++i) {
            // Runs above that end too far left cannot touch later runs of this row either, so `p`
            // never moves back. The + 1 admits diagonal contact: 3..5 above touches 6..9 below.
            while (p < rowStart[r] && runs[p].x1 + 1 < runs[i].x0)
                ++p;
            // `q` scans ahead while `p` stays, because one wide run above may also touch the next
            // run of this row.
            for (int q = p; q < rowStart[r] && runs[q].x0 <= runs[i].x1 + 1; ++q)
                parent[Root(parent, q)] = Root(parent, i);
        }
    }
    std::vector<long> keys(runs.size(), 0);
    long total = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        keys[Root(parent, int(i))] += runs[i].keys;
        total += runs[i].keys;
    }
    // Roots in reading order, since runs are.
    std::vector<int> areaOf(runs.size(), -1);
    std::vector<KeyAreas::Area> areas;
    std::vector<double> sx, sy;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const int root = Root(parent, int(i));
        // With 5000 key pixels in all, a group needs 50. The test for zero matters when the total
        // is zero too, as 0 < 0 would let the group through.
        if (keys[root] == 0 || keys[root] * 100 < total)
            continue;
        if (areaOf[root] < 0) {
            areaOf[root] = int(areas.size());
            KeyAreas::Area area;
            area.box = {runs[i].x0, runs[i].y, 0, 0};
            areas.push_back(area);
            sx.push_back(0);
            sy.push_back(0);
        }
        const int a = areaOf[root];
        KeyAreas::Area& area = areas[a];
        const Run& run = runs[i];
        const long length = run.x1 - run.x0 + 1;
        // box.width/height hold the right and bottom ends until the end.
        area.box.left = std::min(area.box.left, run.x0);
        area.box.width = std::max(area.box.width, run.x1 + 1);
        area.box.height = run.y + 1;
        area.pixels += length;
        area.keyPixels += run.keys;
        // Adds up the pixel centres of the run: 3..5 gives 3 * (3 + 5 + 1) / 2 = 13.5, which is
        // 3.5 + 4.5 + 5.5.
        sx[a] += length * (run.x0 + run.x1 + 1) / 2.0;
        sy[a] += length * (run.y + 0.5);
    }
    // Set before the early return, which leaves `label` empty as well as `areas`; LabelAt must not
    // be called then.
    result.found = int(areas.size());
    if (result.found > KeyAreas::kMaxAreas)
        return result;
    for (std::size_t a = 0; a < areas.size(); ++a) {
        KeyAreas::Area& area = areas[a];
        area.box.width -= area.box.left;
        area.box.height -= area.box.top;
        area.cx = sx[a] / area.pixels;
        area.cy = sy[a] / area.pixels;
    }
    result.label.assign(std::size_t(box.width) * box.height, 0);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const int a = areaOf[Root(parent, int(i))];
        if (a < 0)
            continue;
        unsigned char* row = result.label.data() + std::size_t(runs[i].y - box.top) * box.width;
        std::fill(row + (runs[i].x0 - box.left), row + (runs[i].x1 + 1 - box.left),
                  static_cast<unsigned char>(a + 1));
    }
    result.areas = std::move(areas);
    return result;
}
