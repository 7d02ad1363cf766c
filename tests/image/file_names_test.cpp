// File names under their own bytes: the conversion, the command line, and how
// names are shown on a terminal and in a window.
#include <gtest/gtest.h>
#include <wx/string.h>

#include <initializer_list>
#include <random>
#include <string>

#include "imagefile/byte_exact_conv.h"
#include "imagefile/file_names.h"

namespace {
wxString Read(const std::string& bytes)
{
    return wxString(bytes.data(), ByteExactConv(), bytes.size());
}

// The characters that stand for `bytes` outside UTF-8: Supplementary Private
// Use Area-B, U+100000 plus the byte, as the toolkit's own conversion has it.
wxString Escaped(std::initializer_list<unsigned char> bytes)
{
    wxString text;
    for (const unsigned char byte : bytes)
        text += wxUniChar(0x100000 + byte);
    return text;
}

std::string Written(const wxString& name)
{
    const wxScopedCharBuffer bytes = name.mb_str(ByteExactConv());
    return std::string(bytes.data(), bytes.length());
}

// Every character is one: no surrogate and nothing above U+10FFFF, so the
// window toolkit can always turn the name into UTF-8.
bool AllCharacters(const wxString& name)
{
    for (const wxUniChar c : name) {
        const wxUint32 code = c.GetValue();
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
    }
    return true;
}

::testing::AssertionResult RoundTrips(const std::string& bytes)
{
    const wxString name = Read(bytes);
    if (Written(name) == bytes && AllCharacters(name))
        return ::testing::AssertionSuccess();
    std::string hex;
    for (unsigned char b : bytes)
        hex += wxString::Format(" %02x", b).ToStdString();
    return ::testing::AssertionFailure() << "bytes" << hex << " do not come back";
}
}  // namespace

TEST(FileNamesTest, EveryByteStringComesBackAsItWas)
{
    // Every string of up to four bytes over the bytes where UTF-8 has edges:
    // stray continuations, overlong leads, surrogates, the end of Unicode,
    // leads that never occur, and the UTF-8 of the escapes themselves.
    const std::string edges = std::string("a\\\x01\x7f\x80\x8f\x90\x9f\xa0\xbf\xc0\xc1\xc2\xdf"
                                          "\xe0\xed\xef\xf0\xf4\xf5\xf8\xfe\xff");
    std::string bytes;
    for (char a : edges)
        for (char b : edges)
            for (char c : edges)
                for (char d : edges) {
                    const std::string all{a, b, c, d};
                    for (std::size_t n = 1; n <= 4; ++n)
                        ASSERT_TRUE(RoundTrips(all.substr(0, n)));
                }
    // And random names of any bytes but NUL.
    std::mt19937 random(7);
    for (int i = 0; i < 100000; ++i) {
        std::string name(1 + random() % 12, 'x');
        for (char& c : name)
            c = static_cast<char>(1 + random() % 255);
        ASSERT_TRUE(RoundTrips(name));
    }
}

TEST(FileNamesTest, Utf8ReadsAsItsCharactersAndOtherBytesStandAlone)
{
    const wxString e9 = Escaped({0xe9});
    const struct {
        std::string bytes;
        wxString name;
    } cases[] = {
        {"plain.png", "plain.png"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa8", wxString::FromUTF8("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa8")},
        {"caf\xe9", "caf" + e9},
        {"\xc3", Escaped({0xc3})},  // cut short
        {"\xc0\xaf", Escaped({0xc0, 0xaf})},
        {"\xed\xa0\x80", Escaped({0xed, 0xa0, 0x80})},  // a surrogate
        // The UTF-8 of an escape is read byte by byte, not as that escape.
        {"\xf4\x80\x83\xa9", Escaped({0xf4, 0x80, 0x83, 0xa9})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.name, Read(c.bytes)) << c.bytes;
    // Latin-1 and UTF-8 spellings of one name stay two names.
    EXPECT_NE(Read("caf\xe9.png"), Read("caf\xc3\xa9.png"));
}

TEST(FileNamesTest, CommandLineArgumentsAreTheFileSystemsBytes)
{
    char latin1[] = "caf\xe9.png";
    char utf8[] = "caf\xc3\xa9.png";
    char option[] = "--output";
    char* argv[] = {option, latin1, utf8};
    const wxArrayString arguments = FileNameArguments(3, argv);
    ASSERT_EQ(3u, arguments.size());
    EXPECT_EQ("--output", arguments[0]);
    EXPECT_EQ(std::string(latin1), std::string(arguments[1].fn_str()));
    EXPECT_EQ(std::string(utf8), std::string(arguments[2].fn_str()));
    EXPECT_EQ(wxString::FromUTF8(utf8), arguments[2]);
}

TEST(FileNamesTest, PrintableTextIsOneLineOfText)
{
    const struct {
        wxString text;
        const char* printed;  // UTF-8
    } cases[] = {
        {"Templates/a.png: not an image", "Templates/a.png: not an image"},
        {wxString::FromUTF8("caf\xc3\xa9 \xe2\x82\xac"), "caf\xc3\xa9 \xe2\x82\xac"},
        {Read("caf\xe9.png"), "caf\\xe9.png"},
        {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {"\x1b[31mred\x07\x7f", "\\x1b[31mred\\x07\\x7f"},
        {wxString::FromUTF8("next\xc2\x85line"), "next\\xc2\\x85line"},
        {"C:\\x41", "C:\\\\x41"},  // a real backslash is not an escape
    };
    for (const auto& c : cases)
        EXPECT_EQ(wxString::FromUTF8(c.printed), PrintableText(c.text)) << c.printed;
}

TEST(FileNamesTest, ReadableTextShowsBytesOutsideUtf8AsReplacements)
{
    EXPECT_EQ(wxString::FromUTF8("caf\xef\xbf\xbd.png"), ReadableText(Read("caf\xe9.png")));
    EXPECT_EQ(wxString::FromUTF8("caf\xc3\xa9.png"), ReadableText(Read("caf\xc3\xa9.png")));
    EXPECT_EQ("a\\b", ReadableText("a\\b"));
}
