// Which designs a quillaro-batch run takes, and which part of the templates.
#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/image.h>

#include "cli/design_list.h"
#include "cli/shard.h"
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
// FNV-1a 64 with its published values, over the file name only.
TEST(ShardTest, HashIsFnv1aOfTheFileName)
{
    EXPECT_EQ(0xcbf29ce484222325u, ShardHash("Templates/"));
    EXPECT_EQ(0xaf63dc4c8601ec8cu, ShardHash("a"));
    EXPECT_EQ(0x85944171f73967e8u, ShardHash("Templates/sub/foobar"));
    EXPECT_EQ(ShardHash("/one/place/a.png"), ShardHash("other/a.png"));
}

TEST(ShardTest, PartsAreDisjointKeepOrderAndTogetherMakeTheWhole)
{
    wxArrayString templates;
    for (int i = 0; i < 20; ++i) {
        templates.push_back(wxString::Format("T/sub/t%d.png", i));
        templates.push_back(wxString::Format("T/top/t%d.png", i));
    }
    std::map<wxString, int> part;  // path -> its part
    for (unsigned long k = 1; k <= 3; ++k) {
        const wxArrayString shard = TemplatesOfShard(templates, Shard{k, 3});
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
    EXPECT_EQ(templates, TemplatesOfShard(templates, Shard{}));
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
    EXPECT_FALSE(MakeDesignFolders(designs, error));
    EXPECT_EQ("cannot create the folder \"out/comet\"", error);
}
