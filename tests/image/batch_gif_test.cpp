// quillaro-batch writes GIF results on several workers at once. Each worker
// has its own encoder, so the files are those that one worker writes.
#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/image.h>

#include <cstdlib>

#include "save/safe_save.h"
#include "support/colour_images.h"
#include "support/file_bytes.h"
#include "support/save_image.h"
#include "support/temp_working_dir.h"

namespace {
// Few colours around a key rectangle, or, for `many`, more than a GIF holds.
wxImage GifTemplate(int k, bool many)
{
    wxImage image = WithColours(300 + k, 200, many ? 1000 : 20 + 9 * k);
    for (int y = 20; y < 120; ++y)
        for (int x = 40 + k; x < 200; ++x)
            image.SetRGB(x, y, 255, 0, 0);
    return image;
}

int RunCommand(const wxString& root, int jobs, const wxString& output)
{
    const wxString command = wxString::Format(
        "%s --quiet --jobs %d --background %s/background.png --templates %s/Templates "
        "--output %s/%s",
        QUILLARO_BATCH_COMMAND, jobs, root, root, root, output);
    return std::system(command.utf8_str());
}
}  // namespace

TEST(BatchCommand, GifResultsAreTheSameBytesWhateverTheNumberOfJobs)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    ASSERT_TRUE(wxFileName::Mkdir("Templates") && wxFileName::Mkdir("one") &&
                wxFileName::Mkdir("four"));
    ASSERT_TRUE(WithColours(150, 100, 40).SaveFile("background.png"));
    wxString reason;
    const int templates = 20;
    for (int k = 0; k < templates; ++k)  // every fourth result is reduced to 256 colours
        ASSERT_TRUE(SaveImage(GifTemplate(k, k % 4 == 3),
                                    wxString::Format("Templates/t%02d.gif", k), reason))
            << reason;

    ASSERT_EQ(0, RunCommand(dir.GetPath(), 1, "one"));
    ASSERT_EQ(0, RunCommand(dir.GetPath(), 4, "four"));
    const wxArrayString written = FolderContents("one");
    EXPECT_EQ(size_t(templates), written.size());
    EXPECT_EQ(written, FolderContents("four"));
    for (const wxString& name : written)
        EXPECT_TRUE(ReadBytes("one/" + name) == ReadBytes("four/" + name)) << name << " differs";
}
