// Several designs in one run: every design in every template, each template
// read once, and each result the same bytes as a run of that design alone.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <wx/image.h>

#include <map>
#include <string>

#include "batch/batch_run.h"
#include "support/batch_fixtures.h"
#include "support/file_bytes.h"
#include "support/image_assert.h"
#include "support/run_to_the_end.h"
#include "support/temp_working_dir.h"

namespace {
// Counts how often each file in `folder` is opened from now on, as the
// kernel sees it.
class OpenCounter {
public:
    explicit OpenCounter(const char* folder) : fd(inotify_init1(IN_NONBLOCK))
    {
        EXPECT_GE(inotify_add_watch(fd, folder, IN_OPEN), 0);
    }
    ~OpenCounter() { close(fd); }

    std::map<std::string, int> Opens()
    {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0)
                    ++opens[event->name];
                at += sizeof(inotify_event) + event->len;
            }
        return opens;
    }

private:
    int fd;
    std::map<std::string, int> opens;
};

class Outcomes : public BatchProgress {
public:
    bool Step(std::size_t, int, int) override { return true; }
    void Done(std::size_t index, const TemplateOutcome& outcome) override
    {
        done.push_back({index, outcome});
    }
    std::vector<std::pair<std::size_t, TemplateOutcome>> done;
};
}  // namespace

TEST(DesignsBatchTest, EveryDesignInEveryTemplateWithEachTemplateLoadedOnce)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    ASSERT_TRUE(wxFileName::Mkdir("Templates"));
    wxArrayString templates;
    for (int i = 0; i < 4; ++i) {
        templates.push_back(wxString::Format("Templates/t%d.%s", i, i % 2 ? "bmp" : "png"));
        ASSERT_TRUE(MakeTemplate(30 + 7 * i, 40 - 5 * i, static_cast<unsigned char>(40 * i))
                        .SaveFile(templates.back()));
    }
    WriteBytes("Templates/broken.png", "not a picture");
    templates.push_back("Templates/broken.png");
    const wxImage pictures[3] = {MakeBackground(50, 20), Noise(12, 18), MakeBackground(33, 33)};

    for (const Placement placement : {Placement::Stretch, Placement::Cover, Placement::Box}) {
        SCOPED_TRACE(int(placement));
        const wxString run = wxString::Format("run%d", int(placement));
        BatchRequest request;
        request.templates = templates;
        request.protectedFiles = ProtectedFiles(templates);
        request.placement = placement;
        request.budget = BudgetOfWorkers(3);
        for (int d = 0; d < 3; ++d) {
            const wxString folder = wxString::Format("%s/d%d", run, d);
            ASSERT_TRUE(wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
            request.designs.push_back({wxString(), &pictures[d], folder});
        }
        Outcomes outcomes;
        OpenCounter counter("Templates");
        const BatchReport report = RunBatch(request, outcomes);

        EXPECT_EQ(12, report.written);
        std::map<std::string, int> opens = counter.Opens();
        for (const wxString& path : templates)
            EXPECT_EQ(1, opens[path.AfterLast('/').ToStdString()]) << path;
        // Each template's outcomes in list order, its designs in order; the
        // broken one said once for all designs.
        ASSERT_EQ(13u, outcomes.done.size());
        for (std::size_t i = 0; i < 12; ++i) {
            EXPECT_EQ(i / 3, outcomes.done[i].first);
            EXPECT_EQ(i % 3, outcomes.done[i].second.design);
            EXPECT_EQ(TemplateOutcome::Written, outcomes.done[i].second.kind);
        }
        EXPECT_EQ(4u, outcomes.done[12].first);
        EXPECT_EQ(TemplateOutcome::kEveryDesign, outcomes.done[12].second.design);
        ASSERT_EQ(1u, report.failures.size());

        // The same bytes as each design alone, on one worker.
        for (int d = 0; d < 3; ++d) {
            const wxString alone = wxString::Format("%s/alone%d", run, d);
            ASSERT_TRUE(wxFileName::Mkdir(alone));
            BatchRequest single = request;
            single.designs = {{wxString(), &pictures[d], alone}};
            single.budget = BudgetOfWorkers(1);
            RunToTheEnd progress;
            RunBatch(single, progress);
            const wxString folder = request.designs[d].resultsFolder;
            ASSERT_EQ(4u, FolderContents(folder).size());
            EXPECT_EQ(FolderContents(alone), FolderContents(folder));
            for (const wxString& name : FolderContents(alone))
                EXPECT_TRUE(ReadBytes(alone + "/" + name) == ReadBytes(folder + "/" + name))
                    << folder << "/" << name;
        }
    }
}

// A run of some units only (a retry): each template runs with the designs it
// is given, one given none is neither begun nor said; and, with only the last
// of each result name composed, the earlier of a name is said replaced for
// each of its designs without being read (it is no picture at all here).
TEST(DesignsBatchTest, OnlyTheUnitsAskedForAndOnlyTheLastOfEachName)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    ASSERT_TRUE(wxFileName::Mkdir("Templates/x", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    WriteBytes("Templates/x/a.png", "not a picture");
    const wxArrayString templates = Names({"Templates/x/a.png", "Templates/a.png",
                                           "Templates/b.png", "Templates/c.png"});
    for (std::size_t i = 1; i < templates.size(); ++i)
        ASSERT_TRUE(MakeTemplate(20, 16, static_cast<unsigned char>(50 * i)).SaveFile(templates[i]));
    const wxImage pictures[2] = {MakeBackground(20, 16), Noise(20, 16)};
    BatchRequest request;
    request.templates = templates;
    request.protectedFiles = ProtectedFiles(templates);
    request.budget = BudgetOfWorkers(2);
    request.lastOfEachName = true;
    request.designsOf = {{true, true}, {true, false}, {false, false}, {false, true}};
    for (int d = 0; d < 2; ++d) {
        ASSERT_TRUE(wxFileName::Mkdir(wxString::Format("out%d", d)));
        request.designs.push_back({wxString(), &pictures[d], wxString::Format("out%d", d)});
    }
    Outcomes outcomes;
    RunBatch(request, outcomes);
    ASSERT_EQ(3u, outcomes.done.size());
    EXPECT_EQ(0u, outcomes.done[0].first);
    EXPECT_EQ(TemplateOutcome::Replaced, outcomes.done[0].second.kind);
    EXPECT_EQ("replaced", outcomes.done[0].second.code);
    EXPECT_EQ("Templates/a.png", outcomes.done[0].second.replaced);
    EXPECT_EQ(TemplateOutcome::kEveryDesign, outcomes.done[0].second.design);
    EXPECT_EQ(1u, outcomes.done[1].first);
    EXPECT_EQ(0u, outcomes.done[1].second.design);
    EXPECT_EQ(3u, outcomes.done[2].first);
    EXPECT_EQ(1u, outcomes.done[2].second.design);
    EXPECT_EQ(Names({"a.png"}), FolderContents("out0"));
    EXPECT_EQ(Names({"c.png"}), FolderContents("out1"));
    EXPECT_TRUE(ImagesEqual(Expected(pictures[0], wxImage(templates[1])), wxImage("out0/a.png")));
}

// Designs in turns: the run reads each turn's designs itself; one that cannot
// be read in its turn fails each of its units, with its code, and the other
// turns' units are written. What a template says for every design is said
// once, and a later turn leaves it out.
TEST(DesignsBatchTest, EachTurnReadsItsDesignsAndALostOneFailsItsUnits)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    ASSERT_TRUE(wxFileName::Mkdir("Templates"));
    const wxArrayString templates = Names({"Templates/a.png", "Templates/broken.png"});
    ASSERT_TRUE(MakeTemplate(20, 16, 90).SaveFile(templates[0]));
    WriteBytes(templates[1], "not a picture");
    ASSERT_TRUE(MakeBackground(30, 20).SaveFile("first.png"));
    BatchRequest request;
    request.templates = templates;
    request.protectedFiles = ProtectedFiles(templates);
    for (const char* name : {"first", "gone"}) {
        ASSERT_TRUE(wxFileName::Mkdir(name));
        request.designs.push_back({wxString(name) + ".png", nullptr, name});
    }
    // Memory for one 24 Mpx design at a time: a turn a design.
    SystemLimits small;
    small.memory = std::uint64_t(100) << 20;
    small.openFiles = 1024;
    RunNeeds needs;
    needs.templatePixels = {320, 320};
    needs.designPixels = {24000000, 24000000};
    request.budget = RunBudget(small, needs);
    ASSERT_EQ((std::vector<std::size_t>{1, 2}), request.budget.TurnEnds());
    Outcomes outcomes;
    const BatchReport report = RunBatch(request, outcomes);
    EXPECT_EQ(Names({"a.png"}), FolderContents("first"));
    EXPECT_TRUE(FolderContents("gone").empty());
    ASSERT_EQ(3u, outcomes.done.size());  // a with first; broken, once; a with gone
    EXPECT_EQ(TemplateOutcome::Written, outcomes.done[0].second.kind);
    EXPECT_EQ(TemplateOutcome::kEveryDesign, outcomes.done[1].second.design);
    EXPECT_EQ(0u, outcomes.done[2].first);
    EXPECT_EQ(1u, outcomes.done[2].second.design);
    EXPECT_EQ("ENOENT", outcomes.done[2].second.code);
    EXPECT_NE(wxNOT_FOUND, outcomes.done[2].second.reason.Find("cannot use the design \"gone.png\""));
    EXPECT_EQ(2u, report.failures.size());
}
