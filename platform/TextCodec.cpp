// The system's code page on Linux: UTF-8.
#include "platform/TextCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

QString DecodeSystemText(QByteArrayView bytes)
{
    // Stateless, because the bytes are the whole text: a sequence cut off at their end becomes
    // U+FFFD instead of being kept for a next call.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

QByteArray EncodeSystemText(QStringView text)
{
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    return encoder.encode(text);
}

bool SystemCodePageHolds(QStringView)
{
    return true;
}
