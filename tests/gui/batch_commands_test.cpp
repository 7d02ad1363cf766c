#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/progdlg.h>
#include <wx/quantize.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include <dirent.h>

#include "app/main_frame.h"
#include "app/progress_window.h"
#include "common/command_ids.h"
#include "support/batch_fixtures.h"
#include "support/file_bytes.h"
#include "support/file_chooser_answer.h"
#include "support/folder_chooser_answer.h"
#include "support/image_assert.h"
#include "support/log_capture.h"
#include "support/modal_hook.h"
#include "support/scratch_mount.h"
#include "support/strip_pictures.h"
#include "support/temp_working_dir.h"
#include "support/template_dialog_of.h"
#include "support/user_clicks.h"
#include "templates/template_dialog.h"

namespace {
wxImage Load(const wxString& path)
{
    wxLogNull quiet;
    return wxImage(path, wxBITMAP_TYPE_ANY);
}

// Lossy formats: the same size and, on average, close to the expected pixels.
::testing::AssertionResult ImagesClose(const wxImage& expected, const wxImage& actual)
{
    if (!actual.IsOk() || expected.GetSize() != actual.GetSize())
        return ::testing::AssertionFailure() << "missing or of another size";
    double sum = 0;
    const long n = 3L * expected.GetWidth() * expected.GetHeight();
    for (long i = 0; i < n; ++i)
        sum += std::abs(int(expected.GetData()[i]) - int(actual.GetData()[i]));
    if (sum / n > 12)
        return ::testing::AssertionFailure() << "mean difference " << sum / n;
    return ::testing::AssertionSuccess();
}

// A workspace in a fresh working directory, with the main window as the
// program builds it and the buttons a user presses.
class BatchCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.IsOk());
        wxFileName::Mkdir("Templates/sub", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        wxFileName::Mkdir("out");
        ASSERT_TRUE(MakeBackground(50, 40).SaveFile("background.png", wxBITMAP_TYPE_PNG));
        MakeStripPictures();
        {
            wxLogNull quiet;  // no icon
            frame = new MainFrame(nullptr, wxID_ANY, "Quillaro");
        }
        chosenFolder = Abs("out");
    }

    void TearDown() override
    {
        frame->Destroy();
        wxYield();
    }

    static void AddTemplate(const wxString& name, unsigned char shade, wxBitmapType type,
                            int width = 60, int height = 30)
    {
        wxImage image = MakeTemplate(width, height, shade);
        if (type == wxBITMAP_TYPE_GIF) {  // the GIF writer wants a palette
            const wxImage plain = image;
            wxQuantize::Quantize(plain, image, 256, nullptr, wxQUANTIZE_FILL_DESTINATION_IMAGE);
        }
        ASSERT_TRUE(image.SaveFile(name, type)) << name;
    }

    wxString Abs(const wxString& name) const { return work.GetPath() + "/" + name; }

    void Press(int id) { PressButton(frame, id); }

    void ChooseBackground()
    {
        AnswerFileChooser answer(Abs("background.png"));
        Press(ID_CHOOSE_BACKGROUND);
        ASSERT_TRUE(answer.Answered());
    }

    // Presses the results folder button and confirms `chosenFolder`.
    void ChooseOutput()
    {
        AnswerFolderChooser answer(chosenFolder);
        Press(ID_CHOOSE_OUTPUT);
        EXPECT_TRUE(answer.Answered());
    }

    // Scans "Templates" as the templates button does and ticks every entry.
    void TickAll()
    {
        TemplateDialog* dialog = TemplateDialogOf(frame);
        dialog->RefreshTemplateList();
        for (int i = 0; i < dialog->GetTemplateCount(); ++i)
            Tick(i);
    }

    // Entry `index` of the template window, ticked as a user does.
    void Tick(int index) { ::Tick(CheckBox(index)); }

    wxCheckBox* CheckBox(int index)
    {
        return TemplateBoxOf(TemplateDialogOf(frame), index);
    }

    // Everything chosen, every template ticked.
    void Prepare()
    {
        ChooseBackground();
        TickAll();
        ChooseOutput();
    }

    // Go that must show nothing at all at its end.
    void GoQuietly()
    {
        GTestModalHook noDialog(__FILE__, __LINE__, "GoQuietly");
        Press(ID_GO);
        noDialog.CheckUnmetExpectations();
    }

    wxString GoAndReadMessage()
    {
        wxString message, caption;
        wxTEST_DIALOG(Press(ID_GO), ExpectMessage(&message, &caption));
        EXPECT_EQ("Quillaro", caption);
        return message;
    }

    TempWorkingDir work;
    MainFrame* frame = nullptr;
    wxString chosenFolder;  // what the folder chooser is answered with
    const wxImage background = MakeBackground(50, 40);
};
}  // namespace

TEST_F(BatchCommandsTest, GoComposesEveryTickedTemplateIntoTheResultsFolder)
{
    AddTemplate("Templates/sub/a.png", 10, wxBITMAP_TYPE_PNG);  // listed first: overwritten
    AddTemplate("Templates/a.png", 20, wxBITMAP_TYPE_PNG);
    AddTemplate("Templates/b.bmp", 30, wxBITMAP_TYPE_BMP, 40, 80);  // taller: stretched
    AddTemplate("Templates/c.gif", 40, wxBITMAP_TYPE_GIF);
    AddTemplate("Templates/d.jpg", 50, wxBITMAP_TYPE_JPEG, 30, 20);  // smaller: no stretch
    AddTemplate("Templates/e.jpg", 60, wxBITMAP_TYPE_PNG);  // PNG inside, JPEG out
    AddTemplate("Templates/sub/f.xpm", 70, wxBITMAP_TYPE_XPM);
    WriteBytes("Templates/Thumbs.db", "a thumbnail cache");
    Prepare();
    EXPECT_EQ(Abs("out") + "/a.png: the result of Templates/a.png replaced that of "
                           "Templates/sub/a.png.",
              GoAndReadMessage());

    auto expected = [this](const char* name) {
        return Expected(background, Load(wxString("Templates/") + name));
    };
    EXPECT_TRUE(ImagesEqual(expected("a.png"), Load("out/a.png")));
    // PNG as the library writes it with no options set.
    ASSERT_TRUE(expected("a.png").SaveFile("plain.png", wxBITMAP_TYPE_PNG));
    EXPECT_TRUE(ReadBytes("plain.png") == ReadBytes("out/a.png"));
    EXPECT_TRUE(ImagesEqual(expected("b.bmp"), Load("out/b.bmp")));
    EXPECT_TRUE(ImagesEqual(expected("sub/f.xpm"), Load("out/f.xpm")));
    EXPECT_TRUE(ImagesClose(expected("c.gif"), Load("out/c.gif")));
    EXPECT_TRUE(ImagesClose(expected("d.jpg"), Load("out/d.jpg")));
    EXPECT_TRUE(ImagesClose(expected("e.jpg"), Load("out/e.jpg")));
    const struct {
        const char* name;
        const char* magic;
    } formats[] = {{"a.png", "\x89PNG"}, {"b.bmp", "BM"},          {"c.gif", "GIF8"},
                   {"d.jpg", "\xFF\xD8"}, {"e.jpg", "\xFF\xD8"}, {"f.xpm", "/* XPM */"}};
    for (const auto& f : formats)
        EXPECT_EQ(0u, ReadBytes(wxString("out/") + f.name).rfind(f.magic, 0)) << f.name;
    // No Thumbs.db, no temporaries.
    EXPECT_EQ(Names({"a.png", "b.bmp", "c.gif", "d.jpg", "e.jpg", "f.xpm"}), FolderContents("out"));
}

// Cancel, pressed once template k is begun, refuses the next step and the
// waits, so k results are written; the step to the last template comes after
// a Cancel pressed just before it. Once that step has hidden the dialog, the
// run goes on to its end. (That a refused step begins nothing is the engine's.)
TEST_F(BatchCommandsTest, CancelRefusesTheNextStepTheLastIncluded)
{
    for (int pressedAt = 1; pressedAt <= 4; ++pressedAt) {
        SCOPED_TRACE(pressedAt);
        ProgressWindow progress(frame, 4);
        for (int step = 1; step <= pressedAt; ++step)
            ASSERT_TRUE(progress.Step(std::size_t(step - 1), step, 4)) << step;
        wxWindow* cancel = nullptr;
        for (wxWindow* window : wxTopLevelWindows)
            if (wxDynamicCast(window, wxGenericProgressDialog))
                cancel = window->FindWindow(wxID_CANCEL);
        ASSERT_NE(cancel, nullptr);
        wxCommandEvent press(wxEVT_BUTTON, wxID_CANCEL);
        press.SetEventObject(cancel);
        cancel->ProcessWindowEvent(press);
        if (pressedAt < 4) {
            EXPECT_FALSE(progress.Wait());
            EXPECT_FALSE(progress.Step(std::size_t(pressedAt), pressedAt + 1, 4));
        } else {
            EXPECT_TRUE(progress.Wait());
        }
    }
}

TEST_F(BatchCommandsTest, GoAsksForWhatIsMissingAndDoesNothingElse)
{
    AddTemplate("Templates/a.png", 20, wxBITMAP_TYPE_PNG);
    TickAll();
    EXPECT_EQ("Please choose a background image.", GoAndReadMessage());
    ChooseBackground();
    EXPECT_EQ("Please choose a results folder.", GoAndReadMessage());
    chosenFolder = Abs("gone");
    ChooseOutput();
    EXPECT_EQ("Please choose a results folder.", GoAndReadMessage());
    EXPECT_TRUE(FolderContents("out").empty());

    // Nothing ticked: the progress opens and closes, nothing is written or said.
    chosenFolder = Abs("out");
    ChooseOutput();
    TemplateDialogOf(frame)->RefreshTemplateList();
    GoQuietly();
    EXPECT_TRUE(FolderContents("out").empty());
}

TEST_F(BatchCommandsTest, FailuresAreListedInOneMessageAndTheRunGoesOn)
{
    AddTemplate("Templates/a.png", 20, wxBITMAP_TYPE_PNG);
    AddTemplate("Templates/b.png", 30, wxBITMAP_TYPE_PNG);
    WriteBytes("Templates/broken.png", "not an image");
    WriteBytes("Templates/Thumbs.DB", "a thumbnail cache");  // only "db" is skipped
    AddTemplate("Templates/huge.ico", 40, wxBITMAP_TYPE_PNG, 300, 20);  // ICO stops at 256
    Prepare();
    const wxString message = GoAndReadMessage();
    EXPECT_TRUE(message.StartsWith("3 templates gave no result:")) << message;
    for (const char* name : {"Templates/broken.png: ", "Templates/Thumbs.DB: ", "Templates/huge.ico: "})
        EXPECT_NE(wxNOT_FOUND, message.Find(name)) << name << " in " << message;
    EXPECT_EQ(Names({"a.png", "b.png"}), FolderContents("out"));
}

TEST_F(BatchCommandsTest, EveryFailureCanBeReadUnderDetails)
{
    for (int i = 0; i < 25; ++i)
        WriteBytes(wxString::Format("Templates/broken%02d.png", i), "not an image");
    Prepare();
    wxString message, caption, details;
    wxTEST_DIALOG(Press(ID_GO), ExpectMessage(&message, &caption, &details));
    EXPECT_TRUE(message.StartsWith("25 templates gave no result:")) << message;
    EXPECT_NE(wxNOT_FOUND, message.Find("and 5 more.")) << message;
    for (int i = 0; i < 25; ++i)
        EXPECT_NE(wxNOT_FOUND, details.Find(wxString::Format("Templates/broken%02d.png: ", i)))
            << details;
}

TEST_F(BatchCommandsTest, TheTemplatesFolderAsResultsFolderKeepsEveryTemplate)
{
    AddTemplate("Templates/a.png", 20, wxBITMAP_TYPE_PNG);
    AddTemplate("Templates/sub/b.png", 30, wxBITMAP_TYPE_PNG);
    const std::string a = ReadBytes("Templates/a.png");
    Prepare();
    chosenFolder = Abs("Templates");
    ChooseOutput();
    const wxString message = GoAndReadMessage();
    EXPECT_NE(wxNOT_FOUND, message.Find("Templates/a.png: not written")) << message;
    EXPECT_EQ(a, ReadBytes("Templates/a.png"));
    // b.png lands beside the templates, where no template has that name.
    EXPECT_TRUE(wxFileExists("Templates/b.png"));
    EXPECT_EQ(Names({"a.png", "b.png", "sub"}), FolderContents("Templates"));
}

TEST_F(BatchCommandsTest, CancellingTheFolderChooserKeepsTheFolder)
{
    AddTemplate("Templates/a.png", 20, wxBITMAP_TYPE_PNG);
    Prepare();
    wxTEST_DIALOG(Press(ID_CHOOSE_OUTPUT), wxExpectDismissableModal<wxDirDialog>(wxID_CANCEL));
    GoQuietly();
    EXPECT_EQ(Names({"a.png"}), FolderContents("out"));
}

TEST_F(BatchCommandsTest, ViewHandsTheFolderWholeToXdgOpen)
{
    // A stand-in xdg-open first on PATH writes each argument on a line of its own.
    wxFileName::Mkdir("bin");
    const std::string calls = Abs("calls").ToStdString();
    WriteBytes("bin/xdg-open",
               "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + calls + ".part\" && mv \"" + calls +
                   ".part\" \"" + calls + "\"\n");
    chmod("bin/xdg-open", 0755);
    const wxString oldPath = wxGetenv("PATH");
    wxSetEnv("PATH", Abs("bin:") + oldPath);

    Press(ID_VIEW_RESULTS);  // no folder yet: nothing is started
    const wxString odd = Abs("a b $(touch pwned) 'q");
    wxFileName::Mkdir(odd);
    chosenFolder = odd;
    ChooseOutput();
    Press(ID_VIEW_RESULTS);
    for (int i = 0; i < 200 && !wxFileExists("calls"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    wxSetEnv("PATH", oldPath);
    EXPECT_EQ(odd.ToStdString() + "\n", ReadBytes("calls"));
    EXPECT_FALSE(wxFileExists("pwned"));
}

TEST_F(BatchCommandsTest, ViewWithoutXdgOpenSaysSoInTheLog)
{
    wxFileName::Mkdir("empty");
    ChooseOutput();
    const wxString oldPath = wxGetenv("PATH");
    wxSetEnv("PATH", Abs("empty"));
    LogCapture log;
    Press(ID_VIEW_RESULTS);
    wxSetEnv("PATH", oldPath);
    ASSERT_EQ(1u, log.errors.size()) << log.text;
    EXPECT_TRUE(log.errors[0].EndsWith("Cannot open the results folder: xdg-open was not found."))
        << log.errors[0];
}

// Names that are not UTF-8, among them a Latin-1 one beside its UTF-8
// spelling: each entry is readable, and Go composes the very files ticked,
// written under their own bytes. Files are made, listed and read here through
// the C library, by their bytes.
TEST_F(BatchCommandsTest, NamesThatAreNotUtf8AreComposedUnderTheirOwnBytes)
{
    const struct {
        std::string name;
        unsigned char shade;
        const char* label;  // UTF-8
        bool ticked;
    } templates[] = {
        {"caf\xe9.png", 10, "caf\xef\xbf\xbd", true},
        {"caf\xc3\xa9.png", 200, "caf\xc3\xa9", false},
        // Seven bytes that merely look like the start of a long sequence.
        {"\xfe\xaa\x8f\xb7\xa3\x9f\x8d.png", 90,
         "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd",
         true},
    };
    for (const auto& t : templates) {
        AddTemplate("Templates/new.png", t.shade, wxBITMAP_TYPE_PNG);
        ASSERT_EQ(0, std::rename("Templates/new.png", ("Templates/" + t.name).c_str()));
    }
    ChooseBackground();
    ChooseOutput();
    TemplateDialog* dialog = TemplateDialogOf(frame);
    // A label the toolkit cannot turn into UTF-8 fails a check inside it:
    // fail here rather than wait at its dialog.
    static bool checkFailed;
    checkFailed = false;
    const wxAssertHandler_t previous = wxSetAssertHandler(
        [](const wxString&, int, const wxString&, const wxString&, const wxString&) {
            checkFailed = true;
        });
    dialog->RefreshTemplateList();
    wxSetAssertHandler(previous);
    EXPECT_FALSE(checkFailed) << "a name the toolkit cannot show";
    ASSERT_EQ(3, dialog->GetTemplateCount());
    std::set<std::string> ticked;
    for (int i = 0; i < 3; ++i) {
        const std::string path(dialog->GetTemplatePaths()[i].fn_str());
        for (const auto& t : templates) {
            if (path != "Templates/" + t.name)
                continue;
            EXPECT_EQ(wxString::FromUTF8(t.label), CheckBox(i)->GetLabel());
            if (t.ticked) {
                Tick(i);
                ticked.insert(t.name);
            }
        }
    }
    ASSERT_EQ(2u, ticked.size()) << "a name did not come back with its bytes";
    GoQuietly();

    std::set<std::string> written;
    DIR* out = opendir("out");
    ASSERT_NE(out, nullptr);
    while (const dirent* entry = readdir(out))
        if (entry->d_name[0] != '.')
            written.insert(entry->d_name);
    closedir(out);
    EXPECT_EQ(ticked, written);
    for (const auto& t : templates) {
        if (!t.ticked)
            continue;
        std::FILE* file = std::fopen(("out/" + t.name).c_str(), "rb");
        ASSERT_NE(file, nullptr);
        std::string bytes;
        for (int c; (c = std::fgetc(file)) != EOF;)
            bytes += static_cast<char>(c);
        std::fclose(file);
        wxMemoryInputStream stream(bytes.data(), bytes.size());
        EXPECT_TRUE(ImagesEqual(Expected(background, MakeTemplate(60, 30, t.shade)),
                                wxImage(stream, wxBITMAP_TYPE_PNG)));
    }
}

// A full results folder stops the run: the templates not yet begun would only
// fail the same way; the message says so first, and the folder keeps what it
// held.
TEST_F(BatchCommandsTest, AFullResultsFolderStopsTheRunAndKeepsWhatItHeld)
{
    ScratchMount disk("disk", "size=64k");
    if (!disk.IsMounted())
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    WriteBytes("disk/a.png", "the previous result");
    // A quarter of each result is noise: far more than 64 kB in any format.
    ASSERT_TRUE(Noise(600, 600).SaveFile("background.png", wxBITMAP_TYPE_PNG));
    for (const char* name : {"Templates/a.png", "Templates/b.jpg", "Templates/c.bmp"})
        AddTemplate(name, 20, wxBITMAP_TYPE_PNG, 600, 600);
    chosenFolder = Abs("disk");
    Prepare();
    const wxString message = GoAndReadMessage();
    EXPECT_TRUE(message.StartsWith("The results folder's file system refused a result (ENOSPC), "
                                   "so the run stopped: "))
        << message;
    EXPECT_NE(wxNOT_FOUND, message.Find("3 templates gave no result:")) << message;
    EXPECT_NE(wxNOT_FOUND, message.Find("No space left")) << message;
    EXPECT_NE(wxNOT_FOUND, message.Find("not tried: the results folder's file system refused an "
                                        "earlier file (ENOSPC)"))
        << message;
    EXPECT_TRUE(ReadBytes("disk/a.png") == "the previous result");
    EXPECT_EQ(Names({"a.png"}), FolderContents("disk"));
}
