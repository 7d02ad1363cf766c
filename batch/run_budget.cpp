#include "batch/run_budget.h"

#include <algorithm>

#include "imagefile/declared_size.h"

namespace {
// Open files that are not the run's to share: standard streams, libraries,
// folders being listed, a design being read.
constexpr std::size_t kReservedFiles = 32;
// Saves waiting at once for the I/O thread; more would only lengthen the
// gathering before a sync, not shorten the disk's work.
constexpr std::size_t kMostWaitingSaves = 256;
// Scaled sizes each design keeps: a few sizes taken in turn, never more than
// this many bytes.
constexpr std::size_t kKeptSizes = 8;
constexpr std::uint64_t kMostKeptBytes = std::uint64_t(256) << 20;
// Past a few jobs a core, each more only waits for a core while it holds a
// template's memory.
constexpr int kMostJobsPerCore = 2;
// Bytes a pixel a decoder may hold while it works on a design.
constexpr std::uint64_t kDecodingBytesPerPixel = 12;

// Bytes a worker may hold for a template of `pixels` pixels: the template
// decoded (RGB and perhaps alpha: 4 bytes a pixel), the result (3), its
// encoded file (at most about 3 for incompressible pixels), the stretched
// design rows (at most 3), and as much again in slack for the decoders' and
// encoders' own buffers.
std::uint64_t BytesPerWorker(std::uint64_t pixels)
{
    return pixels * 16 + (64u << 20);
}
}  // namespace

RunBudget::RunBudget(const SystemLimits& system, const RunNeeds& needs)
{
    const std::uint64_t templatePixels = needs.largestTemplatePixels;
    int wanted = needs.jobs > 0 ? needs.jobs : std::max(system.cores, 1);
    const int mostJobs = std::max(system.cores, 1) * kMostJobsPerCore;
    if (wanted > mostJobs) {
        notes.push_back(wxString::Format("--jobs %d lowered to %d: the process may run on %d %s, "
                                         "and more than %d jobs a core only wait for one",
                                         wanted, mostJobs, system.cores,
                                         system.cores == 1 ? "core" : "cores", kMostJobsPerCore));
        wanted = mostJobs;
    }
    if (needs.templates > 0)
        wanted = int(std::min<std::size_t>(std::size_t(wanted), needs.templates));
    workers = wanted;
    // Said before the run, not found out when the system ends it.
    if (system.memory != 0 && templatePixels != 0 &&
        BytesPerWorker(templatePixels) > system.memory)
        notes.push_back(wxString::Format(
            "the largest template (%llu pixels) needs about %llu MB, more than the %llu MB this "
            "process may take (its control group's limit or what the system has available): "
            "the run may fail or be ended for want of memory",
            static_cast<unsigned long long>(templatePixels),
            static_cast<unsigned long long>(BytesPerWorker(templatePixels) >> 20),
            static_cast<unsigned long long>(system.memory >> 20)));
    // Asked for, the workers are the caller's choice as far as memory goes.
    if (needs.jobs == 0 && system.memory != 0 && templatePixels != 0)
        workers = int(std::clamp<std::uint64_t>(system.memory / BytesPerWorker(templatePixels), 1,
                                                std::uint64_t(wanted)));
    // Each worker holds a template and a temporary for each design of its
    // turn, each design of the turn its results folder, and as many
    // temporaries may wait for the I/O thread.
    const std::size_t files =
        system.openFiles == 0
            ? 0
            : std::max<std::size_t>(system.openFiles, kReservedFiles + 4) - kReservedFiles;
    if (files != 0)
        workers = std::clamp(int(files / 4), 1, workers);
    const std::size_t designsByFiles =
        files == 0 ? std::size_t(-1)
                   : std::max<std::size_t>(files / (2 * (std::size_t(workers) + 1)), 2) - 1;

    std::uint64_t largestDesign = 0;
    for (const std::uint64_t pixels : needs.designPixels)
        largestDesign = std::max(largestDesign, pixels);
    std::uint64_t forDesigns = 0;  // unknown
    if (system.memory != 0) {
        const std::uint64_t reserved =
            std::uint64_t(workers) * BytesPerWorker(templatePixels) +
            largestDesign * kDecodingBytesPerPixel;
        forDesigns = system.memory > reserved ? system.memory - reserved : 1;
    }
    // A scaled size is never larger than a template; a design's sizes take
    // no more than a quarter of what the designs may take.
    std::uint64_t keptBytes =
        needs.scalesDesigns ? std::min(kMostKeptBytes, kKeptSizes * templatePixels * 3) : 0;
    if (forDesigns != 0)
        keptBytes = std::min(keptBytes, forDesigns / 4);
    keptScaled = {kKeptSizes, std::size_t(keptBytes)};

    std::size_t longestTurn = 0, inTurn = 0;
    std::uint64_t held = 0;
    for (std::size_t d = 0; d < needs.designPixels.size(); ++d) {
        const std::uint64_t bytes = needs.designPixels[d] * 4 +
                                    std::uint64_t(workers) * templatePixels * 3 + keptBytes;
        if (d > 0 && (inTurn == designsByFiles || (forDesigns != 0 && held + bytes > forDesigns))) {
            turnEnds.push_back(d);
            held = 0;
            inTurn = 0;
        }
        held += bytes;
        longestTurn = std::max(longestTurn, ++inTurn);
    }
    if (!needs.designPixels.empty())
        turnEnds.push_back(needs.designPixels.size());

    const std::size_t heldByWorkers =
        std::size_t(workers) * (std::max<std::size_t>(longestTurn, 1) + 1) + longestTurn;
    waitingSaves = files == 0 ? kMostWaitingSaves
                              : std::clamp<std::size_t>(files > heldByWorkers ? files - heldByWorkers : 1,
                                                        1, kMostWaitingSaves);
}

RunBudget RunBudget::Of(const wxArrayString& templates, const std::vector<Design>& designs,
                        Placement placement, int jobs)
{
    RunNeeds needs;
    needs.templates = templates.size();
    for (const wxString& path : templates)
        needs.largestTemplatePixels =
            std::max(needs.largestTemplatePixels, DeclaredPixelsOfFile(path));
    for (const Design& design : designs)
        needs.designPixels.push_back(DeclaredPixelsOfFile(design.path));
    needs.scalesDesigns = placement != Placement::Stretch;
    needs.jobs = jobs;
    return RunBudget(SystemLimits::OfThisProcess(), needs);
}
