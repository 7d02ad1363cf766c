#include "batch/run_budget.h"

#include <algorithm>

#include "imagefile/declared_size.h"
#include "imagefile/image_checks.h"
#include "save/sync_crew.h"

namespace {
// Saves waiting at once for the I/O thread; more would only lengthen the
// gathering before a sync, not shorten the disk's work.
constexpr std::size_t kMostWaitingSaves = 256;
// Saves gathered before a sync: on 5,000 small results, batches of 128 (or
// 40 ms) with 16 sync threads took 6-8 % less time than 64 with 8.
constexpr std::size_t kMostGatheredSaves = 128;
constexpr std::size_t kMostSyncThreads = 16;
// Scaled sizes each design keeps: a few sizes taken in turn, never more than
// this many bytes.
constexpr std::size_t kKeptSizes = 8;
constexpr std::uint64_t kMostKeptBytes = std::uint64_t(256) << 20;
// Past a few jobs a core, each more only waits for a core while it holds a
// template's memory.
constexpr int kMostJobsPerCore = 2;
// Bytes a pixel a decoder may hold while it works on a design.
constexpr std::uint64_t kDecodingBytesPerPixel = 12;
// The least a template can be composed in: its pixels decoded (3 bytes each:
// the toolkit keeps RGB whatever the file holds) and its result (3 more, a
// new image), which live together while it is composed. The decoder's and
// encoder's buffers, the encoded file and the design only add to it.
constexpr std::uint64_t kLeastBytesPerPixel = 6;

// Bytes a worker may hold for a template of `pixels` pixels: the template
// decoded (RGB and perhaps alpha: 4 bytes a pixel), the result (3), its
// encoded file (at most about 3 for incompressible pixels), the stretched
// design rows (at most 3), and as much again in slack for the decoders' and
// encoders' own buffers.
std::uint64_t BytesPerWorker(std::uint64_t pixels)
{
    return pixels * 16 + (64u << 20);
}

unsigned long long Megabytes(std::uint64_t bytes)
{
    return static_cast<unsigned long long>(bytes >> 20);
}

// That `count` templates, the largest of `pixels` pixels, need more than
// `limit` bytes, which `which` tells the kind of.
wxString NeedBeyond(std::size_t count, std::uint64_t pixels, std::uint64_t limit,
                    const char* which)
{
    if (count == 1)
        return wxString::Format("a template (%llu pixels) needs about %llu MB, more than the "
                                "%llu MB this process may take%s",
                                static_cast<unsigned long long>(pixels),
                                Megabytes(BytesPerWorker(pixels)), Megabytes(limit), which);
    return wxString::Format("%zu templates need more than the %llu MB this process may take%s, "
                            "the largest (%llu pixels) about %llu MB",
                            count, Megabytes(limit), which,
                            static_cast<unsigned long long>(pixels),
                            Megabytes(BytesPerWorker(pixels)));
}

// A template that takes more than half the memory has no room beside even a
// second one its size: alone it has all of it. One that cannot be composed
// even in everything the limits let this process take fails at once, rather
// than have the system end the process and every template with it.
TemplateRoom RoomOf(std::uint64_t pixels, std::uint64_t memory, std::uint64_t certainMemory)
{
    if (pixels == 0)
        return TemplateRoom::Shared;
    if (certainMemory != 0 && pixels * kLeastBytesPerPixel > certainMemory)
        return TemplateRoom::TooLarge;
    if (memory != 0 && BytesPerWorker(pixels) > memory / 2)
        return TemplateRoom::Alone;
    return TemplateRoom::Shared;
}
}  // namespace

RunBudget::RunBudget(const SystemLimits& system, const RunNeeds& needs)
    : memory(system.memory), certainMemory(system.certainMemory)
{
    templatePixels.reserve(needs.templatePixels.size());
    for (const std::uint64_t pixels : needs.templatePixels)
        templatePixels.push_back(pixels > kMaxImagePixels ? 0 : pixels);
    // Alone and too large templates take no share of the workers' memory.
    std::uint64_t largestShared = 0, largestAlone = 0, largestTooLarge = 0, largestOver = 0;
    std::size_t shared = 0, tooLarge = 0, over = 0;
    for (std::size_t i = 0; i < templatePixels.size(); ++i) {
        const std::uint64_t pixels = templatePixels[i];
        switch (RoomFor(i)) {
        case TemplateRoom::Shared:
            ++shared;
            largestShared = std::max(largestShared, pixels);
            break;
        case TemplateRoom::Alone:
            largestAlone = std::max(largestAlone, pixels);
            if (BytesPerWorker(pixels) > memory) {
                ++over;
                largestOver = std::max(largestOver, pixels);
            }
            break;
        case TemplateRoom::TooLarge:
            ++tooLarge;
            largestTooLarge = std::max(largestTooLarge, pixels);
            break;
        }
    }
    // Said before the run, not found out when the system ends it.
    if (tooLarge > 0)
        notes.push_back(NeedBeyond(tooLarge, largestTooLarge, certainMemory,
                                   " at all (its control group's memory limit or ulimit -v)") +
                        (tooLarge == 1 ? ": it" : ": they") +
                        " will fail at once, before taking any memory");
    if (over > 0)
        notes.push_back(NeedBeyond(over, largestOver, memory,
                                   " (its control group's limit or what the system has "
                                   "available)") +
                        (over == 1 ? ": composed alone, it" : ": composed alone, they") +
                        " may fail or be ended for want of memory");

    int wanted = needs.jobs > 0 ? needs.jobs : std::max(system.cores, 1);
    const int mostJobs = std::max(system.cores, 1) * kMostJobsPerCore;
    if (wanted > mostJobs) {
        notes.push_back(wxString::Format("--jobs %d lowered to %d: the process may run on %d %s, "
                                         "and more than %d jobs a core only wait for one",
                                         wanted, mostJobs, system.cores,
                                         system.cores == 1 ? "core" : "cores", kMostJobsPerCore));
        wanted = mostJobs;
    }
    if (!templatePixels.empty())
        wanted = int(std::min<std::size_t>(std::size_t(wanted), std::max<std::size_t>(shared, 1)));
    workers = wanted;
    // Asked for, the workers are the caller's choice as far as memory goes.
    if (needs.jobs == 0 && system.memory != 0 && largestShared != 0)
        workers = int(std::clamp<std::uint64_t>(system.memory / BytesPerWorker(largestShared), 1,
                                                std::uint64_t(wanted)));
    // The I/O thread takes one of the threads left; with none, the calling
    // thread does the work.
    if (system.threads != SystemLimits::kNoThreadBound) {
        const std::size_t byThreads = std::max<std::size_t>(system.threads, 2) - 1;
        if (std::size_t(workers) > byThreads) {
            if (needs.jobs > 0)
                notes.push_back(
                    wxString::Format("%zu %s, not %d: the process may start ", byThreads,
                                     byThreads == 1 ? "worker" : "workers", workers) +
                    (system.threads == 0
                         ? wxString("no more threads")
                         : wxString::Format("only %zu more %s", system.threads,
                                            system.threads == 1 ? "thread" : "threads")) +
                    " (a limit on processes or threads)" +
                    (system.threads > 1 ? ", one of them for writing" : ""));
            workers = int(byThreads);
        }
    }

    // Each worker holds the template it reads and, for each design of its
    // turn, a save (two with mattes); each design of a turn holds its results
    // folder (and its matte folder) for the turn; each waiting save holds its
    // temporary. In subfolders a save may hold a folder no other holds.
    const std::size_t savesPerUnit = needs.writesMattes ? 2 : 1;
    const std::size_t foldersPerDesign = needs.writesMattes ? 2 : 1;
    const std::size_t filesPerSave = needs.resultsInSubfolders ? 2 : 1;
    const std::size_t filesPerDesignOnWorker = savesPerUnit * filesPerSave;
    const std::size_t files =
        system.openFiles == 0
            ? 0
            : std::max<std::size_t>(system.openFiles, kReservedFiles + 4) - kReservedFiles;
    // The workers take at most half the files with a design a turn, the
    // designs' turns at most half with the workers.
    if (files != 0)
        workers = std::clamp(int(files / (2 * (1 + filesPerDesignOnWorker))), 1, workers);
    const std::size_t halfFiles = files / 2;
    const std::size_t designsByFiles =
        files == 0 ? std::size_t(-1)
                   : std::max<std::size_t>(
                         (halfFiles > std::size_t(workers) ? halfFiles - workers : 0) /
                             (std::size_t(workers) * filesPerDesignOnWorker + foldersPerDesign),
                         1);

    std::uint64_t largestDesign = 0;
    for (const std::uint64_t pixels : needs.designPixels)
        largestDesign = std::max(largestDesign, pixels);
    // In hand at once: the workers' Shared templates, or one Alone.
    const std::uint64_t workersBytes = std::uint64_t(workers) * BytesPerWorker(largestShared);
    const std::uint64_t inHandBytes = std::max(workersBytes, BytesPerWorker(largestAlone));
    const std::uint64_t inHandPixels =
        std::max(std::uint64_t(workers) * largestShared, largestAlone);
    std::uint64_t forDesigns = 0;  // unknown
    if (system.memory != 0) {
        const std::uint64_t reserved = inHandBytes + largestDesign * kDecodingBytesPerPixel;
        forDesigns = system.memory > reserved ? system.memory - reserved : 1;
    }
    // A scaled size is never larger than a template; a design's sizes take
    // no more than a quarter of what the designs may take.
    const std::uint64_t largestTemplate = std::max(largestShared, largestAlone);
    std::uint64_t keptBytes =
        needs.scalesDesigns ? std::min(kMostKeptBytes, kKeptSizes * largestTemplate * 3) : 0;
    if (forDesigns != 0)
        keptBytes = std::min(keptBytes, forDesigns / 4);
    keptScaled = {kKeptSizes, std::size_t(keptBytes)};

    std::size_t longestTurn = 0, inTurn = 0;
    std::uint64_t held = 0;
    for (std::size_t d = 0; d < needs.designPixels.size(); ++d) {
        const std::uint64_t bytes = needs.designPixels[d] * 4 + inHandPixels * 3 + keptBytes;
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

    const std::size_t turn = std::max<std::size_t>(longestTurn, 1);
    const std::size_t heldByTurn =
        std::size_t(workers) * (1 + turn * filesPerDesignOnWorker) + turn * foldersPerDesign;
    waitingSaves =
        files == 0 ? kMostWaitingSaves
                   : std::clamp<std::size_t>((files > heldByTurn ? files - heldByTurn : 0) /
                                                 filesPerSave,
                                             savesPerUnit, kMostWaitingSaves);
    gatheredSaves = std::clamp<std::size_t>(waitingSaves / 2, 1, kMostGatheredSaves);

    // The sync threads beside the I/O thread only wait for the disk; each
    // takes a small stack of address space, out of what the workers leave.
    std::size_t helpers = kMostSyncThreads - 1;
    if (system.threads != SystemLimits::kNoThreadBound) {
        const std::size_t taken = std::size_t(workers) + 1;
        helpers = std::min(helpers, system.threads > taken ? system.threads - taken : 0);
    }
    if (system.memory != 0) {
        const std::uint64_t left = system.memory > workersBytes ? system.memory - workersBytes : 0;
        helpers = std::size_t(std::min<std::uint64_t>(helpers, left / SyncThreadStackBytes()));
    }
    syncThreads = 1 + helpers;
}

TemplateRoom RunBudget::RoomFor(std::size_t templateIndex) const
{
    return templateIndex < templatePixels.size()
               ? RoomOf(templatePixels[templateIndex], memory, certainMemory)
               : TemplateRoom::Shared;
}

wxString RunBudget::TooLargeReason(std::size_t templateIndex) const
{
    if (RoomFor(templateIndex) != TemplateRoom::TooLarge)
        return wxString();
    return wxString::Format("needs about %llu MB, more than the %llu MB this process may take",
                            Megabytes(BytesPerWorker(templatePixels[templateIndex])),
                            Megabytes(certainMemory));
}

RunBudget RunBudget::Of(const wxArrayString& templates, const std::vector<Design>& designs,
                        Placement placement, int jobs, bool writesMattes,
                        bool resultsInSubfolders)
{
    RunNeeds needs;
    needs.templatePixels.reserve(templates.size());
    for (const wxString& path : templates)
        needs.templatePixels.push_back(DeclaredPixelsOfFile(path));
    for (const Design& design : designs)
        needs.designPixels.push_back(DeclaredPixelsOfFile(design.path));
    needs.scalesDesigns = placement != Placement::Stretch;
    needs.writesMattes = writesMattes;
    needs.resultsInSubfolders = resultsInSubfolders;
    needs.jobs = jobs;
    return RunBudget(SystemLimits::OfThisProcess(), needs);
}
