#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// The figures of one benchmark run, printed as one line of text and one line of JSON
// ({"bench": name, key: value, ...}, keys in the order they were added).
class Figures
{
public:
    explicit Figures(QString name)
        : m_name(std::move(name))
    {
    }

    void add(const QString &key, double value, int decimals = 3);
    void add(const QString &key, const QString &text);
    void addBool(const QString &key, bool value);
    // A JSON array of numbers, shown as values separated by slashes.
    void addList(const QString &key, const std::vector<double> &values, int decimals = 3);

    // Both lines to standard output, flushed.
    void print() const;

private:
    struct Entry
    {
        QString key;
        QByteArray json;
        QString text;
    };
    QString m_name;
    QList<Entry> m_entries;
};

// The value after name in a driver's arguments, or fallback.
QString option(const QStringList &args, const QString &name, const QString &fallback);

// The p-th percentile (0..100, nearest rank) of the values; 0 for none.
double percentile(std::vector<double> values, double p);
