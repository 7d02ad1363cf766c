// Loading keeps no shared state: files loaded on several threads at once give
// what they give on one.
#include <gtest/gtest.h>
#include <wx/dir.h>

#include <thread>
#include <vector>

#include "imagefile/image_loading.h"

namespace {

struct Outcome {
    bool loaded;
    wxString reason;
    wxSize size;
    bool operator==(const Outcome& o) const
    {
        return loaded == o.loaded && reason == o.reason && size == o.size;
    }
};

std::vector<Outcome> LoadAll(const wxArrayString& paths)
{
    std::vector<Outcome> outcomes;
    for (const wxString& path : paths) {
        wxImage image;
        wxString reason;
        const bool loaded = LoadImageFile(path, image, reason);
        outcomes.push_back({loaded, reason, loaded ? image.GetSize() : wxSize()});
    }
    return outcomes;
}

TEST(LoadingThreads, FourThreadsGetWhatOneGets)
{
    wxArrayString paths;
    wxDir::GetAllFiles(QUILLARO_HOSTILE_DIR, &paths, "*.*");
    paths.Sort();
    ASSERT_GT(paths.size(), 40u);
    const std::vector<Outcome> expected = LoadAll(paths);

    std::vector<std::vector<Outcome>> got(4);
    std::vector<std::thread> workers;
    for (auto& outcomes : got)
        workers.emplace_back([&outcomes, &paths] {
            for (int round = 0; round < 5; ++round)
                outcomes = LoadAll(paths);
        });
    for (auto& worker : workers)
        worker.join();
    for (const auto& outcomes : got)
        EXPECT_TRUE(outcomes == expected);
}

}  // namespace
