// The page "ADC": the round robin of the checked channels, one read a tick, and the display
// of ADC answers.

#include "ui/Main_Form.h"

#include "adc/round_robin.h"
#include "controls/combo_list.h"
#include "dio/poll_interval.h"
#include "timer/prec_timer.h"
#include "ui/main_pages.h"
#include "ui/shown_values.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QTabWidget>

#include <algorithm>

using namespace Quorlin;

void TForm1::showAdcValue(int channel, int value)
{
    // The box counts as it is when the answer arrives, not when the request went out.
    const int shown = adcDisplayValue(value, CB_A[channel]->isChecked());
    m_shownValues->setValue(PB[channel], shown);
    m_shownValues->setText(V_ADC[channel], QString::number(shown));
}

// --- ADC polling and display ------------------------------------------------------------

void TForm1::Timer_ADCTimer()
{
    if (PC_Main->currentIndex() != AdcPage)
        return;
    const int channel = ADC_Index;
    if (CB_A[channel]->isChecked()) {
        // A failed write ends the tick before the round robin steps on; a read the board has
        // no room for is skipped, and the next tick asks the same channel.
        const SendResult result = sendV24(readAdcCommand(channel));
        if (result == SendResult::Failed || result == SendResult::Refused)
            return;
    }
    nextADC();
}

void TForm1::nextADC()
{
    AdcChannels checked {};
    for (int n = 0; n < AdcChannelCount; ++n)
        checked[n] = CB_A[n]->isChecked();
    ADC_Index = nextAdcIndex(checked, ADC_Index);
}

void TForm1::CB_ADC_SpeedChange()
{
    if (const auto ms = pollIntervalMs(CB_ADC_Speed->itemIndex()))
        Timer_ADC->setInterval(*ms);
}

void TForm1::CB_Click(QCheckBox *Sender)
{
    const auto it = std::find(CB_A.begin(), CB_A.end(), Sender);
    if (it == CB_A.end() || Sender->isChecked())
        return;
    const int channel = int(it - CB_A.begin());
    m_shownValues->setValue(PB[channel], 0);
    m_shownValues->setText(V_ADC[channel], QStringLiteral("0"));
}
