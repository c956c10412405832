// The least a frame costs on this machine: a bare Qt window of the main window's start size,
// with no port, no link and no log, repaints one small control at a frame rate, and nothing
// else happens. The CPU share of one core it takes is the floor under every everyday figure
// of the main window measured on the same display.
//
//     quorlin_paint_floor [--seconds 20] [--hz 30]
//
// Three cases, one after the other: a 60 x 20 box filled in another colour each frame, a
// read-only line edit given a new number each frame (what a value field does), and the
// loop with the same timer but no repaint (what the wake-ups alone cost).
#include "event_loop.h"
#include "figures.h"
#include "process_stats.h"

#include <QApplication>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>

namespace {

class FlippingBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), (++m_frames & 1) ? Qt::darkRed : Qt::darkBlue);
    }

private:
    int m_frames = 0;
};

// CPU share of one core while the timer calls frame() at hz for the given seconds.
double shareWhile(int hz, double seconds, const std::function<void()> &frame)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, frame);
    timer.start(1000 / hz);
    // A second to settle: the first frames bring the glyph caches and the shared memory in.
    runFor(1000);
    const double cpu0 = ProcessStats::cpuSecondsSelf();
    const double t0 = ProcessStats::now();
    runFor(int(seconds * 1000));
    return (ProcessStats::cpuSecondsSelf() - cpu0) / (ProcessStats::now() - t0);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const double seconds
        = option(args, QStringLiteral("--seconds"), QStringLiteral("20")).toDouble();
    const int hz = option(args, QStringLiteral("--hz"), QStringLiteral("30")).toInt();
    if (seconds <= 0 || hz <= 0 || hz > 1000) {
        std::fprintf(stderr, "usage: quorlin_paint_floor [--seconds S] [--hz N]\n");
        return 2;
    }

    QWidget window;
    window.resize(786, 573);
    auto *box = new FlippingBox(&window);
    box->setGeometry(10, 10, 60, 20);
    auto *field = new QLineEdit(&window);
    field->setReadOnly(true);
    field->setGeometry(100, 10, 60, 20);
    window.show();
    runFor(1000);

    int value = 0;
    const double boxShare = shareWhile(hz, seconds, [box] { box->update(); });
    const double fieldShare = shareWhile(
        hz, seconds, [field, &value] { field->setText(QString::number(++value % 1024)); });
    const double wakeShare = shareWhile(hz, seconds, [] {});

    Figures figures(QStringLiteral("paint_floor"));
    figures.add(QStringLiteral("hz"), hz, 0);
    figures.add(QStringLiteral("seconds"), seconds, 0);
    figures.add(QStringLiteral("box_cpu_share"), boxShare, 4);
    figures.add(QStringLiteral("field_cpu_share"), fieldShare, 4);
    figures.add(QStringLiteral("wake_cpu_share"), wakeShare, 4);
    figures.add(QStringLiteral("platform"), QGuiApplication::platformName());
    figures.print();
    return 0;
}
