#pragma once

#include "adc/adc_history.h"
#include "link/protocol.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>

class BoardLink;
class ComboList;
class QCheckBox;
class QDoubleSpinBox;
class QPushButton;
class TracePlot;

namespace Quorlin {
struct ReceiveResult;
}

// The window "ADC-Verlauf": while it is open it records every ADC answer the link receives,
// as its channel shows it, and draws the eight traces over the chosen span, live or paused;
// the record can be saved as a CSV file. Closing the window ends the record and frees it.
// The picture moves on in the frames of the program's frame clock, once per pixel of time at
// most; a timer of its own wakes the loop only when no frame has come for that pixel.
class AdcHistoryWindow : public QWidget
{
    Q_OBJECT
public:
    using Boxes = std::array<QCheckBox *, Quorlin::AdcChannelCount>;

    // Records what link receives, for the channels whose boxes are checked when it arrives.
    AdcHistoryWindow(BoardLink *link, const Boxes &boxes, QWidget *parent = nullptr);
    ~AdcHistoryWindow() override;

    const AdcHistory &history() const { return m_history; }
    // Milliseconds since the record began, on the clock of its time stamps.
    qint64 elapsedMs() const { return m_clock.elapsed(); }
    bool paused() const { return m_paused; }
    // Nothing is measured from now until the next answer (the port closed, polling stopped):
    // every trace ends, and no line bridges that time.
    void endTraces();
    // Whether the channels are polled (the page "ADC" in view). While they are not, an answer
    // (to a request typed by hand, or to the last poll) is a point of its own, since nothing
    // measured follows it; polling that stops ends every trace.
    void setPolling(bool polling);

    TracePlot *Plot = nullptr;
    ComboList *CB_Span = nullptr;
    QDoubleSpinBox *ED_URef = nullptr;
    QPushButton *Btn_Pause = nullptr;
    QPushButton *Btn_CSV = nullptr;

    // Writes the record as CSV text to path, through a temporary file that takes the name
    // only when complete. A failure is raised as saveFailed() and returns false.
    bool saveCsv(const QString &path);
    // Asks for the file's name, then saves.
    void saveCsvAs();

signals:
    // Why the CSV file could not be written, in German with the system's reason.
    void saveFailed(const QString &reason);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void receive(const Quorlin::ReceiveResult &result);
    // Takes the picture to the present, at the end of a frame.
    void advance();
    // Wakes the loop for the picture's next pixel, in case no frame comes for it.
    void armWake();
    void togglePause();
    bool drawing() const;

    Boxes m_boxes;
    AdcHistory m_history;
    QElapsedTimer m_clock;
    QTimer m_wake;
    qint64 m_wakeAtMs = -1;
    bool m_paused = false;
    bool m_polling = true;
};
