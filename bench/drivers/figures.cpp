/*
 * Every figure is stored in two forms as it is added, ready JSON and readable text, and print()
 * only joins them. Values that are not finite become null, since JSON has no number for them.
 * Option lookup and percentiles for the drivers stand beside it.
 */
#include "figures.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <cstdio>

QString option(const QStringList &args, const QString &name, const QString &fallback)
{
    // A name that comes last, with no value after it, gives the fallback.
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

void Figures::add(const QString &key, double value, int decimals)
{
    if (!std::isfinite(value)) {
        m_entries.append({ key, QByteArray("null"), QStringLiteral("n/a") });
        return;
    }
    const QString text = QString::number(value, 'f', decimals);
    m_entries.append({ key, text.toLatin1(), text });
}

void Figures::add(const QString &key, const QString &text)
{
    // A one-element array is the shortest way to Qt's own string escaping.
    const QByteArray array = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    // Cuts off the array's brackets: ["ab"] is 6 bytes long, and the 4 from index 1 are "ab" with
    // its quotes.
    m_entries.append({ key, array.mid(1, array.size() - 2), text });
}

void Figures::addBool(const QString &key, bool value)
{
    m_entries.append(
        { key, QByteArray(value ? "true" : "false"), QLatin1String(value ? "yes" : "no") });
}

void Figures::addList(const QString &key, const std::vector<double> &values, int decimals)
{
    QByteArray json = "[";
    QStringList text;
    for (const double value : values) {
        const QString number
            = std::isfinite(value) ? QString::number(value, 'f', decimals) : QStringLiteral("null");
        json += (json.size() > 1 ? "," : "") + number.toLatin1();
        text.append(number);
    }
    m_entries.append({ key, json + ']', text.join(QLatin1Char('/')) });
}

void Figures::print() const
{
    QString text = m_name + QLatin1Char(':');
    // The name and the keys go in unescaped, so they must hold no quotes or backslashes.
    QByteArray json = "{\"bench\":\"" + m_name.toUtf8() + '"';
    for (const Entry &entry : m_entries) {
        text += QStringLiteral(" %1=%2").arg(entry.key, entry.text);
        json += ",\"" + entry.key.toUtf8() + "\":" + entry.json;
    }
    json += '}';
    std::printf("%s\n%s\n", qPrintable(text), json.constData());
    std::fflush(stdout);
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Of 4 values, p = 50 gives rank 2 and p = 99 gives ceil(3.96) = 4, the largest. The clamp
    // lifts the rank 0 of p = 0 to 1.
    const double rank = std::ceil(p / 100.0 * double(values.size()));
    const size_t index = size_t(std::clamp(rank, 1.0, double(values.size()))) - 1;
    return values[index];
}
