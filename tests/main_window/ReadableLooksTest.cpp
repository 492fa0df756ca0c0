// Every figure of the display can be read in either look, at the contrast text needs (at least 4.5 to 1
// against its back): the ROI information box's on each view, with and without the neutron trace, and after
// the look is switched while the box is shown; and the labels around the diagram. Reached as an inspector
// reaches them: a file opened with Ctrl+O, the views by F3 and F11, an ROI marked with Shift and the arrow
// keys, the look chosen in File > Preferences.
#include "tests/main_window/KeyboardSession.h"
#include "tests/spectrum_file/SetupFileSupport.h"

#include <QRadioButton>

#include <algorithm>
#include <cmath>

namespace {

using namespace measurement_test;
using spectrum_file_test::BlockFile;

enum class Look { Colour, Grey };
enum class View { Mca, Mcs, McsTrace, McsTraceSwapped };

struct LookCase {
    const char* name;
    Look look;
    View view;
    // The look is switched to the other once the box shows the ROI.
    bool switched;
    // The colour of the box's integral and area rows in the end: the look's label colour, else the
    // spectrum's red or the trace's blue, a lighter blue on black and a darker red on white.
    QColor figures;
};

void PrintTo(const LookCase& c, std::ostream* os) {
    *os << c.name;
}

const QColor kLightBlue(0x70, 0x70, 0xFF);
const QColor kDarkRed(0xC0, 0x00, 0x00);

const LookCase kLookCases[] = {
    {"ColourMca", Look::Colour, View::Mca, false, Qt::white},
    {"ColourMcs", Look::Colour, View::Mcs, false, Qt::white},
    {"ColourMcsTrace", Look::Colour, View::McsTrace, false, Qt::red},
    {"ColourMcsTraceSwapped", Look::Colour, View::McsTraceSwapped, false, kLightBlue},
    {"GreyMca", Look::Grey, View::Mca, false, Qt::black},
    {"GreyMcs", Look::Grey, View::Mcs, false, Qt::black},
    {"GreyMcsTrace", Look::Grey, View::McsTrace, false, kDarkRed},
    {"GreyMcsTraceSwapped", Look::Grey, View::McsTraceSwapped, false, Qt::blue},
    {"ColourToGreyOnMca", Look::Colour, View::Mca, true, Qt::black},
    {"GreyToColourOnMcs", Look::Grey, View::Mcs, true, Qt::white},
    {"ColourToGreyOnMcsTrace", Look::Colour, View::McsTrace, true, kDarkRed},
    {"GreyToColourOnMcsTraceSwapped", Look::Grey, View::McsTraceSwapped, true, kLightBlue},
};

// WCAG 2's contrast ratio of two colours, from their relative luminance of linearised sRGB.
double ContrastRatio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto linear = [](int channel) {
            const double v = channel / 255.0;
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(ContrastRatio, GivesTheFiguresOfHandComputedPairs) {
    EXPECT_NEAR(ContrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(Qt::black, Qt::blue), 2.44, 0.005);
    EXPECT_NEAR(ContrastRatio(Qt::red, Qt::white), 4.00, 0.005);
    EXPECT_NEAR(ContrastRatio(kLightBlue, Qt::black), 5.45, 0.005);
    EXPECT_NEAR(ContrastRatio(Qt::white, kDarkRed), 6.48, 0.005);
}

constexpr double kReadable = 4.5;

// The controls whose colours the look sets, outside the ROI information box.
QStringList DisplayLabels() {
    QStringList names = {QStringLiteral("LabelXScale(0)"),
                         QStringLiteral("LabelXScale(1)"),
                         QStringLiteral("LabelVfs"),
                         QStringLiteral("LabelCursor(0)"),
                         QStringLiteral("LabelCursor(1)"),
                         QStringLiteral("LabelRoi"),
                         QStringLiteral("LabelCps"),
                         QStringLiteral("LabelDt(0)"),
                         QStringLiteral("LabelDt(1)"),
                         QStringLiteral("LabelElapsed"),
                         QStringLiteral("LabelPresetIntegral"),
                         QStringLiteral("LabelCounts(0)"),
                         QStringLiteral("LabelCounts(1)"),
                         QStringLiteral("LabelWaiting")};
    for (int i = 0; i < 11; ++i)
        names << QStringLiteral("LabelYScale(%1)").arg(i);
    return names;
}

// Colours by name, so that a failure reads "#ffffff".
QString TextOf(const QLabel& label) {
    return label.palette().color(label.foregroundRole()).name();
}

class ReadableLooks : public KeyboardSessionTest, public ::testing::WithParamInterface<LookCase> {
public:
    // File > Preferences: the other look chosen with the mouse, and Return.
    void SwitchLook() {
        const bool toGrey = S().display.lGraphColor[0] == 255;
        input->AnswerNext({{Qt::Key_Return}}, [this, toGrey](QWidget& w) {
            auto* d = dynamic_cast<setup_dialogs::PreferencesWndw*>(&w);
            ASSERT_NE(d, nullptr) << w.objectName().toStdString();
            QRadioButton* option = d->OptionColor[toGrey ? 1 : 0];
            testing_support::ShowPageOf(*option);
            input->Click(*option, QPoint(6, option->height() / 2));
            EXPECT_TRUE(option->isChecked());
        });
        window->Command(QStringLiteral("CmdFilePreferences"))->trigger();
        EXPECT_TRUE(input->AllAnswered());
    }
    // Ctrl+O of a ZEF file, with the neutron trace or without; its remarks shown are taken note of.
    void OpenFile(bool trace) {
        BlockFile file(spectrum_file_test::Fixture("golden_zef.spe"));
        if (!trace)
            file.Remove("$MCS_ADD_DATA:");
        seams.AnswerFileDialog({spectrum_file_test::WriteTestFile(file, QStringLiteral("opened.spe"))});
        input->AnswerNext({{Qt::Key_Return}}, [](QWidget& w) { EXPECT_EQ(w.objectName(), "RemarksWindow"); });
        Press(Qt::Key_O, Qt::ControlModifier);
        EXPECT_TRUE(input->AllAnswered());
        ASSERT_EQ(S().main.bAdditionalSpectrum, trace);
    }
    // An ROI of four columns marked from the cursor to the right, which leaves the cursor inside it.
    void MarkRoi() {
        KeyboardBack();
        input->Press(Qt::Key_Shift, Qt::ShiftModifier);
        for (int i = 0; i < 3; ++i)
            input->Key(Qt::Key_Right, Qt::ShiftModifier);
        input->Release(Qt::Key_Shift);
    }
    display::MainDisplay& Display() { return *window->Display(); }
    QLabel& Label(QWidget& parent, const QString& name) {
        auto* label = parent.findChild<QLabel*>(name);
        EXPECT_NE(label, nullptr) << name.toStdString();
        return *label;
    }
};

TEST_P(ReadableLooks, EveryFigureHasTheContrastOfReadableTextAgainstItsBack) {
    const LookCase& c = GetParam();
    StartOffline();
    Show();
    if (c.look == Look::Grey)
        SwitchLook();
    const bool trace = c.view == View::McsTrace || c.view == View::McsTraceSwapped;
    ASSERT_NO_FATAL_FAILURE(OpenFile(trace));
    const bool mca = c.view == View::Mca;
    if ((S().display.nPresentation & 1) != (mca ? 1 : 0))
        Press(Qt::Key_F3);
    ASSERT_EQ(S().display.nPresentation & 1, mca ? 1 : 0);
    if (c.view == View::McsTraceSwapped)
        Press(Qt::Key_F11);
    ASSERT_EQ(S().display.bSwapSpectra, c.view == View::McsTraceSwapped);
    MarkRoi();
    QWidget& box = *Display().RoiInfo();
    ASSERT_TRUE(box.isVisibleTo(window.get())) << "no ROI under the cursor";
    if (c.switched)
        SwitchLook();
    ASSERT_EQ(S().display.lGraphColor[0] == 255, (c.look == Look::Colour) != c.switched);

    const QString boxBack = box.palette().color(box.backgroundRole()).name();
    EXPECT_EQ(boxBack, (c.look == Look::Colour) != c.switched ? "#000000" : "#ffffff");
    const QList<QLabel*> figures = box.findChildren<QLabel*>();
    ASSERT_EQ(figures.size(), 15);
    for (const QLabel* label : figures)
        EXPECT_GE(ContrastRatio(QColor(TextOf(*label)), QColor(boxBack)), kReadable)
            << label->objectName().toStdString() << " in " << TextOf(*label).toStdString() << " on "
            << boxBack.toStdString();
    for (const char* name :
         {"LabelIntegral(0)", "LabelIntegral(1)", "LabelArea(0)", "LabelArea(1)", "LabelArea(2)"}) {
        const QLabel& label = Label(box, QLatin1String(name));
        EXPECT_EQ(TextOf(label), QColor(c.figures).name()) << name;
        EXPECT_FALSE(label.text().isEmpty()) << name;
    }

    const QString displayBack = QColor::fromRgb(Display().SpectrumDisplay()->BackColor()).name();
    EXPECT_EQ(displayBack, boxBack);
    for (const QString& name : DisplayLabels()) {
        const QString text = TextOf(Label(Display(), name));
        EXPECT_GE(ContrastRatio(QColor(text), QColor(displayBack)), kReadable)
            << name.toStdString() << " in " << text.toStdString() << " on " << displayBack.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(LooksAndViews, ReadableLooks, ::testing::ValuesIn(kLookCases),
                         [](const ::testing::TestParamInfo<LookCase>& row) { return row.param.name; });

} // namespace
