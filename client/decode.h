// The decoder's whole procedure, over any pair of streambufs.
#pragma once

#include <streambuf>

// How a run ended: the stream was decoded (whole or cut short, and the report printed), or
// the input or the output failed first.
enum class Decoded { done, readFailed, writeFailed };

// Decodes one message stream from in and prints its values and texts to out, one per line, then
// the end report or the early-end report. A failed read ends the run without a report, after
// what was decoded before it.
//
// What decode needs of in: sgetn() may return fewer bytes than asked while the input goes on;
// 0 means the end, and a negative count a failed read. Nothing after the end marker is taken:
// read-ahead is given back by pubseekoff() back from the current position, where in can seek.
// Of out: sputn() takes all it is given or has failed; pubsync() hands everything over.
Decoded decode(std::streambuf& in, std::streambuf& out);
