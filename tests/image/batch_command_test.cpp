// quillaro-batch runs the code of the Go button: for the same inputs it writes
// the same files, byte for byte, whatever its number of workers.
#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/image.h>

#include <cstdlib>
#include <string>

#include "batch/batch_run.h"
#include "imagefile/image_loading.h"
#include "support/batch_fixtures.h"
#include "support/run_to_the_end.h"
#include "templates/template_files.h"

namespace {
// Noise with a key rectangle, so that both rules of the colour key show.
wxImage Template(int width, int height, int seed)
{
    wxImage image(width, height, false);
    unsigned char* p = image.GetData();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, p += 3) {
            const bool key = x > width / 3 && y < height / 2;
            p[0] = key ? 255 : (x * 7 + y * 3 + seed) % 256;
            p[1] = key ? 0 : (x * 13 + seed) % 256;
            p[2] = key ? 0 : (y * 5 + seed) % 256;
        }
    return image;
}

std::string Contents(const wxString& path)
{
    std::string bytes;
    wxFFile file(path, "rb");
    if (file.IsOpened()) {
        bytes.resize(static_cast<std::size_t>(file.Length()));
        file.Read(bytes.data(), bytes.size());
    }
    return bytes;
}

wxArrayString FileNames(const wxString& folder)
{
    wxArrayString names;
    wxDir::GetAllFiles(folder, &names, wxEmptyString, wxDIR_FILES);
    for (wxString& name : names)
        name = wxFileName(name).GetFullName();
    names.Sort();
    return names;
}
}  // namespace

TEST(BatchCommand, WritesTheBytesThatGoWrites)
{
    char pattern[] = "/tmp/quillaro-batch-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const wxString root = pattern;
    const wxString templates = root + "/Templates";
    ASSERT_TRUE(wxFileName::Mkdir(templates + "/sub", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    ASSERT_TRUE(wxFileName::Mkdir(root + "/go") && wxFileName::Mkdir(root + "/command"));
    ASSERT_TRUE(Template(50, 30, 1).SaveFile(root + "/background.png"));
    ASSERT_TRUE(Template(80, 40, 2).SaveFile(templates + "/a.png"));
    ASSERT_TRUE(Template(30, 60, 3).SaveFile(templates + "/b.jpg"));
    ASSERT_TRUE(Template(40, 20, 4).SaveFile(templates + "/c.png"));
    ASSERT_TRUE(wxRenameFile(templates + "/c.png", templates + "/c.gif"));
    ASSERT_TRUE(Template(70, 50, 5).SaveFile(templates + "/sub/d.bmp"));
    ASSERT_TRUE(Template(20, 20, 6).SaveFile(templates + "/sub/a.png"));

    wxImage background;
    wxString reason;
    ASSERT_TRUE(LoadImageFile(root + "/background.png", background, reason));
    const wxArrayString all = ScanTemplateFolder(templates).files;
    RunToTheEnd progress;
    const BatchReport report = RunBatch(background, all, all, root + "/go", progress);
    ASSERT_TRUE(report.failures.empty());

    const wxString command = wxString::Format(
        "%s --quiet --jobs 3 --background %s/background.png --templates %s --output %s/command",
        QUILLARO_BATCH_COMMAND, root, templates, root);
    EXPECT_EQ(std::system(command.utf8_str()), 0);

    const wxArrayString written = FileNames(root + "/go");
    EXPECT_EQ(written.size(), 4u);
    EXPECT_EQ(FileNames(root + "/command"), written);
    for (const wxString& name : written)
        EXPECT_TRUE(Contents(root + "/go/" + name) == Contents(root + "/command/" + name))
            << name << " differs";
    wxFileName::Rmdir(root, wxPATH_RMDIR_RECURSIVE);
}
