#include <gtest/gtest.h>
#include <wx/image.h>

#include <random>
#include <vector>

#include "compose/compose.h"
#include "compose/stretched_design.h"
#include "strip/background_picture.h"
#include "support/image_assert.h"
#include "support/reference_compose.h"

namespace {

struct Rgb {
    unsigned char r, g, b;
};

wxImage Filled(int width, int height, Rgb colour)
{
    wxImage image(width, height, false);
    image.SetRGB(wxRect(0, 0, width, height), colour.r, colour.g, colour.b);
    return image;
}

// Pixels drawn from three kinds: key colours, colours just around the
// thresholds, and anything at all.
wxImage Random(int width, int height, std::mt19937& rng)
{
    wxImage image(width, height, false);
    unsigned char* p = image.GetData();
    std::uniform_int_distribution<int> kind(0, 2), byte(0, 255), low(0, 19), high(201, 255),
        near(-6, 6);
    for (long i = 0; i < long(width) * height; ++i, p += 3) {
        switch (kind(rng)) {
        case 0:
            p[0] = high(rng), p[1] = low(rng), p[2] = low(rng);
            break;
        case 1:
            p[0] = 200 + near(rng), p[1] = 19 + near(rng), p[2] = 19 + near(rng);
            break;
        default:
            p[0] = byte(rng), p[1] = byte(rng), p[2] = byte(rng);
        }
    }
    return image;
}

BackgroundPicture PictureOf(const wxImage& image)
{
    BackgroundPicture picture;
    static_cast<wxImage&>(picture) = image;
    return picture;
}

TEST(ComposeKeyRule, OnlyStrongRedShowsTheBackground)
{
    struct Case {
        Rgb colour;
        bool key;
    };
    const Case cases[] = {
        {{255, 0, 0}, true},    {{201, 19, 19}, true},  {{201, 0, 0}, true},
        {{230, 10, 5}, true},   {{200, 0, 0}, false},   {{201, 20, 0}, false},
        {{201, 0, 20}, false},  {{200, 19, 19}, false}, {{255, 255, 255}, false},
        {{0, 0, 0}, false},     {{255, 19, 20}, false}, {{255, 0, 255}, false},
    };
    const Rgb shown = {7, 77, 177};
    const BackgroundPicture picture = PictureOf(Filled(4, 4, shown));
    for (const Case& c : cases) {
        wxImage output;
        picture.Compose(Filled(3, 2, c.colour), output);
        const Rgb expected = c.key ? shown : c.colour;
        const unsigned char* p = output.GetData();
        EXPECT_TRUE(p[0] == expected.r && p[1] == expected.g && p[2] == expected.b)
            << "template (" << int(c.colour.r) << "," << int(c.colour.g) << ","
            << int(c.colour.b) << ") gave (" << int(p[0]) << "," << int(p[1]) << ","
            << int(p[2]) << ")";
    }
}

// Every green and blue value at the red values around the threshold, laid out
// in one image so that every lane of the row loop meets every case.
TEST(ComposeKeyRule, HoldsForEveryColourAroundTheThreshold)
{
    const int reds[] = {0, 199, 200, 201, 202, 254, 255};
    const int width = 256 * 7, height = 256;
    wxImage tmpl(width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            tmpl.SetRGB(x, y, reds[x / 256], x % 256, y);
    const BackgroundPicture picture = PictureOf(Filled(width, height, {1, 2, 3}));
    wxImage output;
    picture.Compose(tmpl, output);
    wxImage expected = tmpl.Copy();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (reds[x / 256] > 200 && x % 256 < 20 && y < 20)
                expected.SetRGB(x, y, 1, 2, 3);
    EXPECT_TRUE(ImagesEqual(expected, output));
}

// An all-key template shows the top-left of the background, stretched to
// max(background, template) in each dimension when it is smaller.
TEST(ComposeSizes, StretchesOnlyWhatIsSmaller)
{
    struct Case {
        int bgW, bgH, tW, tH;
    };
    const Case cases[] = {
        {300, 200, 100, 50},  // larger: top-left area, not shrunk
        {100, 50, 200, 40},   // wider only
        {100, 50, 80, 100},   // taller only
        {100, 50, 200, 100},  // both
        {100, 50, 100, 50},   // equal
        {1, 1, 1, 1},         {1, 1, 17, 5},     {3, 7, 1000, 999}, {3999, 3, 4000, 3},
        {7, 1, 3, 1000},      {640, 3, 641, 2},  {5, 5, 4096, 1},
    };
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "background " << c.bgW << "x" << c.bgH
                                        << ", template " << c.tW << "x" << c.tH);
        const wxImage background = Random(c.bgW, c.bgH, rng);
        wxImage output;
        PictureOf(background).Compose(Filled(c.tW, c.tH, {255, 0, 0}), output);
        const wxImage stretched =
            background.Scale(std::max(c.bgW, c.tW), std::max(c.bgH, c.tH));
        EXPECT_TRUE(ImagesEqual(stretched.GetSubImage(wxRect(0, 0, c.tW, c.tH)), output));
    }
}

TEST(ComposeProperty, MatchesThePlainRuleForRandomSizesAndPixels)
{
    std::mt19937 rng(20261216);
    std::uniform_int_distribution<int> size(1, 90);
    for (int round = 0; round < 40; ++round) {
        const wxImage background = Random(size(rng), size(rng), rng);
        const wxImage tmpl = Random(size(rng), size(rng), rng);
        SCOPED_TRACE(testing::Message() << "background " << background.GetWidth() << "x"
                                        << background.GetHeight() << ", template "
                                        << tmpl.GetWidth() << "x" << tmpl.GetHeight());
        wxImage expected, output;
        ReferenceCompose(background, tmpl, expected);
        PictureOf(background).Compose(tmpl, output);
        EXPECT_TRUE(ImagesEqual(expected, output));
    }
}

// One cache over templates of changing sizes gives what a fresh stretch gives.
TEST(ComposeCache, FollowsTemplateSize)
{
    std::mt19937 rng(3);
    const wxImage picture = Random(40, 30, rng);
    const wxImage templates[] = {Random(50, 31, rng), Random(50, 31, rng), Random(20, 60, rng),
                                 Random(40, 30, rng), Random(50, 31, rng)};
    StretchedDesign cache = StretchedDesignOf(picture);
    for (const wxImage& tmpl : templates) {
        wxImage expected, output;
        ReferenceCompose(picture, tmpl, expected);
        ComposeImage(tmpl, output, cache);
        EXPECT_TRUE(ImagesEqual(expected, output));
    }
}

// A cache over a design's raw pixels, as the workers keep one each, needs no
// image of the design.
TEST(ComposeCache, ReadsADesignsRawPixels)
{
    std::mt19937 rng(5);
    const wxImage background = Random(33, 17, rng);
    const wxImage tmpl = Random(70, 20, rng);
    wxImage expected, output;
    ReferenceCompose(background, tmpl, expected);
    const std::vector<unsigned char> pixels(background.GetData(),
                                            background.GetData() + 33 * 17 * 3);
    StretchedDesign cache(pixels.data(), 33, 17);
    ComposeImage(tmpl, output, cache);
    EXPECT_TRUE(ImagesEqual(expected, output));
}

TEST(ComposeOutput, IgnoresAlphaAndMaskAndCarriesNeither)
{
    std::mt19937 rng(11);
    wxImage tmpl = Random(24, 9, rng);
    tmpl.SetAlpha();
    for (int x = 0; x < 24; ++x)
        tmpl.SetAlpha(x, 4, x % 2 ? 0 : 128);  // transparent pixels keep their stored RGB
    tmpl.SetMaskColour(255, 0, 0);
    wxImage background = Random(10, 10, rng);
    background.SetAlpha();
    background.SetMaskColour(1, 2, 3);

    wxImage output, expected;
    PictureOf(background).Compose(tmpl, output);
    ReferenceCompose(background, tmpl, expected);
    EXPECT_FALSE(output.HasAlpha());
    EXPECT_FALSE(output.HasMask());
    EXPECT_TRUE(ImagesEqual(expected, output));
}

TEST(ComposeOutput, IsNewAndLeavesItsInputsAlone)
{
    std::mt19937 rng(13);
    const wxImage background = Random(20, 20, rng);
    const wxImage backgroundBefore = background.Copy();
    const BackgroundPicture picture = PictureOf(background);
    const unsigned char* pixels = picture.GetData();
    const wxImage tmpl = Random(30, 10, rng);
    const wxImage tmplBefore = tmpl.Copy();

    wxImage expected;
    ReferenceCompose(background, tmpl, expected);
    wxImage output = tmpl;  // shares the template's data before the call
    output.SetAlpha();
    for (int i = 0; i < 3; ++i) {
        picture.Compose(tmpl, output);
        EXPECT_TRUE(ImagesEqual(expected, output));
    }
    EXPECT_NE(tmpl.GetData(), output.GetData());
    EXPECT_FALSE(output.HasAlpha());
    EXPECT_EQ(pixels, picture.GetData());
    EXPECT_TRUE(ImagesEqual(backgroundBefore, picture));
    EXPECT_TRUE(ImagesEqual(tmplBefore, tmpl));

    // The template may be the output itself.
    wxImage inPlace = tmpl.Copy();
    picture.Compose(inPlace, inPlace);
    EXPECT_TRUE(ImagesEqual(expected, inPlace));
}

TEST(ComposeOutput, InvalidTemplateLeavesOutputAsItWas)
{
    const BackgroundPicture picture = PictureOf(Filled(5, 5, {9, 9, 9}));
    wxImage output = Filled(3, 3, {40, 50, 60});
    const unsigned char* pixels = output.GetData();
    picture.Compose(wxImage(), output);
    EXPECT_EQ(pixels, output.GetData());
    EXPECT_TRUE(ImagesEqual(Filled(3, 3, {40, 50, 60}), output));

    wxImage none;
    picture.Compose(wxImage(), none);
    EXPECT_FALSE(none.IsOk());
}

TEST(ComposeOutput, WithoutBackgroundKeyPixelsAreBlack)
{
    std::mt19937 rng(17);
    const wxImage tmpl = Random(33, 21, rng);
    wxImage expected, output;
    ReferenceCompose(wxImage(), tmpl, expected);
    BackgroundPicture().Compose(tmpl, output);
    EXPECT_TRUE(ImagesEqual(expected, output));
    wxImage black;
    BackgroundPicture().Compose(Filled(4, 4, {255, 0, 0}), black);
    EXPECT_TRUE(ImagesEqual(Filled(4, 4, {0, 0, 0}), black));
}

}  // namespace
