#include "ui/adc_history_entry.h"

#include "ui/Main_Form.h"
#include "ui/adc_history_window.h"
#include "ui/main_pages.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QTabWidget>

#include <memory>
#include <new>

AdcHistoryEntry::AdcHistoryEntry(TForm1 *form)
    : QObject(form)
    , m_form(form)
{
    QList<QWidget *> controls;
    for (int channel = 0; channel < Quorlin::AdcChannelCount; ++channel)
        controls << form->PB[channel] << form->V_ADC[channel];
    // The channel boxes have no menu of their own; a right click on one reaches their group.
    controls << form->findChild<QGroupBox *>(QStringLiteral("GroupBox39"));
    for (QWidget *control : controls) {
        control->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(control, &QWidget::customContextMenuRequested, this,
            [this, control](const QPoint &pos) { offerMenu(control, pos); });
    }
}

QString AdcHistoryEntry::text()
{
    return tr("Verlauf anzeigen…");
}

void AdcHistoryEntry::offerMenu(QWidget *control, const QPoint &pos)
{
    std::unique_ptr<QMenu> menu;
    if (auto *field = qobject_cast<QLineEdit *>(control)) {
        menu.reset(field->createStandardContextMenu());
        menu->addSeparator();
    } else {
        menu = std::make_unique<QMenu>(control);
    }
    menu->setObjectName(QStringLiteral("AdcHistoryMenu"));
    connect(menu->addAction(text()), &QAction::triggered, this, &AdcHistoryEntry::show);
    menu->exec(control->mapToGlobal(pos));
}

void AdcHistoryEntry::show()
{
    // A closed window is deleted only once the event loop gets back to it; asked for again
    // before then, as by a menu opened in the same pass, it would be shown and then deleted.
    if (m_window && !m_window->isVisible())
        delete m_window.data();
    if (!m_window) {
        try {
            m_window = new AdcHistoryWindow(m_form->link(), m_form->CB_A, m_form);
        } catch (const std::bad_alloc &) {
            m_form->reportError(QStringLiteral("Error : Verlauf kann nicht geöffnet werden"),
                tr("Für die Aufzeichnung fehlt der Arbeitsspeicher."));
            return;
        }
        connect(m_window, &AdcHistoryWindow::saveFailed, m_form, [this](const QString &reason) {
            m_form->reportError(
                QStringLiteral("Error : Verlauf konnte nicht gespeichert werden"), reason);
        });
        // Off the page "ADC" nothing is polled; an answer asked for by hand stands alone.
        m_window->setPolling(m_form->PC_Main->currentIndex() == Quorlin::AdcPage);
        connect(m_form->PC_Main, &QTabWidget::currentChanged, m_window,
            [this](int page) { m_window->setPolling(page == Quorlin::AdcPage); });
    }
    // A minimised window comes back as it was before, maximised or not.
    if (m_window->isMinimized())
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}
