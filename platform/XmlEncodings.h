// The encodings libxml2 must know for the calendar feed, where it was built without iconv (as on
// Windows): the feed is declared "windows-1252".
#pragma once

// Registers the program's own windows-1252 converter with libxml2, under that name and its other
// spellings, unless libxml2 already knows the encoding. Called by ReadXmlDocument; only the first
// call does anything.
void RegisterXmlEncodings();

// The converter's two directions, in libxml2's form: they convert from in (*inLength bytes) to out
// (room for *outLength bytes), set both lengths to what was used, and return the bytes written, or
// -2 at a byte or character the other side lacks (the lengths then say how far they came).
int Windows1252ToUtf8(unsigned char* out, int* outLength, const unsigned char* in, int* inLength);
int Utf8ToWindows1252(unsigned char* out, int* outLength, const unsigned char* in, int* inLength);
