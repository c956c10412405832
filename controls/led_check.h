#pragma once

#include <QStaticText>
#include <QWidget>

// An indicator lamp: a 16 px square LED with a caption to its right. Lit while checked;
// only program code changes it, clicks do nothing. A change reaches the screen at the end of
// the program's frame, and only if the lamp then differs from what it shows: one that goes
// out and is lit again within a frame does not repaint.
class TLedCheck : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool checked READ isChecked WRITE setChecked NOTIFY checkedChanged)
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
public:
    explicit TLedCheck(const QString &caption = {}, QWidget *parent = nullptr);

    bool isChecked() const { return m_checked; }
    void setChecked(bool checked);
    // What the square shows: the state at the end of the last frame that changed it. Assistive
    // tools learn this state, as a read-only check box, and hear of each change that is shown.
    bool isLit() const { return m_shown; }

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);

    QSize sizeHint() const override;

signals:
    void checkedChanged(bool checked);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The lamp's square, vertically centred at the left end.
    QRect ledRect() const;

    QString m_caption;
    // The caption laid out once; a lamp that blinks with every line repaints often.
    QStaticText m_captionText;
    bool m_checked = false;
    // What the square shows: the state at the end of the last frame that changed it.
    bool m_shown = false;
};
