/*
 * Shows the trend evaluation of the spectrum held in the program state and lets the user run,
 * repeat and save it. Opening and saving both end in ShowStoredResult, which picks the text for
 * the box and can relabel the first button; that label then decides what a click does. An
 * evaluation first has its parameters confirmed in a modal dialog, then runs the library
 * synchronously, stores both returned texts in the live record and builds the display from there.
 * Saving borrows the same box for its progress line, so the stored result has to be put back
 * afterwards.
 */
#include "trend/Trend2Window.h"

#include "core/HelpWindow.h"
#include "core/ProgramState.h"
#include "core/Progress.h"
#include "core/Seams.h"
#include "core/UiSeams.h"
#include "core/WindowHooks.h"
#include "core/WindowPlacement.h"
#include "printing/ReportFile.h"
#include "printing/SaveByEnding.h"
#include "printing/ToolkitFile.h"
#include "setup_dialogs/RemarksWindow.h"
#include "spectrum_file/TrendSpectrumFile.h"
#include "trend/TrendHooks.h"
#include "trend/TrendRules.h"
#include "trend/TrendRun.h"
#include "trend/TrendWindow.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace trend {
namespace {

const QString kEvaluate = QStringLiteral("Evaluate");
const QString kReevaluate = QStringLiteral("Reevaluate");
// Besides being a label, this text is the window's mode: CommandEvaluate_Click compares the button
// with it, so the button may only be given this constant, not a copy with other wording.
const QString kParameters = QStringLiteral("Parameters");

// Hands out a reference, so what the evaluation writes here is at once what ResultLines reads
// back.
core::SpectrumRecord& Live() {
    return core::State().main.tSpectrum;
}

int McsChannels() {
    return core::State().display.nChannels[core::view::Mcs];
}

bool ShortSeries() {
    return IsShortSeries(Live().lData[core::row::Mcs], McsChannels(), Live().tMcaState.nTimePerChannel);
}

QStringList ResultLines() {
    const core::SpectrumRecord& s = Live();
    return TrendResultLines(core::State().main.sTrendVersion, s.sTrendResult, s.sTrendErrors, s.Trend99);
}

// The writers' progress as one line in the result box.
class ResultLine final : public core::ProgressLine {
public:
    explicit ResultLine(Trend2Window& window) : window_(window) {}
    void Show(const QString& text) override {
        window_.TextResult->setPlainText(text);
        // Repainting directly makes the line visible while a writer is still busy; a mere update
        // request would wait for the event loop.
        window_.TextResult->repaint();
    }

private:
    Trend2Window& window_;
};

} // namespace

Trend2Window::Trend2Window(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Trend2Window"));
    setWindowTitle(QStringLiteral("TREND99 evaluation"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    core::SetHelpContext(*this, kHelpContext);
    TextResult = new QPlainTextEdit(this);
    TextResult->setObjectName(QStringLiteral("TextResult"));
    TextResult->setReadOnly(true);
    // Without wrapping and with a fixed-width font, the values padded with blanks in
    // TrendResultLines stay in one column.
    TextResult->setLineWrapMode(QPlainTextEdit::NoWrap);
    TextResult->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TextResult->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TextResult->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    TextResult->setMinimumSize(560, 320);
    CommandEvaluate = new QPushButton(kEvaluate, this);
    CommandEvaluate->setObjectName(QStringLiteral("CommandEvaluate"));
    CommandSave = new QPushButton(QStringLiteral("Save as ..."), this);
    CommandSave->setObjectName(QStringLiteral("CommandSave"));
    CommandClose = new QPushButton(QStringLiteral("Close"), this);
    CommandClose->setObjectName(QStringLiteral("CommandClose"));
    CommandHelp = new QPushButton(QStringLiteral("Help"), this);
    CommandHelp->setObjectName(QStringLiteral("CommandHelp"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {CommandEvaluate, CommandSave, CommandClose, CommandHelp})
        buttons->addWidget(b);
    core::ReturnPressesFocusedButton({CommandEvaluate, CommandSave, CommandClose, CommandHelp});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TextResult);
    layout->addLayout(buttons);
    // Ties the dialog to its size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Esc rejects the dialog, which is Close.
    connect(CommandClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(CommandHelp, &QPushButton::clicked, this, [this] { core::SendHelpKey(*this); });
    connect(CommandEvaluate, &QPushButton::clicked, this, &Trend2Window::CommandEvaluate_Click);
    connect(CommandSave, &QPushButton::clicked, this, &Trend2Window::CommandSave_Click);
    // Has to come last, because it writes to TextResult and CommandEvaluate.
    Form_Load();
}

// The online flag is cleared before the window closes, so code that resumes after a modal dialog
// can tell from the flag that the link was lost.
void Trend2Window::QORNOffline() {
    core::SetBusyPointer(false);
    core::State().core.bMcaOnline = false;
    reject();
}

// Replaces the whole text and sets its colour on every call. The normal colour is taken from the
// application's palette, since the box's own palette may still hold the red of an earlier message.
void Trend2Window::ShowLines(const QStringList& lines, bool red) {
    QPalette colours = TextResult->palette();
    colours.setColor(QPalette::Text,
                     red ? QColor(Qt::red) : QApplication::palette(TextResult).color(QPalette::Text));
    TextResult->setPalette(colours);
    TextResult->setPlainText(lines.join(QLatin1Char('\n')));
}

// Paints the main window first and then this one, directly, to clear the area a closed dialog has
// covered before longer work begins.
void Trend2Window::Redraw() {
    if (Hooks().RefreshMainWindow)
        Hooks().RefreshMainWindow();
    repaint();
}

void Trend2Window::Form_Load() {
    ShowStoredResult(true);
}

void Trend2Window::CommandEvaluate_Click() {
    core::SpectrumRecord& spectrum = Live();
    // With too few channels the dialog only edits parameters: the caller kind Other takes the full
    // channel count as upper width bound, and no evaluation follows.
    if (CommandEvaluate->text() == kParameters) {
        TrendWindow dialog(this, ParameterCaller::Other);
        core::RunModal(dialog);
        return;
    }
    const bool wasOnline = core::State().core.bMcaOnline;
    // Cleared so that its value after the dialog gives the answer: on means the parameters were
    // confirmed, off means the dialog was left without that. Each path out of this method sets it
    // again.
    spectrum.bTrendAnalysisOn = false;
    {
        // The inner block destroys the dialog before the windows are redrawn and the library
        // starts.
        TrendWindow dialog(this, ParameterCaller::Evaluation);
        core::RunModal(dialog);
    }
    // Checked before the answer is looked at: if the link state changed while the dialog was open,
    // the window closes without evaluating, and the stored result stays as it was.
    if (core::State().core.bMcaOnline != wasOnline) {
        // The analysis stays on: later saves keep writing its block.
        spectrum.bTrendAnalysisOn = true;
        reject();
        return;
    }
    // Not confirmed: the box, the label and the earlier result remain unchanged.
    if (!spectrum.bTrendAnalysisOn) {
        spectrum.bTrendAnalysisOn = true;
        return;
    }
    Redraw();
    core::SetBusyPointer(true);
    ShowLines({QStringLiteral("Running TREND99")}, false);
    TextResult->repaint();
    const TrendTexts texts =
        RunTrendLibrary(int16_t(McsChannels()), TrendTimePerChannel(spectrum), [this](int p) {
            TextResult->setPlainText(RunningText(p));
            TextResult->repaint();
        });
    // Both texts must be stored before ResultLines is called, because it reads them from the
    // record and not from the local copy.
    spectrum.sTrendResult = texts.result;
    spectrum.sTrendErrors = texts.errors;
    ShowLines(ResultLines(), false);
    CommandEvaluate->setText(kReevaluate);
    core::SetBusyPointer(false);
    spectrum.bTrendAnalysisOn = true;
}

void Trend2Window::CommandSave_Click() {
    if (printing::RemarksPromptDue()) {
        // Whichever button closes it, the save goes on.
        setup_dialogs::RemarksWindow remarks(this);
        core::RunModal(remarks);
    }
    const std::optional<core::FileDialogResult> chosen =
        core::AskForFile(core::FileDialogKind::Save, printing::SaveDialogRequest());
    // Runs after a cancelled file dialog too, since that one has covered the windows just the
    // same.
    Redraw();
    if (!chosen || chosen->files.isEmpty())
        return;
    const QString path = chosen->files.front();
    // The three writers capture this object by reference, so it must live until SaveChosenFile has
    // returned.
    ResultLine line(*this);
    const printing::SaveWriters writers{[&line](const QString& p, QString* reason) {
                                            return spectrum_file::WriteTrendSpectrumFile(p, line, reason);
                                        },
                                        [&line](const QString& p, QString* reason) {
                                            return printing::WriteTrendToolkitFile(p, line, reason);
                                        },
                                        [&line](const QString& p, QString* reason) {
                                            return printing::WriteTrendReportFile(p, line, reason);
                                        }};
    core::SetBusyPointer(true);
    const bool spectrumSaved = printing::SaveChosenFile(path, writers);
    core::SetBusyPointer(false);
    // Only a saved spectrum file is passed on to the main window; after a report, a toolkit file
    // or a failed save the hook is not called.
    if (spectrumSaved && Hooks().ShowSavedSpectrumFile)
        Hooks().ShowSavedSpectrumFile(path);
    ShowStoredResult(false);
}

// A stored result comes first, even if the series now counts as short. Only without one is the
// length of the series tested, and the header is the last choice.
void Trend2Window::ShowStoredResult(bool loading) {
    // Errors without a result are a result too: the analysis ran and says why it found nothing.
    if (!Live().sTrendResult.isEmpty() || !Live().sTrendErrors.isEmpty()) {
        ShowLines(ResultLines(), false);
        CommandEvaluate->setText(kReevaluate);
        return;
    }
    // Loading shows the header; after a save the box held the writers' progress and shows no header again.
    const QString& version = core::State().main.sTrendVersion;
    const QStringList header = loading ? TrendHeaderLines(version) : QStringList();
    if (ShortSeries()) {
        CommandEvaluate->setText(kParameters);
        const QStringList lines = ShortSeriesLines(version);
        // ShortSeriesLines puts the header and one blank line before its message. After a save
        // both are cut off: with a header of 4 lines, mid(5) starts at the first line of the
        // message.
        ShowLines(loading ? lines : lines.mid(TrendHeaderLines(version).size() + 1), true);
    } else {
        ShowLines(header, false);
    }
}

} // namespace trend
