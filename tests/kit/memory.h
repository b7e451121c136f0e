// The decoder's source and sink in memory: a stream given in pieces, read errors on demand.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "client/decode.h"

// Gives bytes at most piece bytes a read; its failAt-th read (from 1; 0 for none) fails. Memory
// never makes a read wait, but the source can say that each would, as a slow pipe's.
struct StringSource {
    explicit StringSource(std::string bytes, std::size_t piece = std::string::npos, int failAt = 0)
        : bytes(std::move(bytes)), piece(piece), failAt(failAt)
    {
    }
    Source source()
    {
        return {this,
                [](void* context, unsigned char* to, std::size_t n) {
                    auto& self = *static_cast<StringSource*>(context);
                    if (++self.reads == self.failAt)
                        return std::ptrdiff_t{-1};
                    const std::size_t got = std::min({n, self.piece, self.bytes.size() - self.at});
                    std::memcpy(to, self.bytes.data() + self.at, got);
                    self.at += got;
                    return static_cast<std::ptrdiff_t>(got);
                },
                [](void* context) { return !static_cast<StringSource*>(context)->waits; },
                [](void* context, std::size_t n) { static_cast<StringSource*>(context)->at -= n; }};
    }

    std::string bytes;
    std::size_t at = 0;  // where the next read starts
    std::size_t piece;
    int failAt;
    int reads = 0;
    bool waits = false;
};

// Takes everything, and keeps each piece's size and fill; its failAt-th write of some bytes (from
// 1; 0 for none) fails.
struct StringSink {
    explicit StringSink(int failAt = 0) : failAt(failAt) {}
    Sink sink()
    {
        return {this, [](void* context, const char* from, std::size_t n, Fill fill) {
                    auto& self = *static_cast<StringSink*>(context);
                    if (n > 0 && ++self.writes == self.failAt)
                        return false;
                    self.text.append(from, n);
                    if (n > 0)
                        self.pieces.emplace_back(n, fill);
                    return true;
                }};
    }

    std::string text;
    std::vector<std::pair<std::size_t, Fill>> pieces;
    int failAt;
    int writes = 0;
};

// Decodes bytes in memory, read piece bytes at a time.
inline std::pair<Decoded, std::string> decodeString(const std::string& bytes,
                                                    std::size_t piece = std::string::npos)
{
    StringSource in(bytes, piece);
    StringSink out;
    const Decoded decoded = decode(in.source(), out.sink());
    return {decoded, out.text};
}
