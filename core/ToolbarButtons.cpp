/*
 * Turns the table kToolbarItems into a toolbar, and a toolbar's arrangement into stored bytes and
 * back. BuildToolbarButtons fills the toolbar with actions and gives them their pictures and tips;
 * RestoreToolbarLayout may then rearrange it, using actions that it neither creates nor decorates.
 * The link between an action and its table row is the action's object name, which ToolbarLayoutOf
 * compares with the row's key.
 */
#include "core/ToolbarButtons.h"

#include "core/ToolbarLayout.h"

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QToolBar>

#include <algorithm>
#include <vector>

namespace core {
namespace {

constexpr int kPictureSize = 24;

// A picture for a command without a fitting standard one: a short tag on a coloured plate.
QIcon TagPicture(const QString& tag, const QColor& plate) {
    QPixmap pixmap(kPictureSize, kPictureSize);
    // A new pixmap has undefined content, so the corners outside the rounded plate must be cleared
    // first.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(plate.darker(160));
    p.setBrush(plate);
    // The inset of 1.5 leaves a plate of 21 x 21 pixels, from 1.5 to 22.5, so the outline is not
    // cut off at the picture's edge.
    p.drawRoundedRect(QRectF(1.5, 1.5, kPictureSize - 3, kPictureSize - 3), 4, 4);
    QFont font = QApplication::font();
    font.setBold(true);
    // Tags of three or four letters, such as "Pref", need the smaller font to fit the plate; "HV"
    // gets 11 pixels.
    font.setPixelSize(tag.size() > 2 ? 8 : 11);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(pixmap.rect(), Qt::AlignCenter, tag);
    return QIcon(pixmap);
}

} // namespace

// The order is fixed by the picture numbers in kToolbarItems. Picture 3 has no button but must
// keep its place, or each later button would show its neighbour's picture.
QList<QIcon> ToolbarImages() {
    const QStyle* style = QApplication::style();
    const QColor file(40, 90, 160), setup(150, 90, 20), analysis(30, 120, 60), help(100, 60, 140);
    return {
        style->standardIcon(QStyle::SP_DialogOpenButton),      // 1 open
        style->standardIcon(QStyle::SP_DialogSaveButton),      // 2 save
        TagPicture(QStringLiteral("?"), file),                 // 3 (no button)
        TagPicture(QStringLiteral("Rep"), file),               // 4 report table
        TagPicture(QStringLiteral("Prn"), file),               // 5 print
        TagPicture(QStringLiteral("Pref"), file),              // 6 preferences
        TagPicture(QStringLiteral("KIB"), file),               // 7 assume KIB
        TagPicture(QStringLiteral("ZEF"), file),               // 8 assume ZEF
        TagPicture(QStringLiteral("MCA"), file),               // 9 connect analyser
        TagPicture(QStringLiteral("n"), file),                 // 10 connect additional device
        style->standardIcon(QStyle::SP_FileIcon),              // 11 read setup file
        TagPicture(QStringLiteral("HV"), setup),               // 12 high voltage
        TagPicture(QStringLiteral("Insp"), setup),             // 13 inspection information
        TagPicture(QStringLiteral("MCS"), setup),              // 14 MCS setup
        TagPicture(QStringLiteral("MCA"), setup),              // 15 MCA setup
        TagPicture(QStringLiteral("Amp"), setup),              // 16 amplifier
        TagPicture(QStringLiteral("G"), setup),                // 17 gating
        TagPicture(QStringLiteral("Stab"), setup),             // 18 stabilisation
        TagPicture(QStringLiteral("Rpt"), setup),              // 19 repeat mode
        TagPicture(QStringLiteral("USB"), setup),              // 20 USB charging
        TagPicture(QStringLiteral("Ext"), setup),              // 21 extension port
        TagPicture(QStringLiteral("Sum"), setup),              // 22 setup summary
        TagPicture(QStringLiteral("keV"), analysis),           // 23 energy calibration
        TagPicture(QStringLiteral("ROI"), analysis),           // 24 ROI table
        TagPicture(QStringLiteral("In"), analysis),            // 25 extension port data
        TagPicture(QStringLiteral("Sm"), analysis),            // 26 smooth
        TagPicture(QStringLiteral("T99"), analysis),           // 27 TREND99
        TagPicture(QStringLiteral("?"), help),                 // 28 help contents
        TagPicture(QStringLiteral("Dia"), help),               // 29 diagnostics
        style->standardIcon(QStyle::SP_MessageBoxInformation), // 30 about
    };
}

void BuildToolbarButtons(QToolBar& toolbar, const QList<QIcon>& images,
                         const std::function<QAction*(const QString& key)>& commandAction) {
    for (const ToolbarItem& item : kToolbarItems) {
        // A row without a key is a separator; its texts are null too, so it must not reach the
        // code below.
        if (!item.key) {
            toolbar.addSeparator();
            continue;
        }
        const QString key = QString::fromLatin1(item.key);
        QAction* action = commandAction ? commandAction(key) : nullptr;
        // The toolbar owns this substitute action. It is named after the key so that
        // ToolbarLayoutOf can find its row; an action supplied by commandAction must carry the key
        // as its object name for the same reason.
        if (!action) {
            action = new QAction(QString::fromLatin1(item.toolTip), &toolbar);
            action->setObjectName(key);
        }
        // Picture numbers start at 1, list indexes at 0: picture 4 is images[3]. A number outside
        // the list leaves the action's icon as it was.
        if (item.picture >= 1 && item.picture <= images.size())
            action->setIcon(images[item.picture - 1]);
        toolbar.addAction(action);
        // An action shared with the menu is changed itself, so its tips and icon apply wherever it
        // is used.
        action->setToolTip(QString::fromLatin1(item.toolTip));
        action->setStatusTip(QString::fromLatin1(item.description));
    }
}

QByteArray ToolbarLayoutOf(const QToolBar& toolbar) {
    std::vector<int32_t> entries;
    for (QAction* action : toolbar.actions()) {
        if (action->isSeparator()) {
            entries.push_back(kSeparatorLayoutId);
            continue;
        }
        // An action whose name matches no key adds no entry, so it is missing from the stored
        // layout.
        for (const ToolbarItem& item : kToolbarItems)
            if (item.key && action->objectName() == QLatin1String(item.key))
                entries.push_back(item.layoutId);
    }
    return LayoutBytes(entries);
}

void RestoreToolbarLayout(QToolBar& toolbar, const QByteArray& layout,
                          const std::function<QAction*(const QString& key)>& commandAction) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(layout.constData());
    // Bytes left over after the last full group of four are ignored.
    const std::vector<int32_t> entries = LayoutEntries({bytes, static_cast<size_t>(layout.size())});
    // A value that names no button at all is no layout: the built one stays.
    const bool namesAButton = std::any_of(entries.begin(), entries.end(), [](int32_t id) {
        // The id of a separator also finds a row, but one without a key, so a layout of separators
        // alone does not count as naming a button.
        const std::optional<ToolbarItem> item = ToolbarItemForLayoutId(id);
        return item && item->key;
    });
    if (!namesAButton)
        return;
    // Cleared only after the check above, since the old arrangement cannot be brought back from
    // here.
    toolbar.clear();
    for (const int32_t id : entries) {
        if (id == kSeparatorLayoutId) {
            toolbar.addSeparator();
            continue;
        }
        const std::optional<ToolbarItem> item = ToolbarItemForLayoutId(id);
        if (item && item->key)
            if (QAction* action = commandAction(QString::fromLatin1(item->key)))
                toolbar.addAction(action);
    }
}

} // namespace core
