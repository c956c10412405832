#include "ui/port_tips.h"

#include "controls/combo_list.h"
#include "serial/port_info.h"

#include <QTextDocument>

namespace PortTips {

void follow(ComboList *list, const QString &root)
{
    QObject::connect(
        list, &ComboList::aboutToShowPopup, list, [list, root] { update(list, root); });
}

void update(ComboList *list, const QString &root)
{
    for (int entry = 0; entry < list->count(); ++entry) {
        const QString name = list->itemText(entry);
        if (Quorlin::comNumber(name) == 0)
            continue;
        QString tip = Quorlin::portSummary(Quorlin::portInfo(name, root));
        // A tooltip that looks like markup is shown as markup; a link's target is anyone's
        // text, so such a line is handed over as the plain text it is.
        if (Qt::mightBeRichText(tip))
            tip = Qt::convertFromPlainText(tip, Qt::WhiteSpaceNoWrap);
        list->setItemData(entry, tip, Qt::ToolTipRole);
    }
}

} // namespace PortTips
