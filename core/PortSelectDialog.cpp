/*
 * Builds a modal list of the ports offered by the device library and hands the chosen row back to
 * it. InstallPortSelectDialog registers a callback that creates a new dialog for each request,
 * runs it and turns the result into an index or nothing. The Connect button follows the list's
 * current row, so it is enabled only while an entry is selected.
 */
#include "core/PortSelectDialog.h"

#include "core/UiSeams.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace core {

PortSelectDialog::PortSelectDialog(const std::vector<devlink::PortChoice>& choices, QWidget* parent)
    : QDialog(parent), listPorts_(new QListWidget(this)), commandOk_(new QPushButton(tr("Connect"), this)) {
    setObjectName(QStringLiteral("PortSelectDialog"));
    setWindowTitle(tr("Select analyser"));
    auto* label = new QLabel(choices.empty() ? tr("No analyser answers on the ports of this computer.")
                                             : tr("Analysers found on the ports of this computer:"),
                             this);
    label->setObjectName(QStringLiteral("LabelInfo"));
    listPorts_->setObjectName(QStringLiteral("ListPorts"));
    // Rows are added in the order of the choices and the list is not sorted, so a row number is
    // also the index into choices.
    for (const devlink::PortChoice& c : choices)
        listPorts_->addItem(QStringLiteral("%1\t%2").arg(c.port, c.description));
    commandOk_->setObjectName(QStringLiteral("CommandOk"));
    commandOk_->setDefault(true);
    auto* commandCancel = new QPushButton(tr("Cancel"), this);
    commandCancel->setObjectName(QStringLiteral("CommandCancel"));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(commandOk_, QDialogButtonBox::AcceptRole);
    buttons->addButton(commandCancel, QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(listPorts_);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(listPorts_, &QListWidget::currentRowChanged, this,
            &PortSelectDialog::ListPorts_CurrentRowChanged);
    connect(listPorts_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    if (!choices.empty())
        listPorts_->setCurrentRow(0);
    // With no choices the row never changes and no signal comes, so this call is what disables
    // Connect; the row is then -1.
    ListPorts_CurrentRowChanged(listPorts_->currentRow());
    resize(420, 220);
}

int PortSelectDialog::Chosen() const {
    return listPorts_->currentRow();
}

void PortSelectDialog::ListPorts_CurrentRowChanged(int row) {
    commandOk_->setEnabled(row >= 0);
}

void InstallPortSelectDialog() {
    devlink::InstallPortSelectionHandler(
        [](const std::vector<devlink::PortChoice>& choices, uintptr_t owner) -> std::optional<int> {
            // QWidget::find gives null for a handle that belongs to no widget of this program, and
            // the dialog then opens without a parent.
            PortSelectDialog dialog(choices, QWidget::find(WId(owner)));
            // A row of -1 must not reach the device library as an index, so it counts as a
            // cancelled selection.
            if (RunModal(dialog) != QDialog::Accepted || dialog.Chosen() < 0)
                return std::nullopt;
            return dialog.Chosen();
        });
}

} // namespace core
