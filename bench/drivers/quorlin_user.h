#pragma once

#include <QPoint>
#include <QSize>
#include <QString>

#include <memory>

class ComboList;
class ProgramUnderTest;
class QWidget;
class TForm1;

// A user at a running Quorlin's main window: clicks on its controls, types into its lists and
// opens the window "ADC-Verlauf". Where a control is comes from a model: a window of the same
// build laid out at the same size and never shown on screen, whose controls also name what to
// click.
class QuorlinUser
{
public:
    // program: started, its window found.
    explicit QuorlinUser(ProgramUnderTest &program);
    ~QuorlinUser();
    QuorlinUser(const QuorlinUser &) = delete;
    QuorlinUser &operator=(const QuorlinUser &) = delete;

    TForm1 &model() { return *m_model; }

    // Clicks "Open" and waits until the program holds device.
    bool openPort(const QString &device);
    // Clicks the tab of a page of PC_Main.
    void showPage(int page);
    // Clicks a control of the model, on the page shown last.
    void click(QWidget *control);
    // Clicks the list's field, selects its text and types: the list completes the rest.
    void type(ComboList *list, const QString &text);
    // Opens "ADC-Verlauf" from the context menu of the group box "Read" on the page "ADC"
    // (shown last), sets it to size beside the main window and its span to spanSeconds where
    // it offers that span in a list or a spin box. Returns the window, or 0 with why set when
    // this build has no such window or it did not open.
    unsigned long openHistory(QSize size, int spanSeconds, QString *why, bool *spanSet);

private:
    QPoint inWindow(QWidget *control) const;

    ProgramUnderTest &m_program;
    std::unique_ptr<TForm1> m_model;
};

// Opens the port of a started program on device as a user would: in Quorlin a click on
// "Open" and, with receiveLog, the page "Debug" and its receive enable box; in the peer its
// own way (ProgramUnderTest::openPeerPort). True when the port is open.
bool openAsUser(ProgramUnderTest &program, const QString &device, bool receiveLog);
