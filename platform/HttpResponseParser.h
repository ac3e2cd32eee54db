// Reads one HTTP/1.1 answer from the bytes of a connection, with no socket: the status line, the
// header fields, interim answers, and a body given by length, by chunks or by the close, all bounded.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

class HttpResponseParser
{
public:
    // The status lines and header fields of the answer and of its interim answers together; a chunked
    // body's trailer has a budget of the same size.
    static constexpr qsizetype MaxHeadBytes = 64 * 1024;
    // One line of a chunked body (a chunk's size with its extensions, a trailer field), line end included.
    static constexpr qsizetype MaxChunkLineBytes = 1024;

    enum class Outcome
    {
        NeedMore, // the answer is not whole yet
        Done,     // Status() and Body() hold the answer
        Failed,   // Failure() says why, for a person
    };

    // maxBodyBytes bounds the body however it is given.
    explicit HttpResponseParser(qint64 maxBodyBytes);

    // Takes the next bytes of the connection, split anywhere, and answers the outcome so far. Bytes
    // given once the outcome is Done or Failed are ignored (what a server sends after the answer).
    Outcome Feed(QByteArrayView bytes);
    // The server closed the connection: the end of a body of unannounced length, else an answer cut short.
    Outcome Close();

    Outcome Result() const { return State; }
    int Status() const { return StatusCode; }
    const QByteArray& Body() const { return Content; }
    const QString& Failure() const { return Reason; }

private:
    enum class Stage
    {
        Head,
        BodyByLength,
        BodyUntilClose,
        ChunkSize,
        ChunkData,
        ChunkDataEnd,
        Trailer,
        Over,
    };

    // Each takes what it can of bytes for the stage it is at and answers how many it took.
    qsizetype TakeLine(QByteArrayView bytes);
    qsizetype TakeBody(QByteArrayView bytes);
    // The most bytes the line being read may have, its line end included.
    qsizetype LineBudget() const;
    void HeadLine(const QByteArray& line);
    void EndOfHead();
    void ChunkSizeLine(const QByteArray& line);
    void Finish();
    void Fail(const QString& why);
    void FailBodyTooLarge();

    qint64 MaxBodyBytes;
    Outcome State = Outcome::NeedMore;
    Stage At = Stage::Head;
    QByteArray Line;         // the start of a line whose line feed has not come yet
    qsizetype HeadBytes = 0; // of the heads so far, up to Line
    qsizetype TrailerBytes = 0;
    bool StatusLineRead = false; // of the head being read
    QList<QByteArray> Fields;    // this head's field lines, folded lines joined
    int StatusCode = 0;
    qint64 Left = 0; // of the body by length or of the chunk
    QByteArray Content;
    QString Reason;
};
