#pragma once

#include "support/pty_fixture.h"
#include "ui/Main_Form.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QComboBox;

// Closes every modal message box that opens while it lives, recording what each said.
class MessageBoxWatcher : public QObject
{
    Q_OBJECT
public:
    struct Box
    {
        QString title;
        QString text;
        QString informativeText;
        int buttonCount = 0;
        // Whether any of its buttons carries an icon.
        bool buttonIcons = false;
    };

    explicit MessageBoxWatcher(QObject *parent = nullptr);
    QList<Box> boxes() const { return m_boxes; }
    int count() const { return int(m_boxes.size()); }
    // Runs once while the next box is open, before it is dismissed.
    void whileNextBoxIsOpen(std::function<void()> action) { m_whileOpen = std::move(action); }

private:
    void poll();

    QTimer m_timer;
    QList<Box> m_boxes;
    std::function<void()> m_whileOpen;
};

// A fresh main window, shown and activated, beside a pseudo-terminal linked as a COM port.
class FormFixture
{
public:
    explicit FormFixture(int comNumber = 1);
    ~FormFixture();

    TForm1 &form() { return *m_form; }
    PtyFixture &pty() { return m_pty; }
    bool isValid() const { return m_pty.isValid(); }

    // Selects the fixture's COM name and baud entry as a user would, then clicks "Open".
    // True when the port lamp is lit afterwards.
    bool openPort(int baudEntry = 6);
    // Clicks a tab of a tab widget (PC_Main or PC_Dig_IO) with the mouse.
    static void clickTab(QTabWidget *tabs, int index);
    // Picks an entry of a list from its drop-down with the mouse.
    static void pickEntry(QComboBox *list, int index);
    // Clicks into a list's field, selects all its text and types the given text over it
    // (selectAllAndType).
    static void typeInto(QComboBox *list, const QString &text);

    // Destroys the window, as the program does once its window has been closed.
    void destroyForm() { m_form.reset(); }

    // Everything the program has written so far, waiting a little for it to arrive.
    QByteArray written(int waitMs = 100);
    // Waits until the program has written `lines` carriage returns (or the deadline) and
    // returns those lines without their carriage returns.
    QList<QByteArray> writtenLines(int lines, int timeoutMs = 3000);

private:
    PtyFixture m_pty;
    std::unique_ptr<TForm1> m_form;
    QByteArray m_unread;
};

// What a window test holds for one test function: a fresh window beside a pseudo-terminal
// linked as COMn, and the boxes it shows. The test's init() makes it, its cleanup() drops it.
class FormCase
{
public:
    struct Parts
    {
        FormFixture &f;
        TForm1 &form;
        MessageBoxWatcher &boxes;
    };

    void make(int comNumber)
    {
        m_fixture = std::make_unique<FormFixture>(comNumber);
        m_boxes = std::make_unique<MessageBoxWatcher>();
    }
    void drop()
    {
        m_boxes.reset();
        m_fixture.reset();
    }
    PtyFixture &pty() { return m_fixture->pty(); }
    Parts parts() { return { *m_fixture, m_fixture->form(), *m_boxes }; }

private:
    std::unique_ptr<FormFixture> m_fixture;
    std::unique_ptr<MessageBoxWatcher> m_boxes;
};
