// A real-shaped weekly calendar for the whole-program benchmarks: n events from Sunday to Saturday of
// the week holding day, in the feed's format (windows-1252, US dates, 12-hour times in UTC), with
// the feed's mix of currencies, impacts, empty forecasts and all-day entries.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

inline QByteArray GeneratedWeek(int n, QDate day)
{
    static const char* const titles[] = {"CPI m/m",
                                         "Retail Sales m/m",
                                         "Unemployment Claims",
                                         "FOMC Member Speaks",
                                         "Flash Manufacturing PMI",
                                         "GDP q/q",
                                         "ECB President \x80 Speaks",
                                         "Crude Oil Inventories"};
    static const char* const countries[] = {"USD", "USD", "USD", "EUR", "GBP", "JPY", "AUD", "CAD", "CHF"};
    static const char* const impacts[] = {"High", "Medium", "Low", "Low", "Holiday"};
    const QDate sunday = day.addDays(-(day.dayOfWeek() % 7));
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<weeklyevents>\n";
    for (int i = 0; i < n; ++i) {
        // Spread over the seven days and the whole day, in UTC as the feed gives it.
        const QDateTime moment(sunday.addDays(i * 7 / n), QTime(0, 0).addSecs((i * 37 % 96) * 900), Qt::UTC);
        QByteArray time = moment.toString(QStringLiteral("h:mmap")).toLower().toLatin1();
        if (i % 25 == 24)
            time = "All Day";
        xml += "<event>\n<title>" + QByteArray(titles[i % 8]) + "</title>\n<country>" + countries[i % 9] +
               "</country>\n<date><![CDATA[" + moment.toString(QStringLiteral("MM-dd-yyyy")).toLatin1() +
               "]]></date>\n<time><![CDATA[" + time + "]]></time>\n<impact><![CDATA[" + impacts[i % 5] +
               "]]></impact>\n<forecast><![CDATA[" + (i % 3 ? QByteArray("0.3%") : QByteArray()) +
               "]]></forecast>\n<previous><![CDATA[-0.1%]]></previous>\n<url><![CDATA[https://"
               "calendar.example/" +
               QByteArray::number(i) + "]]></url>\n</event>\n";
    }
    return xml + "</weeklyevents>\n";
}
