/*
 * Shows the extension port's counters on one tab and its received RS232 data, raw or as a GPS
 * position, on the other. The chosen tab, source, interpretation and window position live in the
 * shared program state, so a later window opens with them. UpdateExtInput refreshes the visible
 * tab and may query the device; UpdateBufferedData refreshes it from the stored spectrum alone.
 * Received text goes through ShowText, which applies the interpretation and then lets FitOutput
 * enlarge the window if the text needs it. Handlers store a new choice before sizing or showing,
 * because both read it back from that state.
 */
#include "extension_port/ExtInputWindow.h"

#include "core/HelpWindow.h"
#include "core/ProgramState.h"
#include "core/WindowHooks.h"
#include "extension_port/ExtInputTexts.h"
#include "extension_port/ExtPortFeatures.h"
#include "extension_port/TwipLayout.h"
#include "platform/devlink/Devlink.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

namespace extension_port {
namespace {

// Twips for the whole window, caption and borders included; both are subtracted wherever a height
// is passed to resize, which takes the client area.
constexpr int kCountersHeight = 2280, kRawHeight = 6000, kGpsHeight = 2400;
// The tab control fills the window but for its margin of 120; its pages lie inside its frame.
constexpr int kTabLeft = 120, kTabWidth = 6852, kPageWidth = kTabWidth - 120;

const uint8_t* Codes() {
    return core::State().main.tSpectrum.tMcaStateZefEx.byExtPortFeature;
}

} // namespace

// Builds both pages, then restores the stored choices, sizes and fills the chosen page, and only
// then places the window. The callback may be empty and is tested before each call.
ExtInputWindow::ExtInputWindow(QWidget* owner, std::function<void(bool)> setCommandChecked)
    : QDialog(owner), setCommandChecked_(std::move(setCommandChecked)) {
    setObjectName(QStringLiteral("ExtInputWindow"));
    setWindowTitle(QStringLiteral("Data input from extension port"));
    setModal(false);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    core::SetHelpContext(*this, kHelpContext);
    QFont dialogFont = core::DialogFont(9.75);
    SSTab = new QTabWidget(this);
    SSTab->setObjectName(QStringLiteral("SSTab"));
    SSTab->setFont(dialogFont);
    Place(SSTab, kTabLeft, 120, kTabWidth, kCountersHeight - 240);

    auto* counters = new QWidget;
    SSTab->addTab(counters, QStringLiteral("Counters"));
    const char* names[3] = {"Counter 1:", "Counter 2:", "Counter 3:"};
    const char* cpsNames[3] = {"Counter 1 (cps):", "Counter 2 (cps):", "Counter 3 (cps):"};
    const int captionIds[3] = {1, 2, 5}, cpsIds[3] = {3, 4, 6};
    for (int i = 0; i < 3; ++i) {
        // Rows lie 360 twips apart, at 120, 480 and 840 from the page's top.
        const int top = 480 + 360 * i - 360;
        MakeLabel(counters, QStringLiteral("Label%1").arg(captionIds[i]), QString::fromLatin1(names[i]), 240,
                  top, 1300);
        LabelCounter[size_t(i)] = MakeLabel(counters, QStringLiteral("LabelCounter%1").arg(i + 1),
                                            QStringLiteral("0"), 1560, top, 1572, true);
        MakeLabel(counters, QStringLiteral("Label%1").arg(cpsIds[i]), QString::fromLatin1(cpsNames[i]), 3600,
                  top, 1600);
        LabelCps[size_t(i)] = MakeLabel(counters, QStringLiteral("LabelCps%1").arg(i + 1),
                                        QStringLiteral("0"), 5280, top, 1212, true);
    }

    auto* rs232 = new QWidget;
    SSTab->addTab(rs232, QStringLiteral("RS232 (RX)"));
    for (int i = 0; i < 2; ++i) {
        OptionSource[size_t(i)] = new QRadioButton(
            i == 0 ? QStringLiteral("Current data") : QStringLiteral("Buffered data"), rs232);
        OptionSource[size_t(i)]->setObjectName(QStringLiteral("OptionSource(%1)").arg(i));
        // Wider than the designed 1500 twips, which cut "Buffered data" under our fonts; the list beside
        // them moves right as far and keeps its right edge.
        Place(OptionSource[size_t(i)], i == 0 ? 240 : 1920, 120, 1740, 285);
        connect(OptionSource[size_t(i)], &QRadioButton::clicked, this, [this, i] { OptionSource_Click(i); });
    }
    ComboInterpretation = new QComboBox(rs232);
    ComboInterpretation->setObjectName(QStringLiteral("ComboInterpretation"));
    ComboInterpretation->addItems({QStringLiteral("Show raw data"), QStringLiteral("Interpret as GPS")});
    Place(ComboInterpretation, 3720, 120, 3132 - 240, 315);
    connect(ComboInterpretation, &QComboBox::activated, this, &ExtInputWindow::ComboInterpretation_Click);
    auto* line = new QFrame(rs232);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    Place(line, 0, 720, kPageWidth, 30);
    LabelOutput = new QLabel(rs232);
    LabelOutput->setObjectName(QStringLiteral("LabelOutput"));
    LabelOutput->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelOutput->setWordWrap(true);
    LabelOutput->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Place(LabelOutput, 240, 960, 6372, 600);

    // Gives the focus back to the main window two seconds after this one was opened or last
    // activated. The slot stops the timer, so it fires once per start, and it leaves the focus
    // alone if another window has become active meanwhile.
    TimerReleaseFocus = new QTimer(this);
    TimerReleaseFocus->setObjectName(QStringLiteral("TimerReleaseFocus"));
    TimerReleaseFocus->setInterval(2000);
    connect(TimerReleaseFocus, &QTimer::timeout, this, [this] {
        TimerReleaseFocus->stop();
        if (QApplication::activeWindow() == this)
            if (auto* main = core::MainWindow())
                main->TakeFocus();
    });

    // Loading.
    auto& v = core::State().extPort;
    // 7095 twips less our borders is narrower than the tab control with its margins.
    setFixedWidth(core::TwipsToPixels(kTabLeft + kTabWidth + kTabLeft));
    resize(width(), core::TwipsToPixels(kCountersHeight - core::kCaptionTwips - core::kBorderTwips));
    OptionSource[0]->setEnabled(Rs232Receiving(Codes()) &&
                                core::State().main.tSpectrum.nMcaModel == devlink::model::Zef &&
                                core::State().core.bMcaOnline);
    // Current data cannot stay selected while its button is disabled, so the source falls back to
    // the buffered data. This must precede the setChecked below, which uses the source as an
    // index; setChecked emits no clicked signal, so OptionSource_Click does not run here.
    if (v.ExtInputSource == 0 && !OptionSource[0]->isEnabled())
        v.ExtInputSource = 1;
    OptionSource[size_t(v.ExtInputSource)]->setChecked(true);
    // ExtInputLastTab holds the tab index plus one: 1 means the counters, 2 the RS232 page, and 0
    // that no tab has been recorded. Only for 0 do the feature codes decide, and the RS232 page
    // then needs a receiving port and neither of the two tested codes equal to 1.
    int tab = 1;
    if (v.ExtInputLastTab == 1)
        tab = 0;
    else if (v.ExtInputLastTab == 0) {
        const uint8_t* c = Codes();
        if (c[C] == 1 || c[E] == 1 || !Rs232Receiving(c))
            tab = 0;
    }
    // The unscaled size must be read before SizeForTab changes the font, or the GPS enlargement
    // would build on itself. pointSize gives -1 for a font set in pixels, hence the lower limit of
    // 1.
    noteFontSize_ = std::max(1, LabelOutput->font().pointSize());
    ComboInterpretation->setCurrentIndex(v.ExtInputInterpretation);
    SSTab->setCurrentIndex(tab);
    SizeForTab();
    if (tab == 0)
        ShowExtCounters();
    else
        (void)ShowExtRs232Data();
    // The tab signal is connected only after the initial tab is set, so restoring it does not run
    // SSTab_Click and overwrite the recorded tab. Clearing loading_ also lets activation events
    // start the focus timer.
    loading_ = false;
    connect(SSTab, &QTabWidget::currentChanged, this, &ExtInputWindow::SSTab_Click);
    if (setCommandChecked_)
        setCommandChecked_(true);
    core::State().main.bExtInputWindowShown = true;
    if (v.ExtInputWindowPlaced)
        move(core::TwipsToPixels(v.ExtInputWindowLeft), core::TwipsToPixels(v.ExtInputWindowTop));
    else if (owner)
        core::CentreWindow(*this, owner);
    core::KeepWithinScreen(*this);
    TimerReleaseFocus->start();
    if (auto* main = core::MainWindow())
        main->TakeFocus();
}

ExtInputWindow::~ExtInputWindow() {
    // Covers destruction without a preceding closeEvent, which otherwise has already cleared the
    // flag and unchecked the command. The window position is not stored on this path.
    if (!closed_) {
        core::State().main.bExtInputWindowShown = false;
        if (setCommandChecked_)
            setCommandChecked_(false);
    }
}

// Sets the designed height for the current tab and interpretation, undoing any growth by
// FitOutput, then fits the text again. The font is always derived from noteFontSize_, so repeated
// calls do not accumulate: a base of 10 gives 13 for GPS and 10 again for raw data.
void ExtInputWindow::SizeForTab() {
    const bool counters = SSTab->currentIndex() == 0;
    const bool gps = core::State().extPort.ExtInputInterpretation == 1;
    const int height = counters ? kCountersHeight : gps ? kGpsHeight : kRawHeight;
    if (!counters) {
        QFont f = LabelOutput->font();
        f.setPointSizeF(gps ? noteFontSize_ * 1.3 : noteFontSize_);
        LabelOutput->setFont(f);
    }
    resize(width(), core::TwipsToPixels(height - core::kCaptionTwips - core::kBorderTwips));
    FitOutput();
}

// The tab control's height taken by its tab row and frame, above and below its pages.
int ExtInputWindow::TabChrome() const {
    return SSTab->tabBar()->sizeHint().height() +
           2 * SSTab->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, SSTab);
}

void ExtInputWindow::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    // The 240 twips are the margins of 120 above and below the tab control.
    SSTab->resize(SSTab->width(), std::max(0, height() - core::TwipsToPixels(240)));
    // The output reaches down to its page's end, less the margin of the lines above it.
    const int page = SSTab->height() - TabChrome();
    LabelOutput->resize(LabelOutput->width(),
                        std::max(0, page - LabelOutput->y() - core::TwipsToPixels(120)));
}

void ExtInputWindow::FitOutput() {
    // A text longer than the designed height holds, such as a position in the larger GPS font, makes the
    // window taller rather than lose its last line, as far as the screen's room allows; the window moves up
    // to stay on the screen.
    const int missing = LabelOutput->heightForWidth(LabelOutput->width()) - LabelOutput->height();
    if (SSTab->currentIndex() != 1 || missing <= 0)
        return;
    // If the label is 40 pixels high and its wrapped text needs 64, the window grows by 24. The
    // screen limit excludes the window frame, since height() does not count it.
    int grown = height() + missing;
    if (const QScreen* screen = this->screen()) {
        const QMargins frame = core::FrameMargins(*this);
        grown = std::min(grown, screen->availableGeometry().height() - frame.top() - frame.bottom());
    }
    // The screen limit can lie below the present height; the window is then left as it is, not
    // shrunk.
    if (grown > height())
        resize(width(), grown);
    core::KeepWithinScreen(*this);
}

// Records the tab and refreshes it without a device query. On the RS232 page the output is filled
// at once only for the buffered source; with current data it stays blank until the next
// ShowExtRs232Data.
void ExtInputWindow::SSTab_Click(int tab) {
    if (loading_)
        return;
    core::State().extPort.ExtInputLastTab = int16_t(tab + 1);
    if (tab == 0) {
        SizeForTab();
        ShowExtCounters();
        return;
    }
    LabelOutput->clear();
    core::State().extPort.ExtInputInterpretation = int16_t(ComboInterpretation->currentIndex());
    SizeForTab();
    UpdateBufferedData();
}

void ExtInputWindow::ComboInterpretation_Click(int index) {
    if (SSTab->currentIndex() != 1)
        return;
    // Cleared before resizing, so that FitOutput does not measure the old text in the new font and
    // enlarge the window for it.
    LabelOutput->clear();
    core::State().extPort.ExtInputInterpretation = int16_t(index);
    SizeForTab();
    (void)ShowExtRs232Data();
}

void ExtInputWindow::OptionSource_Click(int index) {
    core::State().extPort.ExtInputSource = int16_t(index);
    (void)ShowExtRs232Data();
}

// Outside the evaluation screen, counts and rates are both taken ready-made from the analyser's
// state records. On the evaluation screen the spectrum's own counters are used and the rates are
// computed from its real time, which leaves them empty when that time is 0 or less.
void ExtInputWindow::ShowExtCounters() {
    const auto& st = core::State();
    const auto& s = st.main.tSpectrum;
    if (!st.main.bEvaluationScreen) {
        const uint32_t counts[3] = {uint32_t(s.tMcaStateZefEx.lExtCounter1),
                                    uint32_t(s.tMcaStateZefEx.lExtCounter2),
                                    uint32_t(s.tMcaStateZefEx2.lExtCounter3)};
        const uint32_t cps[3] = {uint32_t(s.tMcaStateZefEx.lExtCounter1Cps),
                                 uint32_t(s.tMcaStateZefEx.lExtCounter2Cps),
                                 uint32_t(s.tMcaStateZefEx2.lExtCounter3Cps)};
        for (size_t i = 0; i < 3; ++i) {
            LabelCounter[i]->setText(QString::number(counts[i]));
            LabelCps[i]->setText(QString::number(cps[i]));
        }
        return;
    }
    for (size_t i = 0; i < 3; ++i) {
        LabelCounter[i]->setText(QString::number(s.lExtPortCounter[i]));
        LabelCps[i]->setText(CounterRateText(s.lExtPortCounter[i], s.dRealTime));
    }
}

void ExtInputWindow::ShowText(const QString& received) {
    LabelOutput->setText(core::State().extPort.ExtInputInterpretation == 1 ? GpsText(received) : received);
    FitOutput();
}

// Returns false only when the device query fails, with the output cleared. The buffered source is
// answered from the spectrum before the device is involved, and a port that is not receiving gets
// a notice and counts as success.
bool ExtInputWindow::ShowExtRs232Data() {
    const auto& s = core::State().main.tSpectrum;
    if (core::State().extPort.ExtInputSource == 1) {
        ShowText(ReceivedText(s.byExtRs232Data.data(), int(s.byExtRs232Data.size())));
        return true;
    }
    if (!Rs232Receiving(Codes())) {
        LabelOutput->setText(QStringLiteral("No RS232 data available!"));
        return true;
    }
    devlink::Rs232Receive record{};
    if (devlink::QORN_QUERY_EXTENSION_RS232_RX(0, record) != 0) {
        LabelOutput->clear();
        return false;
    }
    ShowText(ReceivedText(record.byData, int(sizeof record.byData)));
    return true;
}

bool ExtInputWindow::UpdateExtInput() {
    // A disabled window tries nothing, which is no failure: it must not take the program offline.
    if (!isEnabled())
        return true;
    if (SSTab->currentIndex() == 0) {
        ShowExtCounters();
        return true;
    }
    const bool possible =
        core::State().core.bMcaOnline && core::State().main.nActiveRepeatMode != 1 && Rs232Receiving(Codes());
    OptionSource[0]->setEnabled(possible);
    // The source is switched before ShowExtRs232Data runs, so that call reads the buffer instead
    // of querying the device. Nothing here switches back when current data becomes possible again;
    // the button is merely enabled.
    if (!possible && core::State().extPort.ExtInputSource == 0) {
        core::State().extPort.ExtInputSource = 1;
        OptionSource[1]->setChecked(true);
    }
    return ShowExtRs232Data();
}

// Never queries the device. On the counters tab outside the evaluation screen it writes the kept
// counts and leaves the rate labels as they were; on the RS232 page it does nothing while current
// data is selected.
void ExtInputWindow::UpdateBufferedData() {
    const auto& st = core::State();
    const auto& s = st.main.tSpectrum;
    if (SSTab->currentIndex() == 0) {
        if (st.main.bEvaluationScreen) {
            ShowExtCounters();
        } else {
            const uint32_t kept[3] = {uint32_t(s.tMcaStateZefEx.lExtCounter1Kept),
                                      uint32_t(s.tMcaStateZefEx.lExtCounter2Kept),
                                      uint32_t(s.tMcaStateZefEx2.lExtCounter3Kept)};
            for (size_t i = 0; i < 3; ++i)
                LabelCounter[i]->setText(QString::number(kept[i]));
        }
        return;
    }
    if (st.extPort.ExtInputSource == 1)
        ShowText(ReceivedText(s.byExtRs232Data.data(), int(s.byExtRs232Data.size())));
}

bool ExtInputWindow::event(QEvent* e) {
    // Starting a running timer restarts it, so each activation grants the full two seconds.
    if (e->type() == QEvent::WindowActivate && !loading_)
        TimerReleaseFocus->start();
    return QDialog::event(e);
}

void ExtInputWindow::closeEvent(QCloseEvent* e) {
    auto& v = core::State().extPort;
    core::State().main.bExtInputWindowShown = false;
    // x() and y() include the window frame, as move() does, so the stored position restores
    // without drifting by the frame's width. It is kept in twips and converted back on opening.
    v.ExtInputWindowLeft = int32_t(core::PixelsToTwips(x()));
    v.ExtInputWindowTop = int32_t(core::PixelsToTwips(y()));
    v.ExtInputWindowPlaced = true;
    if (setCommandChecked_)
        setCommandChecked_(false);
    // Tells the destructor that the flag and the command have already been reset.
    closed_ = true;
    QDialog::closeEvent(e);
}

// Esc closes the window as its close box does, with its position kept.
void ExtInputWindow::reject() {
    close();
}

} // namespace extension_port
