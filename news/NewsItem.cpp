// Text helpers shared by every reader of the news list.
#include "news/Selections.h"
#include "news/TNewsItem.h"

// Reduces text to forms that compare by plain equality, and tests an item against the user's
// checked currencies and impacts. IsSelectedEvent normalises the impact through ImpactKey at each
// call but compares the country as stored, so the country must already be trimmed and upper-case.
QString TrimControls(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= 32)
        ++first;
    // A text of blanks alone leaves first equal to last, so this loop does nothing and the result
    // is empty.
    while (last > first && text[last - 1].unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

QString OneLine(const QString& text)
{
    QString out = text; // shared until a character needs changing
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t c = out[i].unicode();
        if (c < 0x20 || c == 0x7F)
            out[i] = QLatin1Char(' ');
    }
    return out;
}

QString UpperAscii(const QString& text)
{
    QString out = text; // shared until a letter needs changing
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t c = out[i].unicode();
        // ASCII cases lie 32 apart: 'a' (97) becomes 'A' (65).
        if (c >= u'a' && c <= u'z')
            out[i] = QChar(c - 32);
    }
    return out;
}

int MatchCurrency(const Selections& selections, const QString& country)
{
    for (size_t j = 0; j < CurrencyCodes.size(); ++j) {
        // Unchecked entries are passed over, so -1 means either an unknown code or an unchecked
        // one.
        if (selections.Countries[j] && country == QLatin1StringView(CurrencyCodes[j]))
            return static_cast<int>(j);
    }
    return -1;
}

bool MatchImpact(const Selections& selections, const QString& impactKey)
{
    for (size_t j = 0; j < ImpactNames.size(); ++j) {
        if (selections.Impact[j] && impactKey == QLatin1StringView(ImpactNames[j]))
            return true;
    }
    return false;
}

bool IsSelectedEvent(const Selections& selections, const TNewsItem& item)
{
    return MatchCurrency(selections, item.Country) >= 0 && MatchImpact(selections, ImpactKey(item));
}

QString ImpactWord(const TNewsItem& item)
{
    const QString key = ImpactKey(item);
    return key.isEmpty() ? key : key.left(1) + key.mid(1).toLower();
}
