// Junk on an open port: megabytes of random bytes, or of printable bytes that never end a
// line, leave the window running with its memory bounded, and the next valid answer still
// takes effect. QUORLIN_GARBAGE_MB sets the amount of random bytes (a tenth of it printable).

#include "support/form_fixture.h"
#include "support/in_view.h"

#include "controls/led_check.h"

#include <QFile>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define QUORLIN_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORLIN_UNDER_ASAN 1
#endif
#endif

#ifdef QUORLIN_UNDER_ASAN
// From the sanitizer runtime; GCC ships no header for it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// 100 MB take about 12 s under AddressSanitizer, so the sanitized build needs no smaller
// default.
constexpr int DefaultMegabytes = 100;

int garbageMegabytes()
{
    bool ok = false;
    const int mb = qEnvironmentVariableIntValue("QUORLIN_GARBAGE_MB", &ok);
    return ok && mb > 0 ? mb : DefaultMegabytes;
}

// Memory this process holds in KiB: resident memory from /proc/self/status, or under
// AddressSanitizer, whose quarantine keeps freed memory resident, the live heap.
qint64 memoryKb()
{
#ifdef QUORLIN_UNDER_ASAN
    return qint64(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
#endif
}

// Fills the buffer with random bytes, or with random printable ones (32 to 126).
void fill(QByteArray &chunk, QRandomGenerator &random, bool printable)
{
    random.fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
    if (printable) {
        for (char &c : chunk)
            c = char(32 + static_cast<unsigned char>(c) % 95);
    }
}

} // namespace

class tst_Garbage : public QObject
{
    Q_OBJECT

private slots:
    void junkLeavesTheNextAnswerWorking_data();
    void junkLeavesTheNextAnswerWorking();
};

void tst_Garbage::junkLeavesTheNextAnswerWorking_data()
{
    QTest::addColumn<int>("megabytes");
    QTest::addColumn<bool>("printable");
    const int mb = garbageMegabytes();
    QTest::newRow("random bytes") << mb << false;
    QTest::newRow("printable bytes without a carriage return") << std::max(1, mb / 10) << true;
}

void tst_Garbage::junkLeavesTheNextAnswerWorking()
{
    QFETCH(int, megabytes);
    QFETCH(bool, printable);
    FormFixture f(1);
    if (!f.isValid())
        QSKIP(qPrintable(f.pty().error()));
    MessageBoxWatcher boxes;
    TForm1 &form = f.form();
    QVERIFY(f.openPort());
    QCOMPARE(textInView(form.V_DDR[1]), QStringLiteral("00"));

    // One buffer, refilled, so that the test itself does not grow.
    QByteArray chunk(64 * 1024, '\0');
    QRandomGenerator random(0x6a7b);
    const qint64 before = memoryKb();
    QVERIFY(before > 0);
    const qint64 chunks = qint64(megabytes) * 1024 * 1024 / chunk.size();
    for (qint64 n = 0; n < chunks; ++n) {
        fill(chunk, random, printable);
        QVERIFY2(f.pty().write(chunk), "the program stopped reading");
        QCoreApplication::processEvents();
    }
    QVERIFY(f.pty().write("\rRD_DDRB=3F\r"));

    QTRY_COMPARE(textInView(form.V_DDR[1]), QStringLiteral("3F"));
    const qint64 grown = memoryKb() - before;
    QVERIFY2(grown < 10 * 1024, qPrintable(QStringLiteral("memory grew by %1 KiB").arg(grown)));
    QVERIFY(form.LED_Comport->isChecked());
    QCOMPARE(boxes.count(), 0);
}

QTEST_MAIN(tst_Garbage)
#include "tst_garbage.moc"
