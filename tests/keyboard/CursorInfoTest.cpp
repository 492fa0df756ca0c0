// The texts of the cursor and ROI information: the cursor label in channels and keV, the ROI label, the
// counts, the figures of the ROI information box with their unknown forms, and the box's place.
#include "keyboard/CursorInfo.h"

#include <gtest/gtest.h>

#include <vector>

using keyboard::CursorInfoInput;
using keyboard::RoiFiguresInput;

TEST(CursorInfo, NumbersInTheGeneralTextForm) {
    struct Case {
        double value;
        const char* text;
    };
    for (const Case& c : {Case{1023, " 1023"}, Case{511.5, " 511.5"}, Case{100.25, " 100.25"}, Case{0, " 0"},
                          Case{-3, "-3"}, Case{1234567, " 1234567"}, Case{12345678, " 1.234568E+07"}}) {
        EXPECT_EQ(keyboard::GeneralNumberText(c.value), QLatin1String(c.text)) << c.value;
    }
}

TEST(CursorInfo, CursorAndRoiLabels) {
    CursorInfoInput in;
    in.rois.limits[0] = {1000, 1010};
    in.rois.limits[1] = {1024, 1100};
    in.rois.count = 2;
    in.channelToEnergy = [](float c) {
        if (c == 1000.0f)
            return 661.2f;
        if (c == 1010.0f)
            return 668.45f;
        return 661.657f;
    };

    in.view = 1;
    in.energyAxis = true;
    in.cursorChannel = 1005;
    EXPECT_EQ(keyboard::CursorLabelText(in), " 661.657 keV");
    EXPECT_EQ(keyboard::RoiLabelText(in, 0), "ROI 1: 661.200 - 668.450 keV");
    // The MCS view ignores the energy axis.
    in.view = 0;
    EXPECT_EQ(keyboard::CursorLabelText(in), " 1005");
    EXPECT_EQ(keyboard::RoiLabelText(in, 1), "ROI 2: 1024 - 1100");
    in.view = 1;
    in.energyAxis = false;
    in.cursorChannel = 100.5f; // zoomed in to 0.25 channels a column
    EXPECT_EQ(keyboard::CursorLabelText(in), " 100.5");

    EXPECT_EQ(keyboard::CountsText(1520, 3), " 1520/3");
    EXPECT_EQ(keyboard::CountsText(4294967295u, std::nullopt), " 4294967295");
}

TEST(CursorInfo, FiguresOfTheAmplitudeView) {
    std::vector<uint32_t> counts(64, 10);
    counts[11] = 20;
    counts[12] = 50;
    counts[13] = 20;
    RoiFiguresInput in;
    in.counts = counts;
    in.roi = {10, 14};
    in.channels = 64;
    in.realTime = 10;
    in.deadTime = 2000; // live time 8 s
    // Integral 110, area 110 - 5 x 10 = 60, error sqrt(110 - 20 + 2.25 x 20) = 11.6; centroid 12.
    auto t = keyboard::RoiFiguresTexts(in);
    EXPECT_EQ(t.integral, " 110");
    EXPECT_EQ(t.area, " 60");
    EXPECT_EQ(t.areaError, "±12");
    EXPECT_EQ(t.rate, " 8");      // 7.5 to the even 8
    EXPECT_EQ(t.rateError, "±2"); // 1.5 to the even 2
    EXPECT_EQ(t.centroid, "12.00 Ch");
    EXPECT_TRUE(t.fwhm.endsWith(" Ch"));
    EXPECT_TRUE(t.allRows);

    in.energyAxis = true;
    in.channelToEnergy = [](float c) { return 2 * c; };
    in.channelSpanToEnergy = [](float l, float r) { return 2 * (r - l); };
    t = keyboard::RoiFiguresTexts(in);
    EXPECT_EQ(t.centroid, "24.000 keV");
    EXPECT_TRUE(t.fwhm.endsWith(" keV"));

    // No measuring time, or a dead time as long as the real time: no rate.
    for (const auto& [real, dead] : {std::pair{0.0, 0u}, std::pair{2.0, 2000u}, std::pair{1.0, 5000u}}) {
        in.realTime = real;
        in.deadTime = dead;
        t = keyboard::RoiFiguresTexts(in);
        EXPECT_EQ(t.rate, "?") << real << " " << dead;
        EXPECT_EQ(t.rateError, "?") << real << " " << dead;
    }

    // No peak: the placeholders.
    std::vector<uint32_t> flat(64, 10);
    in.counts = flat;
    t = keyboard::RoiFiguresTexts(in);
    EXPECT_EQ(t.centroid, "?.??? keV");
    EXPECT_EQ(t.fwhm, "?.??? keV");
    EXPECT_EQ(t.fwtm, "?.??? keV");
    in.energyAxis = false;
    t = keyboard::RoiFiguresTexts(in);
    EXPECT_EQ(t.centroid, "?.?? Ch");
    EXPECT_EQ(t.area, " 0");
}

TEST(CursorInfo, FiguresOfTheMcsViewLeaveTheLowerRows) {
    std::vector<uint32_t> counts(64, 0);
    counts[5] = 7;
    RoiFiguresInput in;
    in.counts = counts;
    in.roi = {4, 6};
    in.channels = 64;
    in.amplitudeView = false;
    const auto t = keyboard::RoiFiguresTexts(in);
    EXPECT_FALSE(t.allRows);
    EXPECT_EQ(t.integral, " 7");
    EXPECT_EQ(t.area, " 7");
    EXPECT_EQ(t.centroid, QString());
    EXPECT_EQ(t.rate, QString());
}

TEST(CursorInfo, TheBoxCoversNeitherTheRoiNorTheCursor) {
    // 96 dpi: 15 twips a pixel.
    EXPECT_EQ(keyboard::RoiInfoHeight(true, 15), 152);
    EXPECT_EQ(keyboard::RoiInfoHeight(false, 15), 78);
    EXPECT_EQ(keyboard::RoiInfoHeight(true, 12), 122);
    struct Case {
        int width;
        int first;
        int last;
        int cursor;
        int left;
    };
    for (const Case& c :
         {Case{512, 300, 350, 320, -2},                                    // room left of the ROI
          Case{512, 10, 50, 30, 334},                                      // room only right of it
          Case{512, 100, 400, 300, -2},                                    // no room: away from the cursor
          Case{512, 100, 400, 150, 334}, Case{1024, 100, 400, 150, -2}}) { // a wider diagram has room left
        EXPECT_EQ(keyboard::RoiInfoLeft(c.width, 181, c.first, c.last, c.cursor), c.left)
            << c.width << " " << c.first << " " << c.last << " " << c.cursor;
    }
}
