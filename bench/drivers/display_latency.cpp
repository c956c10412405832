/*
 * Runs four cases in turn, each in a window of its own, and sets two timelines against each other:
 * when a value arrived and when a watched widget began to paint. The arrival times come from the
 * flood writer's schedule in lineRate() and from the board's recorded answers in polling(). The
 * paints come from a PaintRecorder, whose notes become sequence numbers: by row count for the log,
 * by matching text for the fields. displayDelaysMs() pairs the two lists, and displayLatency()
 * turns the delays into figures.
 */
#include "display_latency.h"

#include "board_player.h"
#include "display_delays.h"
#include "figures.h"
#include "flood_writer.h"
#include "process_stats.h"
#include "window_session.h"

#include "controls/combo_list.h"
#include "controls/log_pane.h"
#include "ui/main_pages.h"

#include <QCheckBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QLineEdit>
#include <QTabWidget>

#include <cstdio>

namespace {

// Notes every paint of the watched widgets: when it began and what the widget showed then
// (a field's text, a log's row count).
class PaintRecorder : public QObject
{
public:
    struct Paint
    {
        double t = 0;
        int display = 0;
        QString text;
        qint64 rows = 0;
    };

    void watchField(QLineEdit *field, int display)
    {
        m_fields.insert(field, display);
        field->installEventFilter(this);
    }
    void watchLog(LogPane *log)
    {
        m_log = log;
        log->viewport()->installEventFilter(this);
    }
    const std::vector<Paint> &paints() const { return m_paints; }

protected:
    // A filter sees the event before the widget does, so the recorded text or row count is what
    // this paint is about to draw. Paints of the log carry display -1, which must not be used as
    // an index.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        const double t = ProcessStats::now();
        if (m_log && watched == m_log->viewport())
            m_paints.push_back({ t, -1, {}, m_log->model()->rowCount() });
        else if (const auto found = m_fields.constFind(watched); found != m_fields.cend())
            m_paints.push_back({ t, *found, static_cast<QLineEdit *>(watched)->text(), 0 });
        // False passes the paint on to the widget; true would swallow it and leave nothing drawn.
        return false;
    }

private:
    // Only watchField() inserts here, which is why eventFilter() may cast a key it finds straight
    // to QLineEdit.
    QHash<QObject *, int> m_fields;
    LogPane *m_log = nullptr;
    std::vector<Paint> m_paints;
};

// The outcome of one case. A non-empty error means that it could not be measured, and ms is then
// empty.
struct Delays
{
    std::vector<double> ms;
    qint64 unshown = 0;
    QString error;
};

// Answer lines at 960 a second, one line a write or the lines of a chunk period together; the
// receive log on the page "Debug" in view. Line k arrives when the writer's schedule says.
Delays lineRate(double seconds, double chunkS)
{
    Delays delays;
    OpenWindow window;
    if (!window.open(Quorlin::DebugPage)) {
        delays.error = window.error;
        return delays;
    }
    LogPane *log = window.form->Memo_RX;
    // Rows already in the log are no part of the flood and are subtracted from the paints' row
    // counts below.
    const qint64 before = log->model()->rowCount();
    PaintRecorder recorder;
    recorder.watchLog(log);
    const QByteArray flood = answerLines(4096);
    FloodWriter writer(window.pty.masterFd(), flood, LineBytes);
    if (!writer.start(seconds, 960, chunkS)) {
        delays.error = QStringLiteral("no writer process");
        return delays;
    }
    runUntilWritten(writer, seconds);
    // The division drops a line that was cut short at the end.
    const qint64 lines = writer.wait() / LineBytes;
    // The last lines still need time to be read and painted; without this pause they would count
    // as unshown.
    runFor(300);
    std::vector<ShownAt> values;
    values.reserve(size_t(qMax<qint64>(0, lines)));
    for (qint64 k = 0; k < lines; ++k)
        values.push_back({ writer.lineDue(k), k });
    std::vector<ShownAt> paints;
    for (const PaintRecorder::Paint &paint : recorder.paints())
        paints.push_back({ paint.t, paint.rows - before - 1 });
    delays.ms = displayDelaysMs(values, paints, &delays.unshown);
    return delays;
}

// The driver as the board, both logs on, then the page and its polling at 25 ms: the eight
// ADC fields or the register fields, each answer written with a new value.
Delays polling(double seconds, bool registers)
{
    Delays delays;
    OpenWindow window;
    if (!window.open(Quorlin::DebugPage)) {
        delays.error = window.error;
        return delays;
    }
    TForm1 &form = *window.form;
    form.CB_TX_en->click();
    BoardPlayer board(window.pty.masterFd());
    if (!board.start()) {
        delays.error = QStringLiteral("the board's thread did not start");
        return delays;
    }
    // The fields are watched before their page comes into view, so that its first paint is
    // recorded too.
    PaintRecorder recorder;
    if (registers) {
        for (int port = 0; port < Quorlin::PortCount; ++port)
            recorder.watchField(form.V_IO[size_t(port)], BoardPlayer::displayOfPort(port));
        form.PC_Main->setCurrentIndex(Quorlin::DigitalIoPage);
        form.CB_IO_Speed->setItemIndex(0);
        form.CB_IO_SpeedChange();
        form.CB_IO_Start->click();
    } else {
        for (int channel = 0; channel < Quorlin::AdcChannelCount; ++channel)
            recorder.watchField(form.V_ADC[size_t(channel)], BoardPlayer::displayOfAdc(channel));
        form.PC_Main->setCurrentIndex(Quorlin::AdcPage);
        form.CB_ADC_Speed->setItemIndex(0);
        form.CB_ADC_SpeedChange();
    }
    runFor(int(seconds * 1000));
    // No new answers from here on; the pause that follows lets the last ones reach their fields.
    board.stop();
    runFor(300);

    // One list for each display, because a paint of one field says nothing about the values of
    // another.
    std::vector<std::vector<ShownAt>> values(BoardPlayer::DisplayCount);
    for (const BoardPlayer::Answer &answer : board.answers())
        values[size_t(answer.display)].push_back({ answer.t, answer.seq });
    std::vector<std::vector<ShownAt>> paints(BoardPlayer::DisplayCount);
    for (const PaintRecorder::Paint &paint : recorder.paints()) {
        const size_t d = size_t(paint.display);
        // A recorded paint holds only text, so the text that value i would show is rebuilt from
        // its sequence number for the comparison.
        const auto textOf = [&](qsizetype i) {
            return BoardPlayer::textOf(
                paint.display, BoardPlayer::valueOf(paint.display, values[d][size_t(i)].seq));
        };
        // A paint that matches no value gets -1 and so ends no value's wait in displayDelaysMs().
        paints[d].push_back({ paint.t, shownValue(values[d], paint.t, paint.text, textOf) });
    }
    qint64 answers = 0;
    // Delays are worked out display by display and only then pooled, so a field painted often
    // cannot hide one that lags.
    for (size_t d = 0; d < values.size(); ++d) {
        qint64 unshown = 0;
        const std::vector<double> ms = displayDelaysMs(values[d], paints[d], &unshown);
        delays.ms.insert(delays.ms.end(), ms.begin(), ms.end());
        delays.unshown += unshown;
        answers += qint64(values[d].size());
    }
    // Without this, a window that never polled would pass as a case that ran, only with no delays.
    if (answers == 0)
        delays.error = QStringLiteral("the window asked nothing");
    return delays;
}

} // namespace

int displayLatency(const QStringList &args)
{
    const double seconds
        = option(args, QStringLiteral("--seconds"), QStringLiteral("20")).toDouble();
    struct Case
    {
        QString name;
        Delays delays;
    };
    // The cases run here, one after the other, while the list is filled. At 960 lines a second a
    // 10 ms chunk holds 9.6 lines on average.
    std::vector<Case> cases;
    cases.push_back({ QStringLiteral("line_rate"), lineRate(seconds, 0) });
    cases.push_back({ QStringLiteral("line_rate_chunked"), lineRate(seconds, 0.010) });
    cases.push_back({ QStringLiteral("polling_adc"), polling(seconds, false) });
    cases.push_back({ QStringLiteral("polling_io"), polling(seconds, true) });

    Figures figures(QStringLiteral("display_latency"));
    figures.add(QStringLiteral("seconds"), seconds, 0);
    std::vector<double> all;
    bool complete = true;
    for (const Case &c : cases) {
        // A failed case still adds its figures below, as n/a and zero counts, so the output keeps
        // the same keys.
        if (!c.delays.error.isEmpty()) {
            std::fprintf(stderr, "quorlin_bench_driver: latency %s: %s\n", qPrintable(c.name),
                qPrintable(c.delays.error));
            complete = false;
        }
        const std::vector<double> &ms = c.delays.ms;
        all.insert(all.end(), ms.begin(), ms.end());
        // percentile() gives 0 for an empty list, which would read as no delay at all. Adding
        // not-a-number turns it into n/a.
        const double none = ms.empty() ? qQNaN() : 0;
        figures.add(c.name + QStringLiteral("_p50_ms"), percentile(ms, 50) + none, 1);
        figures.add(c.name + QStringLiteral("_p99_ms"), percentile(ms, 99) + none, 1);
        figures.add(c.name + QStringLiteral("_max_ms"), percentile(ms, 100) + none, 1);
        figures.add(c.name + QStringLiteral("_shown"), double(ms.size()), 0);
        figures.add(c.name + QStringLiteral("_unshown"), double(c.delays.unshown), 0);
    }
    // One failed case voids the totals too, since a p99 over the remaining cases would not be
    // comparable.
    const double none = all.empty() || !complete ? qQNaN() : 0;
    figures.add(QStringLiteral("p99_ms"), percentile(all, 99) + none, 1);
    figures.add(QStringLiteral("max_ms"), percentile(all, 100) + none, 1);
    figures.add(QStringLiteral("platform"), QGuiApplication::platformName());
    figures.print();
    return complete ? 0 : 1;
}
