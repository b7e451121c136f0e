// The decoder's whole procedure, over a source of bytes and a sink of text of its own.
#pragma once

#include <cstddef>

// Where the stream comes from.
class Source {
public:
    // Gives up to n bytes at bytes and returns how many: fewer than n while the input goes on, 0
    // at its end, -1 when the read failed.
    virtual std::ptrdiff_t read(unsigned char* bytes, std::size_t n) = 0;
    // Returns the last n bytes read to the input, where it can take them back: a file can, a pipe
    // cannot and then nothing happens.
    virtual void giveBack(std::size_t n) = 0;

protected:
    ~Source() = default;
};

// Where the text goes.
class Sink {
public:
    // Takes all n bytes, or returns false when it failed.
    virtual bool write(const char* bytes, std::size_t n) = 0;

protected:
    ~Sink() = default;
};

// How a run ended: the stream was decoded (whole or cut short, and the report printed), or
// the input or the output failed first.
enum class Decoded { done, readFailed, writeFailed };

// Decodes one message stream from in and prints its values and texts to out, one per line, then
// the end report or the early-end report. A failed read ends the run without a report, after
// what was decoded before it. Nothing after the end marker is taken: what was read past it is
// given back. Not reentrant: its buffers are static, so that a small stack holds the decoder.
Decoded decode(Source& in, Sink& out);
