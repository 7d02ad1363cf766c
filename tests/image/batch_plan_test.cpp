// Which designs a quillaro-batch run takes, which templates, and which part of them.
#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/image.h>

#include <unistd.h>

#include <memory>
#include <string>

#include "batch/protected_files.h"
#include "cli/design_list.h"
#include "cli/shard.h"
#include "cli/template_plan.h"
#include "support/file_bytes.h"
#include "support/temp_working_dir.h"

TEST(ShardTest, ReadsKOfNAndNothingElse)
{
    for (const auto& [text, k, n] : {std::tuple{"1/1", 1ul, 1ul}, {"2/4", 2ul, 4ul},
                                     {"3/3", 3ul, 3ul}, {"007/10", 7ul, 10ul}}) {
        Shard shard;
        ASSERT_TRUE(ParseShard(text, shard)) << text;
        EXPECT_EQ(k, shard.index) << text;
        EXPECT_EQ(n, shard.count) << text;
    }
    for (const char* text : {"", "3", "0/3", "4/3", "1/0", "0/0", "a/b", "1/2/3", " 1/2", "+1/2",
                             "-1/2", "1/ 2", "1/", "/2", "1/99999999999"}) {
        Shard shard{5, 9};
        EXPECT_FALSE(ParseShard(text, shard)) << text;
        EXPECT_EQ(5ul, shard.index) << text;  // left as it was
    }
}

// Machines with different builds must split one run the same way: the hash is
// FNV-1a 64 with its published values, from where the name begins.
TEST(ShardTest, HashIsFnv1aOfTheName)
{
    EXPECT_EQ(0xcbf29ce484222325u, ShardHashOfBytes("Templates/", 10));
    EXPECT_EQ(0xaf63dc4c8601ec8cu, ShardHashOfBytes("a"));
    EXPECT_EQ(0x85944171f73967e8u, ShardHashOfBytes("Templates/sub/foobar", 14));
}

namespace {
// The templates of part `shard` that a plan takes from a list of `templates`,
// each made an empty file first.
wxArrayString PartOf(const wxArrayString& templates, const Shard& shard)
{
    std::string list;
    for (const wxString& path : templates) {
        wxFileName::Mkdir(path.BeforeLast('/'), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        WriteBytes(path, "");
        list += std::string(path.fn_str()) + "\n";
    }
    WriteBytes("list", list);
    TemplateSource source;
    source.listFile = "list";
    source.shard = shard;
    TemplatePlan plan;
    wxString error;
    EXPECT_TRUE(PlanTemplates(source, plan, error)) << error;
    return plan.templates;
}
}  // namespace

TEST(ShardTest, PartsAreDisjointKeepOrderAndTogetherMakeTheWhole)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    wxArrayString templates;
    for (int i = 0; i < 20; ++i) {
        templates.push_back(wxString::Format("T/sub/t%d.png", i));
        templates.push_back(wxString::Format("T/top/t%d.png", i));
    }
    std::map<wxString, int> part;  // path -> its part
    for (unsigned long k = 1; k <= 3; ++k) {
        const wxArrayString shard = PartOf(templates, Shard{k, 3});
        EXPECT_FALSE(shard.empty());
        int previous = -1;
        for (const wxString& path : shard) {
            EXPECT_TRUE(part.emplace(path, int(k)).second) << path << " in two parts";
            const int at = templates.Index(path);
            EXPECT_LT(previous, at) << "list order";
            previous = at;
        }
    }
    EXPECT_EQ(templates.size(), part.size());
    // Same-name templates share a part, so the later one still remains.
    for (const auto& [path, k] : part)
        EXPECT_EQ(k, part["T/top/" + path.AfterLast('/')]) << path;
    EXPECT_EQ(templates, PartOf(templates, Shard{}));
}

// Which part each name falls in is fixed: part K takes the hashes that are
// K - 1 modulo N, so every machine of a split run takes the same ones.
TEST(ShardTest, EachNameFallsInItsOwnPart)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    const wxArrayString templates = Names(
        {"T/a.png", "T/b.png", "T/c.png", "T/d.png", "T/e.png", "T/f.png", "T/g.png", "T/h.png"});
    const struct {
        Shard shard;
        wxArrayString expected;
    } cases[] = {
        {{1, 3}, Names({"T/e.png", "T/f.png", "T/h.png"})},
        {{2, 3}, Names({"T/b.png", "T/d.png", "T/g.png"})},
        {{3, 3}, Names({"T/a.png", "T/c.png"})},
        {{1, 4}, Names({"T/b.png", "T/f.png"})},
        {{2, 4}, Names({"T/a.png", "T/e.png"})},
        {{3, 4}, Names({"T/d.png", "T/h.png"})},
        {{4, 4}, Names({"T/c.png", "T/g.png"})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, PartOf(templates, c.shard))
            << c.shard.index << "/" << c.shard.count;
}

namespace {
wxArrayString Args(std::initializer_list<const char*> values)
{
    wxArrayString args;
    for (const char* value : values)
        args.push_back(value);
    return args;
}
}  // namespace

TEST(DesignListTest, FoldersGiveTheirImageFilesAndEachDesignItsFolder)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    ASSERT_TRUE(wxFileName::Mkdir("designs/deeper", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    for (const char* name : {"designs/sun.PNG", "designs/moon.jpg", "designs/.hidden.png",
                             "designs/notes.txt", "designs/Thumbs.db", "designs/deeper/star.png",
                             "comet.bmp"})
        WriteBytes(name, "bytes are not read");
    std::vector<Design> designs;
    wxString error;

    ASSERT_TRUE(ListDesigns(Args({"comet.bmp"}), "out", designs, error));
    ASSERT_EQ(1u, designs.size());
    EXPECT_EQ("out", designs[0].resultsFolder);  // one design: as before
    // One design from a folder goes where it would go beside others.
    ASSERT_TRUE(wxFileName::Mkdir("one"));
    WriteBytes("one/sky.png", "bytes are not read");
    ASSERT_TRUE(ListDesigns(Args({"one"}), "out", designs, error)) << error;
    ASSERT_EQ(1u, designs.size());
    EXPECT_EQ("out/sky", designs[0].resultsFolder);

    ASSERT_TRUE(ListDesigns(Args({"comet.bmp", "designs"}), "out", designs, error)) << error;
    ASSERT_EQ(3u, designs.size());
    EXPECT_EQ("comet.bmp", designs[0].path);
    EXPECT_EQ("designs/moon.jpg", designs[1].path);  // sorted by name
    EXPECT_EQ("designs/sun.PNG", designs[2].path);
    EXPECT_EQ("out/comet", designs[0].resultsFolder);
    EXPECT_EQ("out/sun", designs[2].resultsFolder);

    EXPECT_FALSE(ListDesigns(Args({"designs", "elsewhere/moon.png"}), "out", designs, error));
    EXPECT_EQ("the designs \"designs/moon.jpg\" and \"elsewhere/moon.png\" would both write into "
              "\"out/moon\"",
              error);
    EXPECT_FALSE(ListDesigns(Args({"comet.bmp", "comet.bmp"}), "out", designs, error));
    ASSERT_TRUE(wxFileName::Mkdir("empty"));
    WriteBytes("empty/readme.txt", "no picture here");
    EXPECT_FALSE(ListDesigns(Args({"comet.bmp", "empty"}), "out", designs, error));
    EXPECT_EQ("the folder \"empty\" holds no image file", error);

    ASSERT_TRUE(ListDesigns(Args({"comet.bmp", "designs"}), "out", designs, error));
    WriteBytes("out", "a file where the folder would go");
    EXPECT_FALSE(MakeDesignFolders(designs, "out", wxString(), error));
    EXPECT_EQ("cannot open the folder \"out\": Not a directory", error);
}

namespace {
std::uint64_t Fnv1a(const std::string& bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3u;
    }
    return hash;
}

wxArrayString Names(const wxArrayString& paths)
{
    wxArrayString names;
    for (const wxString& path : paths)
        names.push_back(std::string(path.fn_str()));
    return names;
}
}  // namespace

// The hash is that of the name's bytes as stored, for any encoding: a name
// that is not UTF-8 must fall into the same part on every machine.
TEST(ShardTest, HashIsTheHashOfTheStoredBytes)
{
    for (const std::string name : {"caf\xe9.png", "caf\xc3\xa9.png", "Mod\xc3\xa8les/\xff\x80",
                                   "\xf0\x9f\x98\x80 smile.png", "\xe2\x82\xac", "plain"})
        EXPECT_EQ(Fnv1a(name), ShardHashOfBytes("dir/" + name, 4)) << name;
}

TEST(TemplatePlanTest, FoldersListsKeptFoldersAndParts)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    for (const char* path : {"T/p1/front.png", "T/p2/front.png", "T/front.png", "T/p1/back.png"}) {
        wxFileName::Mkdir(wxString(path).BeforeLast('/'), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        WriteBytes(path, "bytes are not read");
    }
    TemplateSource source;
    source.folder = "T/";
    source.keepFolders = true;
    TemplatePlan plan;
    wxString error;
    ASSERT_TRUE(PlanTemplates(source, plan, error)) << error;
    ASSERT_EQ(4u, plan.templates.size());
    for (std::size_t i = 0; i < plan.templates.size(); ++i)
        EXPECT_EQ("T/" + plan.resultNames[i], plan.templates[i]);
    // The parts hash those names: together they are the whole, each once.
    source.shard = Shard{1, 3};
    std::size_t together = 0;
    for (unsigned long k = 1; k <= 3; ++k) {
        source.shard.index = k;
        TemplatePlan part;
        ASSERT_TRUE(PlanTemplates(source, part, error));
        for (std::size_t i = 0; i < part.templates.size(); ++i)
            EXPECT_EQ(k - 1, ShardHashOfBytes(std::string(part.resultNames[i].fn_str())) % 3)
                << part.templates[i];
        together += part.templates.size();
        EXPECT_EQ(part.templates.size(), part.partSizes[k - 1]);
    }
    EXPECT_EQ(4u, together);

    // A list with the folder: lines below it, in the folder's order, a
    // missing file after them; a list alone: its own order.
    WriteBytes("list", "front.png\n./p1/front.png\n\nmissing.png\nT/p2/front.png\n");
    source = TemplateSource();
    source.folder = "T";
    source.listFile = "list";
    plan = TemplatePlan();
    ASSERT_TRUE(PlanTemplates(source, plan, error)) << error;
    ASSERT_EQ(4u, plan.templates.size());
    EXPECT_EQ("T/missing.png", plan.templates[3]);
    EXPECT_EQ("T/front.png", plan.templates[2]);  // the scan gives subfolders first
    EXPECT_EQ("front.png", plan.resultNames[2]);
    WriteBytes("list", std::string("T/front.png\0T/p1/front.png\0", 27));
    source = TemplateSource();
    source.listFile = "list";
    source.nullSeparated = true;
    plan = TemplatePlan();
    ASSERT_TRUE(PlanTemplates(source, plan, error)) << error;
    EXPECT_EQ(Names({"T/front.png", "T/p1/front.png"}), Names(plan.templates));
    // The listed templates' folders are protected, whatever lies in them.
    EXPECT_EQ("a template", plan.protectedFiles.Why("T/front.png"));
    EXPECT_EQ("a file in the templates folder", plan.protectedFiles.Why("T/p1/back.png"));
    EXPECT_EQ("", plan.protectedFiles.Why("T/p2/front.png"));

    // With --keep-folders a list alone must stay below the output folder.
    source.nullSeparated = false;
    source.keepFolders = true;
    for (const char* line : {"../up.png", "/etc/passwd", "T/../../x.png", "a//b.png"}) {
        WriteBytes("list", std::string(line) + "\n");
        plan = TemplatePlan();
        EXPECT_FALSE(PlanTemplates(source, plan, error)) << line;
        EXPECT_NE(wxNOT_FOUND, error.Find("would leave the output folder")) << error;
    }
    WriteBytes("list", "./T/p1/front.png\n");
    plan = TemplatePlan();
    ASSERT_TRUE(PlanTemplates(source, plan, error)) << error;
    EXPECT_EQ("T/p1/front.png", plan.resultNames[0]);
    source.listFile = "no such list";
    EXPECT_FALSE(PlanTemplates(source, plan, error));
    EXPECT_NE(wxNOT_FOUND, error.Find("cannot read the list \"no such list\"")) << error;
}

// Templates added in bulk are looked at only when a path could be one of them
// by another name; then a hard link or a symbolic link to one is caught.
TEST(ProtectedFilesTest, TemplatesInFoldersAreCaughtThroughLinks)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsOk());
    ASSERT_TRUE(wxFileName::Mkdir("T"));
    ASSERT_TRUE(wxFileName::Mkdir("out"));
    WriteBytes("T/a.png", "template");
    WriteBytes("out/plain.png", "an old result");
    ASSERT_EQ(0, link("T/a.png", "out/hard.png"));
    ASSERT_EQ(0, symlink("../T/a.png", "out/soft.png"));
    ProtectedFiles files;
    files.AddFolder("T");
    files.AddFilesInFolders(std::make_shared<std::vector<std::string>>(1, "T/a.png"), "a template");
    EXPECT_EQ("a template", files.Why("out/hard.png"));
    EXPECT_EQ("a template", files.Why("out/soft.png"));
    EXPECT_EQ("a template", files.Why("T/a.png"));
    EXPECT_EQ("a template", files.Why("T/../T/a.png"));
    EXPECT_EQ("", files.Why("out/plain.png"));
    EXPECT_EQ("", files.Why("out/none.png"));
    const ProtectedFiles copy = files;  // shares what it has identified
    EXPECT_EQ("a template", copy.Why("out/hard.png"));
}
