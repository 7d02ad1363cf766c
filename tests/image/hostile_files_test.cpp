// Broken and hostile files: each is refused with a reason, or loads, and none
// makes the toolkit assert. CTest also runs these under valgrind, which sees
// the toolkit's own reads and writes.
#include <gtest/gtest.h>
#include <wx/debug.h>
#include <wx/dir.h>

#include <string>

#include "compose/batch_run.h"
#include "imagefile/image_loading.h"
#include "support/batch_fixtures.h"
#include "support/file_bytes.h"
#include "support/image_assert.h"
#include "support/run_to_the_end.h"
#include "support/temp_working_dir.h"

namespace {

const wxString kHostileDir = QUILLARO_HOSTILE_DIR;

wxString HostileFile(const wxString& relative)
{
    return kHostileDir + "/" + relative;
}

// Counts toolkit asserts while a test runs instead of letting them stop it.
class Hostile : public ::testing::Test {
protected:
    void SetUp() override
    {
        asserts = 0;
        previous = wxSetAssertHandler(&Hostile::Count);
    }
    void TearDown() override
    {
        wxSetAssertHandler(previous);
        EXPECT_EQ(asserts, 0) << "a toolkit assert fired while loading";
    }

    static void Count(const wxString&, int, const wxString&, const wxString&, const wxString&)
    {
        ++asserts;
    }

    static int asserts;
    wxAssertHandler_t previous = nullptr;
};
int Hostile::asserts = 0;

struct Refusal {
    const char* file;
    const char* reason;  // part of the reason given
};

std::ostream& operator<<(std::ostream& out, const Refusal& r) { return out << r.file; }

class HostileFiles : public Hostile, public ::testing::WithParamInterface<Refusal> {};

TEST_P(HostileFiles, AreRefusedWithAReason)
{
    wxImage image;
    wxString reason;
    EXPECT_FALSE(LoadImageFile(HostileFile(GetParam().file), image, reason));
    EXPECT_FALSE(image.IsOk());
    EXPECT_TRUE(reason.Contains(GetParam().reason)) << "reason: " << reason;
}

INSTANTIATE_TEST_SUITE_P(
    EachDefect, HostileFiles,
    ::testing::Values(
        Refusal{"gif_lzw_code_size_12.gif", "LZW code size 12"},
        Refusal{"gif_first_frame_1x0.gif", "declares no pixels"},
        Refusal{"gif_index_past_table.gif", "colour 3 of a table of 2"},
        Refusal{"gif_cut_in_image_data.gif", "cut short"},
        Refusal{"bmp_rle8_run_past_row.bmp", "writes outside the image"},
        Refusal{"bmp_rle8_delta_past_end.bmp", "writes outside the image"},
        Refusal{"bmp_rle4_run_past_row.bmp", "writes outside the image"},
        Refusal{"bmp_index_past_palette.bmp", "colour 255 of a palette of 2"},
        Refusal{"bmp_no_pixels.bmp", "declares no pixels"},
        Refusal{"ico_rle8_run_past_row.ico", "writes outside the image"},
        Refusal{"cur_rle8_run_past_row.cur", "writes outside the image"},
        Refusal{"ico_index_past_palette.ico", "colour 255 of a palette of 2"},
        Refusal{"cur_index_past_palette.cur", "colour 255 of a palette of 2"},
        Refusal{"xpm_width_times_cpp_wraps.xpm", "shorter than the image is wide"},
        Refusal{"xpm_cut_in_string.xpm", "ends inside a string"},
        Refusal{"xpm_cut_in_comment.xpm", "ends inside a comment"},
        Refusal{"xpm_duplicate_colour.xpm", "defines a colour twice"},
        Refusal{"png_declares_20000x20000.png", "declares 20000 x 20000 pixels"},
        Refusal{"png_declares_60000x60000.png", "declares 60000 x 60000 pixels"},
        Refusal{"jpeg_declares_65000x65000.jpg", "declares 65000 x 65000 pixels"},
        Refusal{"ico_png_declares_20000x20000.ico", "declares 20000 x 20000 pixels"},
        // Found by fuzzing and by mutating the valid files, then seen by valgrind.
        Refusal{"found_gif_code_past_alphabet.gif", "GIF data is damaged"},
        Refusal{"found_gif_second_frame_cut_at_block.gif", "cut short"}));

// A valid file of each format, whole and cut short at several lengths.
class HostileCutShort : public Hostile, public ::testing::WithParamInterface<const char*> {};

TEST_P(HostileCutShort, LoadsWholeAndIsRefusedOrLoadsWhenCut)
{
    const std::string bytes = ReadBytes(HostileFile(wxString("valid/") + GetParam()));
    ASSERT_GT(bytes.size(), 16u);
    wxImage image;
    wxString reason;
    ASSERT_TRUE(LoadImageFromMemory(bytes.data(), bytes.size(), image, reason)) << reason;
    const wxSize whole = image.GetSize();

    const std::size_t n = bytes.size();
    for (const std::size_t length : {std::size_t(1), std::size_t(7), n / 4, n / 2, n * 3 / 4,
                                     n - 2, n - 1}) {
        SCOPED_TRACE(testing::Message() << "cut to " << length << " of " << n << " bytes");
        if (LoadImageFromMemory(bytes.data(), length, image, reason)) {
            // Only a cut in trailing bytes the decoder never reads may load.
            EXPECT_EQ(image.GetSize(), whole);
        } else {
            EXPECT_FALSE(image.IsOk());
            EXPECT_FALSE(reason.empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachFormat, HostileCutShort,
                         ::testing::Values("quillaro.bmp", "quillaro.1bit.bmp",
                                           "quillaro.8bit.bmp", "quillaro.32bit.bmp",
                                           "quillaro.core.bmp", "quillaro.rle8.bmp",
                                           "quillaro.rle4.bmp", "quillaro.ico",
                                           "quillaro.png.ico", "quillaro.cur", "quillaro.xpm",
                                           "quillaro.comments.xpm", "quillaro.jpg",
                                           "quillaro.png", "quillaro.gif",
                                           "quillaro.interlaced.gif", "quillaro.animated.gif"));

// Each format declaring exactly the limit (or, for 16-bit sizes, the nearest
// size below it) and just over it. None carries pixel data: the first is
// refused for that, the second for its size before anything is allocated.
class HostilePixelLimit : public Hostile, public ::testing::WithParamInterface<const char*> {};

TEST_P(HostilePixelLimit, RefusesOnlyWhatIsOverTheLimit)
{
    const bool wide = wxString(GetParam()) == "gif" || wxString(GetParam()) == "jpg";
    wxImage image;
    wxString reason;

    EXPECT_FALSE(LoadImageFile(HostileFile(wxString("limit/at.") + GetParam()), image, reason));
    EXPECT_FALSE(reason.Contains("declares")) << "reason: " << reason;

    EXPECT_FALSE(LoadImageFile(HostileFile(wxString("limit/over.") + GetParam()), image, reason));
    EXPECT_EQ(reason, wxString::Format("it declares %s pixels, more than the 178,956,970 an "
                                       "image may have",
                                       wide ? "65535 x 2731" : "10 x 17895698"));
}

INSTANTIATE_TEST_SUITE_P(EachFormat, HostilePixelLimit,
                         ::testing::Values("bmp", "ico", "cur", "xpm", "jpg", "png", "gif"));

// Every hostile file as a template between good ones: each is reported with
// its reason, and every good one is written as if they were not there.
TEST_F(Hostile, RunWritesEveryOtherOutput)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    ASSERT_TRUE(wxFileName::Mkdir("Templates") && wxFileName::Mkdir("out"));
    const wxImage background = MakeBackground(32, 32);
    const wxImage good = MakeTemplate(40, 30, 70);

    wxArrayString hostile;
    wxDir::GetAllFiles(kHostileDir, &hostile, "*.*", wxDIR_FILES);
    hostile.Sort();
    wxArrayString ticked;
    wxArrayString expected;
    for (std::size_t i = 0; i <= hostile.size(); ++i) {
        if (i % 8 == 0 || i == hostile.size()) {
            expected.push_back(wxString::Format("good%zu.png", i));
            ticked.push_back("Templates/" + expected.back());
            ASSERT_TRUE(good.SaveFile(ticked.back(), wxBITMAP_TYPE_PNG));
        }
        if (i == hostile.size() || hostile[i].EndsWith(".py"))
            continue;
        ticked.push_back("Templates/" + wxFileName(hostile[i]).GetFullName());
        WriteBytes(ticked.back(), ReadBytes(hostile[i]));
    }

    RunToTheEnd goOn;
    const BatchReport report = RunBatch(background, ticked, ticked, "out", goOn);

    expected.Sort();
    EXPECT_EQ(report.written, int(expected.size()));
    EXPECT_EQ(report.failures.size(), ticked.size() - expected.size());
    for (const BatchFailure& failure : report.failures)
        EXPECT_FALSE(failure.reason.empty()) << failure.templatePath;
    EXPECT_EQ(FolderContents("out"), expected);
    for (const wxString& name : expected) {
        wxImage written("out/" + name);
        EXPECT_TRUE(ImagesEqual(Expected(background, good), written)) << name;
    }
}

}  // namespace
