/*
 * Builds two fixed-size dialogs that show the analyser's setup as read-only labels. Each
 * constructor takes the current records through LiveRecords, has a summary struct built from them
 * and lays its strings out, so the values are those of the moment the window was made.
 * SummaryWindow puts all groups side by side in frames and greys what does not apply.
 * SummaryZefWindow spreads them over tab pages, which a grid of buttons selects. Labels are named
 * by base and index, and that index often picks the value too, so names and array positions have
 * to change together.
 */
#include "extension_port/SummaryWindows.h"

#include "core/HelpWindow.h"
#include "core/ProgramState.h"
#include "extension_port/SummaryTexts.h"
#include "extension_port/TwipLayout.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

namespace extension_port {
namespace {

// Copies the records out of the program state, so the summary is built from one set of values and
// does not refer back to the state.
SummaryRecords LiveRecords() {
    const auto& st = core::State();
    const auto& s = st.main.tSpectrum;
    SummaryRecords r;
    r.state = s.tMcaState;
    r.power = s.tMcaPower;
    r.system = s.tMcaSystemData;
    r.zef = s.tMcaStateZef;
    r.online = st.core.bMcaOnline;
    r.rejectedSpectrumOn = s.bRejectedSpectrumOn;
    r.stabUserSetting = s.nStabUserSetting;
    return r;
}

// One line of a frame. The object names matter as much as the texts, because the enabling code
// finds labels by them.
struct Row {
    QString captionName; // empty: no caption label
    QString caption;
    QString valueName;
    QString value;
};

// A column of caption labels with their value labels to the right.
QGroupBox* MakeFrame(QWidget* parent, const QString& name, const QString& title,
                     const std::vector<Row>& rows) {
    auto* frame = new QGroupBox(title, parent);
    frame->setObjectName(name);
    auto* grid = new QGridLayout(frame);
    int r = 0;
    for (const Row& row : rows) {
        if (!row.captionName.isEmpty()) {
            auto* caption = new QLabel(row.caption, frame);
            caption->setObjectName(row.captionName);
            grid->addWidget(caption, r, 0);
        }
        auto* value = new QLabel(row.value, frame);
        value->setObjectName(row.valueName);
        // A row without a caption starts in column 0 and spans both columns, so a lone text such
        // as the stabilization line gets the full width.
        grid->addWidget(value, r, row.captionName.isEmpty() ? 0 : 1, 1, row.captionName.isEmpty() ? 2 : 1);
        ++r;
    }
    return frame;
}

// Gives names of the form "LabelMca(3)", the form in which labels are both named and looked up.
QString N(const char* base, int i) {
    return QStringLiteral("%1(%2)").arg(QLatin1String(base)).arg(i);
}

} // namespace

// Makes the frames in turn, greys labels by the flags of the summary, then places the frames and
// fixes the size last, when the layout knows its contents.
SummaryWindow::SummaryWindow(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("SummaryWindow"));
    setWindowTitle(QStringLiteral("Setup summary"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    core::SetHelpContext(*this, kHelpContext);
    setFont(core::DialogFont(9.75));
    const KibSummary k = BuildKibSummary(LiveRecords());
    auto* grid = new QGridLayout(this);

    QGroupBox* mca =
        MakeFrame(this, QStringLiteral("FrameMCA"), QStringLiteral("MCA"),
                  {{N("Label", 0), QStringLiteral("Channels:"), N("LabelMca", 0), k.mca[0]},
                   {N("Label", 1), QStringLiteral("Energy threshold (%):"), N("LabelMca", 1), k.mca[1]},
                   {N("Label", 2), QStringLiteral("LLD:"), N("LabelMca", 2), k.mca[2]},
                   {N("Label", 3), QStringLiteral("ULD:"), N("LabelMca", 3), k.mca[3]},
                   {N("Label", 4), QStringLiteral("ADC input:"), N("LabelMca", 4), k.mca[4]}});
    // Greyed unless the MCS input counts the analyser's own pulses; LLD and ULD only for the window input.
    const auto enable = [mca](const QString& name, bool on) {
        if (auto* l = mca->findChild<QLabel*>(name))
            l->setEnabled(on);
    };
    // Caption and value of a row share an index, so they grey together. With input type 1 rows 2
    // and 3 (LLD and ULD) are grey and the others active; with type 2 all five are active.
    for (int i = 0; i < 5; ++i) {
        const bool on = i == 2 || i == 3 ? k.windowEnabled : k.mcaEnabled;
        enable(N("Label", i), on);
        enable(N("LabelMca", i), on);
    }
    if (!k.mcaEnabled) {
        // A disabled frame greys what is in it; its labels keep their values.
        for (QLabel* l : mca->findChildren<QLabel*>())
            l->setEnabled(false);
    }
    // Captions and values share one name base here: captions run from 0 to 5 and the value of
    // caption i is i + 6. The summary array itself still counts from 0.
    QGroupBox* amplifier = MakeFrame(
        this, QStringLiteral("FrameAmplifier"), QStringLiteral("Amplifier"),
        {{N("LabelAmplifier", 0), QStringLiteral("Coarse gain:"), N("LabelAmplifier", 6), k.amplifier[0]},
         {N("LabelAmplifier", 1), QStringLiteral("Fine gain:"), N("LabelAmplifier", 7), k.amplifier[1]},
         {N("LabelAmplifier", 2), QString::fromUtf8("Shaping time (µsec):"), N("LabelAmplifier", 8),
          k.amplifier[2]},
         {N("LabelAmplifier", 3), QStringLiteral("Input polarity:"), N("LabelAmplifier", 9), k.amplifier[3]},
         {N("LabelAmplifier", 4), QStringLiteral("Pile up rejection:"), N("LabelAmplifier", 10),
          k.amplifier[4]},
         {N("LabelAmplifier", 5), QStringLiteral("PZC:"), N("LabelAmplifier", 11), k.amplifier[5]}});
    // Only the labels are disabled, not the frame, so the frame's title keeps its normal look.
    // They are active only when the ADC input is the amplifier.
    for (QLabel* l : amplifier->findChildren<QLabel*>())
        l->setEnabled(k.amplifierEnabled);
    QGroupBox* hv =
        MakeFrame(this, QStringLiteral("FrameHV"), QStringLiteral("Detector high voltage"),
                  {{N("Label", 12), QStringLiteral("High voltage (Volt):"), N("LabelHV", 0), k.hv[0]},
                   {N("Label", 13), QStringLiteral("HV inhibit mode:"), N("LabelHV", 1), k.hv[1]}});
    auto* power = new QGroupBox(QStringLiteral("Preamplifier power supply"), this);
    power->setObjectName(QStringLiteral("FramePreampPower"));
    auto* pg = new QGridLayout(power);
    // Value numbers follow the order of preampPower: +12, -12, +24, -24. Caption numbers follow
    // another order, so -12 V pairs caption 16 with value 1, and +24 V pairs caption 15 with value
    // 2.
    const struct {
        int caption, value, row, column;
        const char* text;
    } supplies[] = {
        {14, 0, 0, 0, "+12 V:"}, {16, 1, 1, 0, "- 12 V:"}, {15, 2, 0, 2, "+24 V:"}, {17, 3, 1, 2, "- 24 V:"}};
    for (const auto& s : supplies) {
        auto* caption = new QLabel(QString::fromLatin1(s.text), power);
        caption->setObjectName(N("Label", s.caption));
        auto* value = new QLabel(k.preampPower[size_t(s.value)], power);
        value->setObjectName(N("LabelPreampPower", s.value));
        // Captions sit in columns 0 and 2 with the value one column to the right, which puts the
        // 12 V pair on the left and the 24 V pair beside it.
        pg->addWidget(caption, s.row, s.column);
        pg->addWidget(value, s.row, s.column + 1);
    }
    QGroupBox* stab =
        MakeFrame(this, QStringLiteral("FrameStabilization"), QStringLiteral("Stabilization"),
                  {{QString(), QString(), QStringLiteral("LabelStabilization"), k.stabilization}});
    QGroupBox* mcs =
        MakeFrame(this, QStringLiteral("FramePresets"), QStringLiteral("MCS"),
                  {{N("Label", 18), QStringLiteral("Channels:"), N("LabelMcs", 0), k.mcs[0]},
                   {N("Label", 19), QStringLiteral("Time per channel [ms]:"), N("LabelMcs", 1), k.mcs[1]},
                   {N("Label", 20), QStringLiteral("Input type:"), N("LabelMcs", 2), k.mcs[2]}});
    // The two tall frames on the left span two rows each, so that they balance the four single-row
    // frames on the right.
    grid->addWidget(mca, 0, 0, 2, 1);
    grid->addWidget(amplifier, 2, 0, 2, 1);
    grid->addWidget(hv, 0, 1);
    grid->addWidget(power, 1, 1);
    grid->addWidget(stab, 2, 1);
    grid->addWidget(mcs, 3, 1);
    setFixedSize(sizeHint());
    if (owner)
        core::CentreWindow(*this, owner);
}

// Escape closes the dialog whatever modifier keys are held; every other key takes the usual dialog
// handling.
void SummaryWindow::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Fills six pages in a fixed order, sets which can be chosen, and only then builds the buttons,
// which copy the pages' titles and enabled states. Adding or moving a page shifts the tab numbers
// used further down.
SummaryZefWindow::SummaryZefWindow(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("SummaryZefWindow"));
    setWindowTitle(QStringLiteral("Setup Summary"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    core::SetHelpContext(*this, kHelpContext);
    setFont(core::DialogFont(9.75));
    const ZefSummary z = BuildZefSummary(LiveRecords());
    SSTab = new QTabWidget(this);
    SSTab->setObjectName(QStringLiteral("SSTab"));
    SSTab->setUsesScrollButtons(false); // every tab in sight
    auto* layout = new QGridLayout(this);
    layout->setSpacing(0);
    // Runs on across all pages, so caption names stay unique in the window: the first page takes
    // Label(0) and Label(1), the second starts at Label(2).
    int captionIndex = 0;
    // Row i shows captions[i] with values[valueIndices[i]]. There must be an index for each
    // caption, and each index must lie within the array behind the values pointer, as neither is
    // checked.
    const auto tab = [&](const QString& title, const std::vector<std::pair<QString, QString>>& captions,
                         const char* valueBase, const std::vector<int>& valueIndices, const QString* values) {
        auto* page = new QWidget;
        auto* grid = new QGridLayout(page);
        for (size_t i = 0; i < captions.size(); ++i) {
            auto* caption = new QLabel(captions[i].first, page);
            caption->setObjectName(N("Label", captionIndex++));
            auto* value = new QLabel(values[size_t(valueIndices[i])], page);
            value->setObjectName(N(valueBase, valueIndices[i]));
            grid->addWidget(caption, int(i), 0);
            grid->addWidget(value, int(i), 1);
        }
        // The empty row after the last takes the spare height, so short pages keep their lines
        // together at the top.
        grid->setRowStretch(int(captions.size()), 1);
        SSTab->addTab(page, title);
    };
    using P = std::pair<QString, QString>;
    tab(QStringLiteral("High voltage"), {P{"High Voltage (Volt):", {}}, P{"HV Inhibit Mode:", {}}}, "LabelHV",
        {0, 1}, z.hv.data());
    tab(QStringLiteral("MCS"),
        {P{"Channels:", {}}, P{QString::fromUtf8("Time per channel [µs]:"), {}}, P{"Measurement time:", {}},
         P{"Input type:", {}}},
        "LabelMcs", {0, 1, 2, 3}, z.mcs.data());
    tab(QStringLiteral("MCA"),
        {P{"Channels:", {}}, P{"Energy Threshold (%):", {}}, P{"LLD:", {}}, P{"ULD:", {}},
         P{"ADC Input:", {}}},
        "LabelMca", {0, 1, 2, 3, 4}, z.mca.data());
    tab(QStringLiteral("Amplifier"),
        {P{"Coarse gain:", {}}, P{"Fine gain:", {}}, P{QString::fromUtf8("Shaping time (µsec):"), {}},
         P{QString::fromUtf8("Flat top time (µsec):"), {}}, P{"Input Polarity:", {}},
         P{"Trigger filter:", {}}, P{"Baseline restoring:", {}}, P{"Pile up rejection:", {}},
         P{"Jitter correction:", {}}, P{"LF rejection:", {}}, P{"PZC:", {}}},
        "LabelAmplifier", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, z.amplifier.data());
    tab(QStringLiteral("Gating"),
        {P{"Gating mode:", {}}, P{"Signal:", {}}, P{QString::fromUtf8("Shift [µsec]:"), {}},
         P{"Take account of gated spectra:", {}}},
        "LabelGating", {0, 1, 2, 3}, z.gating.data());
    // The spectrum, stored at index 6, is shown fifth, ahead of area (4) and time (5). The index
    // list does this reordering, and the value labels keep their array numbers as names.
    tab(QStringLiteral("Stabilization"),
        {P{"Stabilization:", {}}, P{"Stab. ROI begin:", {}}, P{"Stab. ROI end:", {}},
         P{"Stab. centroid:", {}}, P{"Stab. spectrum:", {}}, P{"Stab. area:", {}},
         P{"Stab. time [sec]:", {}}},
        "LabelStabilization", {0, 1, 2, 3, 6, 4, 5}, z.stabilization.data());
    // Numbers are page positions: 0 high voltage, 2 MCA, 3 amplifier, 4 gating, 5 stabilization.
    // MCS at 1 is never disabled.
    SSTab->setTabEnabled(0, z.hvTab);
    for (int t : {2, 3, 5})
        SSTab->setTabEnabled(t, z.amplitudeTabs);
    SSTab->setTabEnabled(4, z.gatingTab);
    // Since MCS is always available, it is the page to open when there is no high voltage page.
    // The choice is made after the enabling, so it holds whatever page was current before.
    SSTab->setCurrentIndex(z.hvTab ? 0 : 1);
    // Six tabs in two rows of three. A tab bar keeps its tabs in one row, so the rows are buttons that choose
    // the pages, each as enabled as its page.
    SSTab->tabBar()->hide();
    auto* rows = new QWidget(this);
    rows->setObjectName(QStringLiteral("TabRows"));
    auto* rowsLayout = new QGridLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    // A button group is exclusive by default, so one button at a time stays down, as with tabs.
    auto* group = new QButtonGroup(rows);
    for (int t = 0; t < SSTab->count(); ++t) {
        auto* button = new QPushButton(SSTab->tabText(t), rows);
        button->setObjectName(N("Tab", t));
        button->setCheckable(true);
        // Keeps Enter from pressing a page button, since push buttons in a dialog are otherwise
        // default candidates.
        button->setAutoDefault(false);
        button->setEnabled(SSTab->isTabEnabled(t));
        // The button id is the page index, which lets a click be passed on to setCurrentIndex
        // unchanged.
        group->addButton(button, t);
        // Three to a row: page 4 lands in row 1, column 1.
        rowsLayout->addWidget(button, t / 3, t % 3);
    }
    // The first page was chosen before the signals were connected, so its button has to be pressed
    // in here.
    group->button(SSTab->currentIndex())->setChecked(true);
    connect(group, &QButtonGroup::idClicked, SSTab, &QTabWidget::setCurrentIndex);
    // The other direction: when the page changes by other means than a button, the matching button
    // follows. Setting it checked emits no idClicked, so the two connections do not chase each
    // other. An index without a button, such as -1, is ignored.
    connect(SSTab, &QTabWidget::currentChanged, group, [group](int t) {
        if (QAbstractButton* button = group->button(t))
            button->setChecked(true);
    });
    layout->addWidget(rows, 0, 0);
    layout->addWidget(SSTab, 1, 0);
    // The hint of a tab widget takes in its largest page, so one fixed size fits all six.
    setFixedSize(sizeHint());
    if (owner)
        core::CentreWindow(*this, owner);
}

} // namespace extension_port
