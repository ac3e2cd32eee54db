// The encodings a calendar document is read in, and their conversion to UTF-8: the reader finds a
// document's encoding itself and hands libxml2 nothing but UTF-8, so every bound it counts on the
// bytes holds whatever the document declares. The feed is declared "windows-1252".
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// The only encodings a calendar comes in.
enum class XmlEncoding
{
    Utf8,
    Utf16LittleEndian,
    Utf16BigEndian,
    Ascii,
    Latin1, // ISO-8859-1
    Windows1252,
};

struct XmlEncodingFound
{
    XmlEncoding Encoding = XmlEncoding::Utf8;
    qsizetype TextStart = 0; // past the byte order mark
};

// A document's encoding, found as an XML parser finds it: a byte order mark, else the first bytes
// of an XML declaration in UTF-16, else the encoding the XML declaration names (its usual spellings,
// in any case), else UTF-8. Nothing, with the reason in refusal, for a document in any other
// encoding (UTF-32, EBCDIC, UTF-7, Shift_JIS...) and for one whose declaration names an encoding
// other than the one its first bytes are in.
std::optional<XmlEncodingFound> FindXmlEncoding(QByteArrayView bytes, QString& refusal);

// The encoding's name, as messages give it.
QString XmlEncodingName(XmlEncoding encoding);

// Appends the UTF-8 of text, in encoding, to out. Answers how many bytes of text were converted:
// all of them, or fewer at a byte (or a UTF-16 unit) that is no character of the encoding; a UTF-16
// text of an odd length or that ends inside a surrogate pair is cut there too. UTF-8 is copied as
// it is (libxml2 checks it).
qsizetype AppendAsUtf8(XmlEncoding encoding, QByteArrayView text, QByteArray& out);

// windows-1252 to UTF-8: converts from in (*inLength bytes) to out (room for *outLength bytes), sets
// both lengths to what was used, and returns the bytes written, or -2 at a byte the code page leaves
// unassigned (the lengths then say how far they came).
int Windows1252ToUtf8(unsigned char* out, int* outLength, const unsigned char* in, int* inLength);
