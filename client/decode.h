// The decoder's whole procedure, over any pair of streams.
#pragma once

#include <streambuf>

// Decodes one message stream from in and prints its values and texts to out, one per line, then
// the end report or the early-end report. Nothing after the end marker is taken: what was read
// ahead is given back by a seek back from the current position. Returns false when out failed to
// take the output.
bool decode(std::streambuf& in, std::streambuf& out);
