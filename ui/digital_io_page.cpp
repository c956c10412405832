// The page "Digital-IO": a click on a bit box writes its register, register answers set the
// rows, and the reads of the port in view.

#include "ui/Main_Form.h"

#include "controls/box_line.h"
#include "controls/combo_list.h"
#include "dio/poll_interval.h"
#include "dio/register_bits.h"
#include "timer/prec_timer.h"
#include "ui/main_pages.h"
#include "ui/shown_values.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>

using namespace Quorlin;

void TForm1::showRegister(Register reg, int port, int value)
{
    const bool ddr = reg == Register::DDR;
    TBoxLine *row = (ddr ? DDR : IO)[port];
    QLineEdit *field = (ddr ? V_DDR : V_IO)[port];
    // The field shows the decoded byte written anew, never the received characters.
    setBoxValue(row, quint8(value));
    m_shownValues->setText(field, QString::fromLatin1(hexByte(quint8(value))));
}

// --- Register rows ----------------------------------------------------------------------

quint8 TForm1::getBoxValue(const TBoxLine *row)
{
    RegisterBits bits {};
    for (int box = 0; box < TBoxLine::BoxCount; ++box)
        bits[box] = row->status(box);
    return bitsToByte(bits);
}

void TForm1::setBoxValue(TBoxLine *row, quint8 value)
{
    row->setStatuses(byteToBits(value));
}

void TForm1::toggleAndWrite(const std::array<TBoxLine *, PortCount> &rows,
    const std::array<QLineEdit *, PortCount> &fields, TBoxLine *sender, int box,
    QByteArray (*prefix)(int port))
{
    const auto it = std::find(rows.begin(), rows.end(), sender);
    if (it == rows.end() || box < 0 || box >= TBoxLine::BoxCount)
        return;
    const int port = int(it - rows.begin());
    QLineEdit *field = fields[port];
    const quint8 before = getBoxValue(sender);
    const QString shownBefore = field->text();
    sender->setStatus(box, !sender->status(box));
    field->setText(QString::fromLatin1(hexByte(getBoxValue(sender))));
    const QByteArray line = prefix(port) + field->text().toLatin1();
    if (sendV24(line) == SendResult::Refused) {
        // The row shows what the board was last told; this change never reached it.
        setBoxValue(sender, before);
        field->setText(shownBefore);
        reportStall({ line });
    }
}

void TForm1::DDR_Change(TBoxLine *Sender, int Box, bool)
{
    toggleAndWrite(DDR, V_DDR, Sender, Box, writeDdrPrefix);
}

void TForm1::IO_Change(TBoxLine *Sender, int Box, bool)
{
    toggleAndWrite(IO, V_IO, Sender, Box, writePortPrefix);
}

// --- Register reading -------------------------------------------------------------------

void TForm1::refresh_Digital_IO()
{
    const int port = PC_Dig_IO->currentIndex();
    const QByteArray ddrRead = readDdrCommand(port);
    const QByteArray portRead = readPortCommand(port);
    switch (sendV24(ddrRead)) {
    case SendResult::Failed:
        // A failed first read cuts the page change short.
        return;
    case SendResult::Refused:
        // The second read is the longer one: it has no room either.
        reportStall({ ddrRead, portRead });
        return;
    case SendResult::Dropped:
    case SendResult::Sent:
        break;
    }
    if (sendV24(portRead) == SendResult::Refused)
        reportStall({ portRead });
}

TForm1::SendResult TForm1::read_Digital_IO()
{
    return sendV24(readPortCommand(PC_Dig_IO->currentIndex()));
}

void TForm1::PC_MainChange()
{
    if (PC_Main->currentIndex() == DigitalIoPage)
        refresh_Digital_IO();
}

void TForm1::PC_Dig_IOChange()
{
    refresh_Digital_IO();
}

void TForm1::Btn_Read_IOClick()
{
    if (read_Digital_IO() == SendResult::Refused)
        reportStall({ readPortCommand(PC_Dig_IO->currentIndex()) });
}

void TForm1::Timer_IOTimer()
{
    // A tick the board has no room for is skipped; the next one asks again.
    if (PC_Main->currentIndex() == DigitalIoPage && CB_IO_Start->isChecked())
        read_Digital_IO();
}

void TForm1::CB_IO_StartClick()
{
    Btn_Read_IO->setEnabled(!CB_IO_Start->isChecked());
}

void TForm1::CB_IO_SpeedChange()
{
    if (const auto ms = pollIntervalMs(CB_IO_Speed->itemIndex()))
        Timer_IO->setInterval(*ms);
}
