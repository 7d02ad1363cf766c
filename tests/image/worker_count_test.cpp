#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/image.h>

#include "batch/worker_count.h"
#include "imagefile/declared_size.h"
#include "imagefile/image_loading.h"

namespace {

// What a header declares is what the file decodes to, in every format.
TEST(DeclaredSize, IsTheDecodedSizeForEveryValidFile)
{
    wxArrayString files;
    wxDir::GetAllFiles(wxString(QUILLARO_HOSTILE_DIR) + "/valid", &files);
    ASSERT_GT(files.size(), 10u);
    for (const wxString& path : files) {
        wxImage image;
        wxString reason;
        ASSERT_TRUE(LoadImageFile(path, image, reason)) << path << ": " << reason;
        EXPECT_EQ(std::uint64_t(image.GetWidth()) * image.GetHeight(), DeclaredPixelsOfFile(path))
            << path;
    }
    EXPECT_EQ(0u, DeclaredPixelsOfFile(QUILLARO_HOSTILE_DIR "/make_hostile.py"));
    EXPECT_EQ(0u, DeclaredPixelsOfFile(QUILLARO_HOSTILE_DIR "/no such file"));
    EXPECT_EQ(20000u * 20000u, DeclaredPixelsOfFile(QUILLARO_HOSTILE_DIR "/png_declares_20000x20000.png"));
}

TEST(WorkerCount, FewerWorkersWhenTheLargestTemplateWouldNotFit)
{
    const std::uint64_t gib = std::uint64_t(1) << 30;
    const struct {
        int wanted;
        std::uint64_t available;
        std::uint64_t pixels;
        int workers;
    } cases[] = {
        {8, 16 * gib, 1920 * 1080, 8},         // plenty
        {16, 8 * gib, 13000 * 13000, 3},       // 13000 x 13000 templates: about 2.7 GB each
        {16, 1 * gib, 13000 * 13000, 1},       // never fewer than one
        {4, 0, 1920 * 1080, 4},                // memory unknown: every core
        {4, 1 * gib, 0, 4},                    // sizes unknown: every core
        {3, 64 * gib, 1, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.workers, WorkersThatFit(c.wanted, c.available, c.pixels))
            << c.wanted << " wanted, " << c.available << " bytes, " << c.pixels << " pixels";
    EXPECT_GT(AvailableMemory(), 0u);
}

}  // namespace
