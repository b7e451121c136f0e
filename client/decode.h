// The decoder's whole procedure, over a source of bytes and a sink of text of its own.
#pragma once

#include <cstddef>

// Where the stream comes from: a context and the calls that read it.
struct Source {
    void* context;
    // Gives up to n bytes at bytes, and may give fewer than n while the input goes on: the count,
    // 0 at the input's end, or -1 when the read failed.
    std::ptrdiff_t (*read)(void* context, unsigned char* bytes, std::size_t n);
    // Whether a read would answer at once, rather than wait for more input to come.
    bool (*ready)(void* context);
    // Returns the last n bytes read to the input, where it can take them back: a file can, a pipe
    // cannot and then nothing happens.
    void (*giveBack)(void* context, std::size_t n);
};

// The decoder hands its text to the sink in pieces of up to printBuffer bytes: a full piece, as
// full as it gets before the next item might not fit, which goes out while the input has more to
// decode; or a partial one, what is printed before a read that would wait, and at the end.
constexpr std::size_t printBuffer = 1 << 18;
enum class Fill { full, partial };

// Where the text goes.
struct Sink {
    void* context;
    // Takes all n bytes, or returns false when it failed.
    bool (*write)(void* context, const char* bytes, std::size_t n, Fill fill);
};

// How a run ended: the stream was decoded (whole or cut short, and the report printed), or
// the input or the output failed first.
enum class Decoded { done, readFailed, writeFailed };

// Decodes one message stream from in and prints its values and texts to out, one per line, then
// the end report or the early-end report. A failed read ends the run without a report, after
// what was decoded before it. Nothing after the end marker is taken: what was read past it is
// given back. Not reentrant: its buffers are static, so that a small stack holds the decoder.
Decoded decode(const Source& in, const Sink& out);

// A whole numbers message of the given mask at wire, as the printer table prints it, and as the
// path that runs prints it, or nullptr where that path leaves it to the table: for the tests,
// which hold each path to the table.
char* printByTable(char* out, const unsigned char* wire, int mask);
char* printByPath(char* out, const unsigned char* wire, int mask);
